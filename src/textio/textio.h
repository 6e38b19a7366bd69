// Text records: the record formatter, the free-form reader, file connections,
// failure reports and the end of a run. Every failure ends the process through
// one of the [[noreturn]] routines below; no caller ever checks a status.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "textio/notation.h"

namespace textio {

// ---- Units --------------------------------------------------------------
inline constexpr int kConsoleOut = -1;  // standard output, "CONOUT$" in reports
inline constexpr int kConsoleIn = -4;   // standard input, "CONIN$" in reports
inline constexpr int kInputUnit = 11;
inline constexpr int kReportUnit = 12;
inline constexpr int kGridUnit = 14;
inline constexpr int kPictureUnit = 15;  // the SVG map, when one is asked for

// Connects a unit to the named file: opened for reading and writing (read-only
// when write access is refused), created if missing, never truncated at open;
// the first record written cuts the file right after itself. A file already
// connected to another unit is refused with report 30. Leading blanks and
// trailing blanks or NULs of the name are not part of it.
void connect(int unit, std::string_view name);
// Full name of the file connected to the unit, as used in reports.
const std::string& unit_name(int unit);
// Next line of a unit without its line end (LF, or CR LF). False at the end of
// the file. A failing read of the system ends the run with report 39.
bool next_line(int unit, std::string& line);
// Hands every completed record held for the files to the system.
void flush_units();

// ---- Record formatter -----------------------------------------------------
struct Value {
  enum class Kind : std::uint8_t { integer, real };
  constexpr Value(std::int32_t v) : kind(Kind::integer), i(v) {}  // NOLINT: implicit by design
  constexpr Value(float v) : kind(Kind::real), f(v) {}            // NOLINT: implicit by design
  Kind kind;
  union {
    std::int32_t i;
    float f;
  };
};

// Walks the layout with the values and writes each finished record to the unit
// (kConsoleOut, kReportUnit or kGridUnit), every record ended by CR LF unless
// "$" suppressed it. A refused write ends the run with report 38.
void write(int unit, const Layout& layout, std::span<const Value> values = {});
inline void write(int unit, const Layout& layout, std::initializer_list<Value> values) {
  write(unit, layout, std::span<const Value>(values.begin(), values.size()));
}

// As write, with the items 1, 2, ..., n (none when n is 0 or less), made one
// by one: memory stays bounded however many there are.
void write_counting(int unit, const Layout& layout, std::int32_t n);

// Writes text that is not made of records (a picture) to a file unit.
void write_text(int unit, std::string_view text);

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
};
using LineSource = std::function<bool(std::string& line)>;
Scanned scan(Target target, const LineSource& next);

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
// Normal end: every unit closed, nothing written, exit status 0.
[[noreturn]] void normal_end();

// Sets all floating-point exceptions masked and round to nearest, and installs
// the console interrupt handlers (SIGINT, SIGQUIT, SIGHUP), which only record
// the event.
void start_run();
// Ends the run with report 200 if a console interrupt has arrived. Called
// between records and from long computations.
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
