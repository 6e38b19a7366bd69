// Seams between the parts of the text layer; not for use outside src/textio
// and its tests.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "textio/textio.h"

namespace textio::internal {

// Appends the bytes of every record that the layout makes from the values to
// out: each record's characters, then CR LF unless "$" suppressed it.
void format(const Layout& layout, std::span<const Value> values, std::string& out);

// Hands the bytes of completed records to the unit: the console gets them at
// once, after every record made before them; a file's are held with those of
// the other files, in the order made, until settle() or the end of the run.
void put_bytes(int unit, std::string_view bytes);
// As put_bytes for text that is not made of records (a picture): should the
// system take only part of it, the file keeps none of it.
void put_text(int unit, std::string_view text);

// Sends out every held record in the order made. The first one the system
// refuses ends the run with failure 38 on its unit, and nothing made after it
// reaches a file; a wait that an interrupt ends gives the interrupt's report.
void settle();
// As settle(), once the oldest held record has waited a while: called from
// poll_interrupt(), so that a long computation does not keep them back.
void settle_if_held_long();

// Closes every connected unit, writing out every completed record held for it.
// With report true, a refused write ends the run with failure 38; with report
// false (a run already failing) it is passed over.
void close_all(bool report);

// The widened edit Ww.d: as Fw.d when that field starts with a blank, else a
// blank and the value in the narrowest Fn.d that holds it. Writes at most
// max(w, d + 42) characters at out and returns how many.
int edit_widened(float x, int w, int d, char* out);

// Writes all the bytes to the descriptor, again after a signal or a short
// write; 0, the system's reason for refusing them, or EINTR when an interrupt
// is pending and the descriptor cannot take more without a wait. taken, when
// given, receives the count written.
int write_fully(int fd, std::string_view bytes, std::size_t* taken = nullptr);

// Waits until the descriptor is ready for the events (fd -1: none), the time
// has passed (timeout_ms -1: never) or an interrupt arrives; with one already
// pending it does not wait. True when the descriptor is ready.
bool wait_ready(int fd, short events, int timeout_ms = -1);

// The connected unit other than `unit` that holds the file with this identity,
// or 0.
int unit_holding(dev_t dev, ino_t ino, int unit);
// Of the files reserved to be written whole (replace.cpp): the unit other than
// `unit` that holds this identity, or 0.
int reserved_holding(dev_t dev, ino_t ino, int unit);
// Puts every file written whole in place (the normal end of a run), or, for a
// failing run, throws away what was made of them and the empty files that
// the run made.
void place_files();
void discard_files();
// The units of declare_units() that are written whole become those of
// reserve_file() and replace_file(); none of them may be reserved then.
void declare_whole_files(std::span<const FileUnit> units);

// For whole runs driven one after another in one process: with a hook set,
// the end of a run calls it with the exit status instead of ending the
// process. The hook must not return (it throws).
// Gives a unit that is written without a connection its name for reports.
void name_unit(int unit, std::string_view name);

void set_exit_hook(void (*hook)(int status));
// Every unit closed and forgotten, and no interrupt pending: as a new process.
void reset_units();
void clear_interrupt();
// Every unit's count of read statements and lines back to none.
void forget_reads();

// The bytes of the unit read but not yet taken as lines, which next_line
// gives first; take_unread takes some of them, up to a line's end.
std::string_view unread(int unit);
void take_unread(int unit, std::size_t bytes);

}  // namespace textio::internal
