// Failure reports, the traceback and the end of a run.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cstring>
#include <string>

#include "support/run_program.h"
#include "textio/internal.h"
#include "textio/textio.h"

namespace {

using ::testing::ExitedWithCode;

// Checks how a run ends, with each ending in a child process of EXPECT_EXIT, which matches both
// the exit status and the whole of standard error. Expected text goes through quoted(), which puts
// a backslash before characters that a regular expression treats as special. kHeading is joined on
// unquoted, since its {14} and the like are repeat counts for blanks. Where a unit was open, the
// parent reads the file after the child has ended.
std::string quoted(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

// The heading of every traceback, exactly.
const std::string kHeading = "Image {14}PC {8}Routine {12}Line {8}Source {13}\n";

struct Catalogued {
  int number;
  int unit;
  const char* message;
};

TEST(FailReport, CatalogueWordsUnitAndExitStatus) {
  const Catalogued cases[] = {
      {9, textio::kConsoleIn, "permission to access file denied, unit -4, file CONIN$"},
      {24, textio::kConsoleIn, "end-of-file during read, unit -4, file CONIN$"},
      {29, textio::kConsoleIn, "file not found, unit -4, file CONIN$"},
      {30, textio::kConsoleIn, "open failure, unit -4, file CONIN$"},
      {38, textio::kConsoleOut, "error during write, unit -1, file CONOUT$"},
      {39, textio::kConsoleIn, "error during read, unit -4, file CONIN$"},
      {42, textio::kConsoleIn, "no such device, unit -4, file CONIN$"},
      {43, textio::kConsoleIn, "file name specification error, unit -4, file CONIN$"},
      {59, textio::kConsoleIn, "list-directed I/O syntax error, unit -4, file CONIN$"},
      {64, textio::kConsoleIn, "input conversion error, unit -4, file CONIN$"},
      {66, textio::kConsoleOut, "output statement overflows record, unit -1, file CONOUT$"},
  };
  for (const Catalogued& c : cases) {
    // The failure number is also the exit status. The anchors leave no room for further lines: no
    // routine is active here, so the traceback is its heading alone.
    EXPECT_EXIT(textio::fail(c.number, c.unit), ExitedWithCode(c.number),
                "^drawdown: severe \\(" + std::to_string(c.number) + "\\): " + quoted(c.message) +
                    "\n" + kHeading + "$")
        << c.number;
  }
}

TEST(FailReport, SystemReasonLineComesFirst) {
  // The third argument is an errno value, and its system text becomes a line of its own before the
  // report.
  EXPECT_EXIT(textio::fail(38, textio::kConsoleOut, ENOSPC), ExitedWithCode(38),
              "^drawdown: No space left on device\n"
              "drawdown: severe \\(38\\): error during write, unit -1, file CONOUT\\$\n" +
                  kHeading + "$");
  // Here the reason is given as text instead of an errno value; the order of the lines is the
  // same.
  EXPECT_EXIT(textio::fail_with_reason(30, textio::kConsoleIn, "file is in use by unit 11"),
              ExitedWithCode(30),
              "^drawdown: file is in use by unit 11\n"
              "drawdown: severe \\(30\\): open failure, unit -4, file CONIN\\$\n" +
                  kHeading + "$");
}

TEST(FailReport, BoundsReportHasNoUnit) {
  EXPECT_EXIT(
      textio::fail_bounds(), ExitedWithCode(161),
      "^drawdown: severe \\(161\\): Program Exception - array bounds exceeded\n" + kHeading + "$");
}

TEST(FailReport, NormalEndWritesNothing) {
  EXPECT_EXIT(textio::normal_end(), ExitedWithCode(0), "^$");
}

// The ActiveRoutine goes out of scope on return, so DIST must be missing from a traceback made
// later.
void finished_routine() {
  textio::ActiveRoutine dist("DIST", "dist.cpp", 3);
}

TEST(FailTraceback, OneLinePerActiveRoutineInnermostFirst) {
  const std::string frame = "drawdown {11}[0-9A-F]{8}  ";
  EXPECT_EXIT(
      {
        textio::ActiveRoutine main_program("main", "/work/src/driver/main.cpp", 7);
        textio::ActiveRoutine comp("COMP", "comp.cpp", 40);
        finished_routine();
        textio::ActiveRoutine drawdn("DRAWDN", nullptr, 0);
        textio::fail_bounds();
      },
      ExitedWithCode(161),
      "^drawdown: severe \\(161\\): Program Exception - array bounds exceeded\n" + kHeading +
          frame + "DRAWDN {13}Unknown {5}Unknown {12}\n" +  //
          frame + "COMP {15}40 {10}comp\\.cpp {11}\n" +     //
          frame + "main {15}7 {11}main\\.cpp {11}\n$");
}

struct MathCase {
  textio::MathError kind;
  const char* lines;
};

TEST(FailMath, ThreeLinesTracebackUnitsClosedStatus3) {
  const testsupport::TempDir dir;
  const MathCase cases[] = {
      {textio::MathError::sing, "\nrun-time error M6202: MATH\n- log: SING error\n"},
      {textio::MathError::domain, "\nrun-time error M6201: MATH\n- log: DOMAIN error\n"},
  };
  for (const MathCase& c : cases) {
    // Unit 12 is still connected when fail_math ends the child, so closing it is left to the
    // failure path.
    EXPECT_EXIT(
        {
          textio::connect(12, dir.file("report.txt"));
          textio::internal::put_bytes(12, "done\r\n");
          textio::ActiveRoutine expi("EXPI", "expi.cpp", 12);
          textio::fail_math(c.kind);
        },
        ExitedWithCode(3),
        "^" + quoted(c.lines) + kHeading + "drawdown {11}[0-9A-F]{8}  EXPI [^\n]*\n$");
    // Both cases use the same path and expect a single line, so the second connect must not add to
    // the first one's file.
    EXPECT_EQ(testsupport::read_file(dir.file("report.txt")), "done\r\n");
  }
}

TEST(FailStartRun, RoundsToNearestAndClearsTheFlags) {
  // The child first sets upward rounding, which start_run must put back to nearest. The divisor is
  // volatile so that the division happens at run time, and the result of the checks comes back as
  // the exit status.
  EXPECT_EXIT(
      {
        std::fesetround(FE_UPWARD);
        std::feraiseexcept(FE_DIVBYZERO);
        textio::start_run();
        volatile float zero = 0.0F;
        const float inf = 1.0F / zero;  // masked: an infinity, no trap
        const bool ok = std::fegetround() == FE_TONEAREST && inf > 3.4e38F &&
                        std::fetestexcept(FE_DIVBYZERO) != 0 && std::fetestexcept(FE_OVERFLOW) == 0;
        std::_Exit(ok ? 0 : 1);
      },
      ExitedWithCode(0), "^$");
}

}  // namespace
