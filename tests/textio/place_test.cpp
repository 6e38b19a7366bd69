// Where the reader found each value, and the note hook after a failure's
// traceback: what the messages about an input file are built from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "textio/internal.h"
#include "textio/textio.h"

namespace {

using ::testing::ExitedWithCode;
using textio::Scanned;
using textio::Target;

// Checks what the reader records about a value it has read, and how a failure hook can turn that
// record into extra message lines. The table cases pass through scan_lines, which hands
// textio::scan one string per call and returns false once they run out, as at end of file. The
// other read tests connect a real file and look at last_read after each statement. Failures end
// the process, so those cases run inside EXPECT_EXIT, and a hook set there is gone with the child.
Scanned scan_lines(Target target, const std::vector<std::string>& lines) {
  std::size_t taken = 0;
  return textio::scan(target, [&](std::string& line) {
    // Tested before the index is used, so a call after the last line reports the end and leaves
    // line untouched.
    if (taken == lines.size()) return false;
    line = lines[taken++];
    return true;
  });
}

// value_line counts from 1 and is 0 when no value was found, while lines_taken also counts the
// blank lines passed over. numbers is the run of numeric items from the start of the value's line,
// ended by the first other item: "1E-4 1.0D-4 -.5 1-4 x 7" gives 4, not 5. cut is set when an
// integer target loses a fraction, so 100.7 is cut but 1E2 is not.
struct PlaceCase {
  std::vector<std::string> lines;
  Target target;
  std::int64_t value_line, lines_taken;
  const char* written;
  int numbers;
  bool cut;
};

TEST(ReadPlace, LineWrittenTextNumbersOnTheLineAndCut) {
  const PlaceCase cases[] = {
      {{"5 5 100000"}, Target::real, 1, 1, "5", 3, false},
      {{"", "  ", "\t7,8"}, Target::integer, 3, 3, "7", 2, false},
      {{"100        NX    nodes west to east"}, Target::integer, 1, 1, "100", 1, false},
      {{"20.0       well 1  municipal well A"}, Target::real, 1, 1, "20.0", 1, false},
      {{"1E-4 1.0D-4 -.5 1-4 x 7"}, Target::real, 1, 1, "1E-4", 4, false},
      {{"2,5"}, Target::real, 1, 1, "2", 2, false},  // a decimal comma
      {{"100.7"}, Target::integer, 1, 1, "100.7", 1, true},
      {{"-3.5"}, Target::integer, 1, 1, "-3.5", 1, true},
      {{"1E2"}, Target::integer, 1, 1, "1E2", 1, false},
      {{"100.7"}, Target::real, 1, 1, "100.7", 1, false},
      {{"2O000 T"}, Target::real, 1, 1, "2O000", 0, false},  // fails with 59
      {{"'12' x"}, Target::integer, 1, 1, "'12'", 0, false},
      {{"TRUE"}, Target::integer, 1, 1, "TRUE", 0, false},
      {{"", "", ""}, Target::integer, 0, 3, "", 0, false},  // end of file
  };
  for (const PlaceCase& c : cases) {
    const Scanned s = scan_lines(c.target, c.lines);
    // The last line is the one that holds the value; in the end-of-file case the label is blank.
    const std::string label = c.lines.empty() ? "" : c.lines.back();
    EXPECT_EQ(s.value_line, c.value_line) << label;
    EXPECT_EQ(s.lines, c.lines_taken) << label;
    EXPECT_EQ(s.written, c.written) << label;
    EXPECT_EQ(s.numbers, c.numbers) << label;
    EXPECT_EQ(s.cut, c.cut) << label;
  }
}

// Statements and lines counted per unit from the start of the run, through
// blank lines and the rest of a line that is never read.
TEST(ReadPlace, EachUnitCountsItsStatementsAndLines) {
  const testsupport::TempDir dir;
  testsupport::write_file(dir.file("in.txt"), "\n3 4\n\n  2.5 well\n");
  // Statement 1 is expected below, so reads made earlier in this process must not count.
  textio::internal::forget_reads();
  textio::connect(textio::kInputUnit, dir.file("in.txt"));
  std::int32_t first = 0;
  float second = 0.0F;
  textio::read_integer(textio::kInputUnit, first);
  // Copied, because the second read comes before the checks on it; two can be a reference since no
  // read of this unit follows it here.
  const textio::ReadPlace one = textio::last_read(textio::kInputUnit);
  textio::read_real(textio::kInputUnit, second);
  const textio::ReadPlace& two = textio::last_read(textio::kInputUnit);
  EXPECT_EQ(one.statement, 1);
  EXPECT_EQ(one.line, 2);
  EXPECT_EQ(one.numbers, 2);
  EXPECT_EQ(two.statement, 2);
  EXPECT_EQ(two.line, 4);
  EXPECT_EQ(two.written, "2.5");
  EXPECT_EQ(two.numbers, 1);
  EXPECT_EQ(textio::last_read(textio::kConsoleIn).statement, 0) << "another unit's count";

  // A new run counts from the start again.
  EXPECT_EXIT(
      {
        textio::start_run();
        const textio::ReadPlace& p = textio::last_read(textio::kInputUnit);
        std::_Exit(p.statement == 0 && p.line == 0 ? 0 : 1);
      },
      ExitedWithCode(0), "^$");
  // This unit was connected in the test process itself, not in a child, so it is reset before
  // later tests run.
  textio::internal::reset_units();
}

// The hook hears the failure, the reader's place of the failed statement is
// there to read, and the note follows the traceback, each line tagged.
TEST(FailureNote, FollowsTheTracebackWithThePlaceOfTheFailedRead) {
  const testsupport::TempDir dir;
  testsupport::write_file(dir.file("in.txt"), "3\n\n  12a 5\n");
  EXPECT_EXIT(
      {
        textio::start_run();
        textio::set_failure_note([](const textio::Failure& f) {
          const textio::ReadPlace& p = textio::last_read(f.unit);
          return std::vector<std::string>{
              "number " + std::to_string(f.number) + " unit " + std::to_string(f.unit),
              "statement " + std::to_string(p.statement) + " line " + std::to_string(p.line) + " " +
                  p.written};
        });
        textio::connect(textio::kInputUnit, dir.file("in.txt"));
        std::int32_t v = 0;
        textio::read_integer(textio::kInputUnit, v);
        textio::ActiveRoutine comp("COMP", "comp.cpp", 9);
        textio::read_integer(textio::kInputUnit, v);
      },
      ExitedWithCode(59),
      "^drawdown: severe \\(59\\): list-directed I/O syntax error, unit 11, file [^\n]*\n"
      "Image [^\n]*\ndrawdown {11}[0-9A-F]{8}  COMP [^\n]*\n"
      "drawdown: number 59 unit 11\ndrawdown: statement 2 line 3 12a\n$");
}

// The hook gets the report's own number, which need not be the exit status: both math errors exit
// with 3 but arrive as 6202 and 6201. The third argument of fail comes through as sys_errno.
TEST(FailureNote, MathReportsAndBoundsHaveTheirNumbersAndAnEmptyNoteWritesNothing) {
  const auto hook = [](const textio::Failure& f) {
    return std::vector<std::string>{"number " + std::to_string(f.number) + " unit " +
                                    std::to_string(f.unit) + " errno " +
                                    std::to_string(f.sys_errno)};
  };
  EXPECT_EXIT(
      {
        textio::set_failure_note(hook);
        textio::fail_math(textio::MathError::sing);
      },
      ExitedWithCode(3), "\nImage [^\n]*\ndrawdown: number 6202 unit 0 errno 0\n$");
  EXPECT_EXIT(
      {
        textio::set_failure_note(hook);
        textio::fail_math(textio::MathError::domain);
      },
      ExitedWithCode(3), "\ndrawdown: number 6201 unit 0 errno 0\n$");
  EXPECT_EXIT(
      {
        textio::set_failure_note(hook);
        textio::fail(30, 12, 21);
      },
      ExitedWithCode(30), "\ndrawdown: number 30 unit 12 errno 21\n$");
  EXPECT_EXIT(
      {
        textio::set_failure_note([](const textio::Failure&) { return std::vector<std::string>{}; });
        textio::fail_bounds();
      },
      ExitedWithCode(161), "exceeded\nImage [^\n]*\n$");
}

// A failure inside the note must not call the note again.
TEST(FailureNote, IsCalledOnceEvenWhenItFails) {
  EXPECT_EXIT(
      {
        textio::set_failure_note([](const textio::Failure& f) {
          // The first call, for 161, fails with 38 itself. A second call would return "again"
          // rather than recurse, and the pattern, which ends right after the second traceback,
          // would then not match. The exit status is that of the later failure.
          if (f.number == 161) textio::fail(38, textio::kConsoleOut);
          return std::vector<std::string>{"again"};
        });
        textio::fail_bounds();
      },
      ExitedWithCode(38),
      "^drawdown: severe \\(161\\)[^\n]*\nImage [^\n]*\n"
      "drawdown: severe \\(38\\)[^\n]*\nImage [^\n]*\n$");
}

}  // namespace
