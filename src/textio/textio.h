// Text records: the record formatter, the free-form reader, file connections,
// failure reports and the end of a run. Every failure ends the process through
// one of the [[noreturn]] routines below (or throws, under HoldFailures); no
// caller ever checks a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "textio/notation.h"

namespace textio {

// ---- Units --------------------------------------------------------------
inline constexpr int kConsoleOut = -1;  // standard output, "CONOUT$" in reports
inline constexpr int kConsoleIn = -4;   // standard input, "CONIN$" in reports
inline constexpr int kInputUnit = 11;

// The units of the files that a run writes, which the layer above owns: each
// one's number and whether its file is written whole once the run has
// completed (reserve_file, replace_file) rather than record by record. Handed
// over before any of them is connected, and kept until handed over again;
// using a number never handed over ends the program.
struct FileUnit {
  int number;
  bool whole = false;
};
inline constexpr std::size_t kMostDeclaredUnits = 15;
void declare_units(std::span<const FileUnit> units);

// Connects a unit to the named file. A regular file is opened for reading and
// writing (read-only when write access is refused; its first write then fails
// with the system's reason), created if missing, never truncated at open; the
// first record written cuts the file right after itself. A FIFO, pipe or
// character device is opened for reading only on the input unit and for
// writing only on the others, so that its end is seen. A file already
// connected to another unit is refused with report 30, and so is a regular
// output file that another process has connected (an advisory lock held for
// the run). Leading blanks and trailing blanks or NULs of the name are not
// part of it.
void connect(int unit, std::string_view name);
// Full name of the file connected to the unit, as used in reports.
const std::string& unit_name(int unit);
// Next line of a unit without its line end (LF, or CR LF). False at the end of
// the file. A failing read of the system ends the run with report 39.
bool next_line(int unit, std::string& line);
// The lines of bytes as next_line gives them: split at LF, a CR before the LF
// dropped, a last line without LF kept as it is; for readers of a whole file.
std::vector<std::string> split_lines(std::string_view bytes);
// Hands every completed record held for the files to the system, in the order
// made; the first one refused ends the run with report 38 on its unit.
void flush_units();

// ---- Record formatter -----------------------------------------------------
struct Value {
  enum class Kind : std::uint8_t { integer, real };
  constexpr Value() : Value(std::int32_t{0}) {}
  constexpr Value(std::int32_t v) : kind(Kind::integer), i(v) {}  // NOLINT: implicit by design
  constexpr Value(float v) : kind(Kind::real), f(v) {}            // NOLINT: implicit by design
  Kind kind;
  union {
    std::int32_t i;
    float f;
  };
};

// Walks the layout with the values and writes each finished record to the unit
// (kConsoleOut, or a declared unit that is not written whole), every record
// ended by CR LF unless "$" suppressed it. The run goes on as if each record
// reached the system when made: the first one refused ends it with report 38
// on that record's unit, before any later read, question or record (file
// records are held until the next step that could show otherwise).
void write(int unit, const Layout& layout, std::span<const Value> values = {});
inline void write(int unit, const Layout& layout, std::initializer_list<Value> values) {
  write(unit, layout, std::span<const Value>(values.begin(), values.size()));
}

// The bytes that write() would make of the layout and values, placed at out
// instead of going to a unit: their length, or nothing when they need more
// room than out has. Touches no unit and takes no memory, so any thread may
// call it at any time.
std::optional<std::size_t> format_records(const Layout& layout, std::span<const Value> values,
                                          std::span<char> out);
// Hands bytes made by format_records() to the unit as write() hands its own:
// the same records, held, sent and refused one by one alike.
void write_records(int unit, std::string_view records);

// As write, with the items 1, 2, ..., n (none when n is 0 or less), made one
// by one: memory stays bounded however many there are.
void write_counting(int unit, const Layout& layout, std::int32_t n);

// Writes text that is not made of records (a picture) to a file unit.
void write_text(int unit, std::string_view text);

// Opens and locks a file that the run writes whole after it completes, when
// the run starts: a name that cannot be written, a file that another unit or
// process holds, is refused before the run (29, 9, 43, 30, as connect()). A
// missing file is made empty, and goes again should the run fail. A name that
// is a link leads where the system's own open leads, its protections applied.
void reserve_file(int unit, std::string_view name);
// Writes a whole file to a temporary file of the target's folder, put in place
// by a rename only at the normal end of the run, once every unit has closed
// without error: a failed or interrupted run leaves the old file as it was
// and nothing of the new one. A name that is no regular file (a device, a
// pipe) is connected and written as any unit. An old file that refuses
// writing is refused with report 38 and the system's reason.
void replace_file(int unit, std::string_view name, std::string_view bytes);
// As replace_file, in parts: begin_file, then the bytes in any number of
// appends, each of which ends the run for an interrupt.
void begin_file(int unit, std::string_view name);
void append_to_file(int unit, std::string_view bytes);

// Integer edit Iw: exactly w characters at out.
void edit_integer(std::int32_t v, int w, char* out);
// Fixed-point edit Fw.d: exactly w characters at out; the exact binary value
// rounded to d decimals, ties away from zero; asterisks when it does not fit.
void edit_fixed(float x, int w, int d, char* out);

// One free-form console line: a blank, the text, CR LF.
void console_line(std::string_view text);

// ---- Free-form reader -----------------------------------------------------
// Each read starts on the next line of the unit and takes the first value found
// from there; the rest of that line is never read. A null value or a slash
// leaves the target unchanged. Failures 24, 39, 59 and 64 end the run.
void read_integer(int unit, std::int32_t& target);
void read_real(int unit, float& target);
// A file name: the whole value, up to 2,049 characters; unquoted, it ends at a
// blank, tab or comma, and a slash belongs to it.
void read_name(int unit, std::string& target);

// The token rules on their own, over any source of lines: what one read
// statement gives. failure is 0, 24, 59 or 64.
enum class Target : std::uint8_t { integer, real, name };
struct Scanned {
  int failure = 0;
  bool has_value = false;  // false: null value, slash or repeated nulls
  std::int32_t integer = 0;
  float real = 0.0F;
  std::string text;
  // Where the value stood, for messages about the input: its line among the
  // lines taken (0 at an end of file), every line taken, the value as written
  // up to the next blank or comma, how many numbers its line holds from the
  // value on, and whether an integer was cut from a number with a fraction.
  std::int64_t value_line = 0;
  std::int64_t lines = 0;
  std::string written;
  int numbers = 0;
  bool cut = false;
};
using LineSource = std::function<bool(std::string& line)>;
Scanned scan(Target target, const LineSource& next);

// The last read statement of a unit since the run started: its number (1 for
// the first), the line of its value (at an end of file, the unit's last line,
// 0 for none), and the value as written, the numbers on its line and the cut
// as in Scanned. Also after a failed statement.
struct ReadPlace {
  std::int64_t statement = 0;
  std::int64_t line = 0;
  std::string written;
  int numbers = 0;
  bool cut = false;
};
const ReadPlace& last_read(int unit);

// ---- Failure reports and the end of a run ---------------------------------
// Report line "drawdown: severe (N): message", traceback, every unit closed
// with its completed records, exit status N + C0000000 (low byte N). When
// sys_errno is non-zero, a line with the system's reason comes first.
[[noreturn]] void fail(int number, int unit, int sys_errno = 0);
// Failure 30 with a reason line of our own (the file-sharing refusal).
[[noreturn]] void fail_with_reason(int number, int unit, std::string_view reason);
// Index outside its declared bounds: report 161.
[[noreturn]] void fail_bounds();
// Memory that the run cannot do without could not be had: report 41.
[[noreturn]] void fail_memory();
// Logarithm of zero (6202, SING) or of a negative number or NaN (6201, DOMAIN):
// the math failure report, exit status 3.
enum class MathError : std::uint8_t { domain, sing };
[[noreturn]] void fail_math(MathError kind);

// What a failure report was about, for the note after its traceback.
struct Failure {
  int number;         // the report's number; 6201 or 6202 for the math reports
  int unit = 0;       // the unit the report names; 0 for none
  int sys_errno = 0;  // the system's reason, when the report gives one
};
// The note's lines, each written as "drawdown: " and the line; none for an
// empty list. Called at most once, after the traceback; it must not fail.
using FailureNote = std::function<std::vector<std::string>(const Failure& failure)>;
// An empty hook: no note.
void set_failure_note(FailureNote note);
// The catalogue's text of a report number ("input conversion error").
std::string_view report_text(int number);

// A failure report held instead of written: its lines as standard error would
// have had them, less the traceback, whose routines come innermost first.
struct FailureReport : std::exception {
  Failure failure{0};
  std::vector<std::string> lines;
  std::vector<std::string> routines;
  const char* what() const noexcept override;
};
// For a model driven from another program, which must go on: while one lives,
// every failure routine called on its thread throws a FailureReport instead
// of writing, and neither settles, closes nor ends anything. Failures on other
// threads are unchanged. Guards nest.
class HoldFailures {
 public:
  HoldFailures();
  ~HoldFailures();
  HoldFailures(const HoldFailures&) = delete;
  HoldFailures& operator=(const HoldFailures&) = delete;

 private:
  FailureReport report_;
  FailureReport* outer_;
};

// Normal end: every unit closed, nothing written, exit status 0.
[[noreturn]] void normal_end();

// Sets all floating-point exceptions masked and round to nearest, and installs
// the interrupt handlers (the console's SIGINT, SIGQUIT, SIGHUP, and SIGTERM),
// which only record the event. The count of read statements and lines starts
// again.
void start_run();
// Ends the run if an interrupt has arrived: every record made so far kept,
// the units closed, report 200 (status 130, 1 or 2) or "terminated" (143).
// Otherwise sends out file records held for more than a moment. Called between
// records, from long computations and from every wait, so that no read or
// write waits on past an interrupt.
void poll_interrupt();
// True once an interrupt has arrived (safe from any thread).
bool interrupt_pending();

// Marks a routine active for the traceback while the guard lives.
class ActiveRoutine {
 public:
  ActiveRoutine(const char* routine, const char* source, int line);
  ~ActiveRoutine();
  ActiveRoutine(const ActiveRoutine&) = delete;
  ActiveRoutine& operator=(const ActiveRoutine&) = delete;
};

}  // namespace textio
