// Whole runs through the built program: the well walk, file names, and every
// failure a user can provoke. The exact bytes of whole runs, the report's and
// the grid file's shape at their edges included, are the golden runs' part.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::records;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WellInput;
using testsupport::write_file;

// Runs the model from an input file "in.txt" with report "out.txt".
RunResult run_model(const TempDir& dir, const ModelInput& model) {
  // The names given on standard input are relative, so the run finds its input and leaves its
  // report in this test's own directory. ARCFILE needs no answer: the program writes it there
  // under that fixed name, and tests read it back beside the report.
  write_file(dir.file("in.txt"), model.text());
  return testsupport::run_drawdown(dir.path(), "in.txt\nout.txt\n");
}

// Gives each well its own x, from 1 up to count, with the same y and rate. A count of 0 gives an
// empty list.
std::vector<WellInput> wells_along_x(int count) {
  std::vector<WellInput> wells;
  for (int k = 1; k <= count; ++k) wells.push_back({std::to_string(k), "1", "1000"});
  return wells;
}

// The text ends with its newline, so comparing it with a first line cut just after the newline
// also proves that nothing follows the message on that line.
std::string report_line(int number, const std::string& message) {
  return "drawdown: severe (" + std::to_string(number) + "): " + message + "\n";
}

// ---- The well walk -------------------------------------------------------

TEST(WellWalk, EveryWellReadIsListedInInputOrderAWellAtXZeroIncluded) {
  TempDir dir;
  ModelInput model;
  model.wells = {{"5", "1", "1000"}, {"0.0", "2", "2000"}, {"7", "1", "3000"}};
  ASSERT_EQ(run_model(dir, model).status, 0);
  const auto report = records(read_file(dir.file("out.txt")));
  // Records are counted from 0. The first 23, numbers 0 to 22, come before the wells, and each
  // well takes two records, so three wells start at 23, 25 and 27.
  EXPECT_EQ(report[23], "               5.00            1.00          1000.00");
  EXPECT_EQ(report[25], "               0.00            2.00          2000.00");
  EXPECT_EQ(report[27], "               7.00            1.00          3000.00");
  EXPECT_EQ(report[29 + 2 * 3 + 38 - 6], "Q");
}

TEST(WellWalk, NoWellReadWritesNoWellLineAndAddsNothing) {
  TempDir dir;
  ModelInput model;
  model.wells.clear();
  ASSERT_EQ(run_model(dir, model).status, 0);
  const auto report = records(read_file(dir.file("out.txt")));
  EXPECT_EQ(report[23], "");
  EXPECT_EQ(report[67], "Q");
  // Map rows run from the highest J down to 1, so row 2 stands just above row 1.
  EXPECT_EQ(report[77], "   2   0.00  0.00  0.00");
  EXPECT_EQ(report[78], "   1   0.00  0.00  0.00");
}

TEST(WellWalk, TwoIdenticalWellsDoubleOneWell) {
  // Each run writes its own ARCFILE under the same name, so the two runs need separate directories
  // to be compared afterwards.
  TempDir one_dir, two_dir;
  ModelInput one;
  ModelInput two;
  two.wells = {one.wells[0], one.wells[0]};
  ASSERT_EQ(run_model(one_dir, one).status, 0);
  ASSERT_EQ(run_model(two_dir, two).status, 0);
  const auto a = records(read_file(one_dir.file("ARCFILE")));
  const auto b = records(read_file(two_dir.file("ARCFILE")));
  EXPECT_EQ(a[7], "   6.69 14.02  6.69");
  // The sum is rounded, not the parts: twice the printed 6.69 would be 13.38, and twice 14.02
  // would be 28.04. Expecting 13.39 and 28.05 shows that contributions are added at full precision
  // and rounded to two decimals only when written.
  EXPECT_EQ(b[7], "  13.39 28.05 13.39");
}

// ---- File names -----------------------------------------------------------

TEST(FileNames, LongNamesAndPathsWithSlashesAreUsedWhole) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("runs").c_str(), 0755), 0);
  write_file(dir.file("runs/an-input-file-with-a-long-name.txt"), ModelInput().text());
  const RunResult run =
      testsupport::run_drawdown(dir.path(), "runs/an-input-file-with-a-long-name.txt\n" +
                                                dir.file("runs/report of run 1.txt") + "\n");
  // An unquoted name ends at the blank: the report is ".../runs/report".
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(records(read_file(dir.file("runs/report"))).size(), 90U);
}

// The quotes keep the blank inside the first name, and the words after the closing quote are
// dropped. In the second answer the leading blanks are skipped and the comma ends the name, which
// leaves out.txt.
TEST(FileNames, QuotedNameKeepsBlanksAndTextAfterTheNameIsIgnored) {
  TempDir dir;
  write_file(dir.file("my input.txt"), ModelInput().text());
  const RunResult run =
      testsupport::run_drawdown(dir.path(), "'my input.txt' is the file\n  out.txt, please\n");
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(records(read_file(dir.file("out.txt"))).size(), 90U);
}

// ---- Failures --------------------------------------------------------------

TEST(Failures, AnEmptyInputFileEndsAtTheFirstReadWithBothOutputsEmpty) {
  TempDir dir;
  // Nothing creates missing.txt beforehand. Opening it for input makes an empty file, which is why
  // the run fails at the first read rather than at the open, and why the file exists afterwards.
  const RunResult run = testsupport::run_drawdown(dir.path(), "missing.txt\nout.txt\n");
  EXPECT_EQ(run.status, 24);
  // Cuts out the first line with its newline. Without a newline, find gives npos, and adding 1
  // wraps to 0, so the cut is empty and the comparison fails.
  EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1),
            report_line(24, "end-of-file during read, unit 11, file " + dir.file("missing.txt")));
  EXPECT_NE(run.errors.find("Image              PC        Routine            Line        Source"),
            std::string::npos);
  // Two console records come before the files are connected, as the missing-folder test shows; the
  // other twelve appear before the first read fails.
  EXPECT_EQ(records(run.console).size(), 2U + 12U);
  EXPECT_TRUE(testsupport::file_exists(dir.file("missing.txt")));
  EXPECT_EQ(read_file(dir.file("out.txt")), "");
  EXPECT_EQ(read_file(dir.file("ARCFILE")), "");
}

TEST(Failures, ConsoleInputEndingBeforeANameIsEndOfFileOnTheConsole) {
  TempDir dir;
  // Only one of the two names is answered, so the read of the second one meets the end of standard
  // input. The report then names the console instead of a file.
  const RunResult run = testsupport::run_drawdown(dir.path(), "in.txt\n");
  EXPECT_EQ(run.status, 24);
  EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1),
            report_line(24, "end-of-file during read, unit -4, file CONIN$"));
}

// One bad text for NY and the exit status it must lead to.
struct BadValueCase {
  const char* text;
  int status;
};

TEST(Failures, BadGridOptionsEndWithSyntaxOrConversionFailure) {
  // A stray letter ends with status 59. The other three end with 64: a number beyond the 32-bit
  // limit of 2147483647, a sign in the middle of the digits, and a quoted number.
  for (const BadValueCase& c : {BadValueCase{"12a", 59}, BadValueCase{"99999999999", 64},
                                BadValueCase{"12-3", 64}, BadValueCase{"'12'", 64}}) {
    TempDir dir;
    ModelInput model;
    model.NY = c.text;
    const RunResult run = run_model(dir, model);
    EXPECT_EQ(run.status, c.status) << c.text;
    // Two records more than with an empty input file, so the run gets further before it stops.
    EXPECT_EQ(records(run.console).size(), 2U + 14U) << c.text;
    EXPECT_NE(run.errors.find("unit 11, file " + dir.file("in.txt")), std::string::npos);
  }
}

TEST(Failures, MissingFolderIsFileNotFound) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput().text());
  // The program creates a missing input file but not a missing folder, so opening the report
  // fails.
  const RunResult run = testsupport::run_drawdown(dir.path(), "in.txt\nno/such/out.txt\n");
  EXPECT_EQ(run.status, 29);
  EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1),
            report_line(29, "file not found, unit 12, file " + dir.file("no/such/out.txt")));
  EXPECT_EQ(records(run.console).size(), 2U) << "no question before the connections";
}

TEST(Failures, NameTooLongForTheFileSystemIsReport43) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput().text());
  // The 300 letters form a single name, longer than the 255 bytes that common Linux file systems
  // allow for one path component.
  const RunResult run =
      testsupport::run_drawdown(dir.path(), "in.txt\n" + std::string(300, 'r') + "\n");
  EXPECT_EQ(run.status, 43);
  EXPECT_NE(run.errors.find("severe (43): file name specification error, unit 12"),
            std::string::npos);
}

TEST(Failures, OneFileUnderTwoUnitsIsRefusedAndTheInputIsUntouched) {
  struct Case {
    const char* answers;
    const char* unit;
  };
  // The same file is reached by the same name, a symbolic link and a hard link, so comparing names
  // alone could not pass. ARCFILE is the fixed name on unit 14, so using it for the input or the
  // report clashes there. The unit reported is the later one, which finds the file already
  // connected.
  for (const Case& c :
       {Case{"in.txt\nin.txt\n", "unit 12"}, Case{"in.txt\nlink.txt\n", "unit 12"},
        Case{"in.txt\nhard.txt\n", "unit 12"}, Case{"ARCFILE\nout.txt\n", "unit 14"},
        Case{"in.txt\nARCFILE\n", "unit 14"}}) {
    TempDir dir;
    const std::string input = ModelInput().text();
    write_file(dir.file("in.txt"), input);
    // ARCFILE holds a valid model too, so when it serves as the input, the double use is the only
    // reason left for the run to fail.
    write_file(dir.file("ARCFILE"), input);
    // The link's target is resolved from the link's own directory, so the bare name is enough
    // here; the hard link below needs both full paths.
    ASSERT_EQ(symlink("in.txt", dir.file("link.txt").c_str()), 0);
    ASSERT_EQ(link(dir.file("in.txt").c_str(), dir.file("hard.txt").c_str()), 0);
    const RunResult run = testsupport::run_drawdown(dir.path(), c.answers);
    EXPECT_EQ(run.status, 30) << c.answers;
    const auto first_line_end = run.errors.find('\n');
    EXPECT_EQ(run.errors.substr(0, 10), "drawdown: ") << "reason line first";
    EXPECT_NE(run.errors.find("severe (30): open failure, " + std::string(c.unit)),
              first_line_end == std::string::npos ? 0 : std::string::npos - 1)
        << run.errors;
    EXPECT_NE(run.errors.find("severe (30): open failure, " + std::string(c.unit)),
              std::string::npos)
        << run.errors;
    // An output opened on this file before the check would have emptied it, so unchanged text
    // proves that the refusal comes first.
    EXPECT_EQ(read_file(dir.file("in.txt")), input);
    EXPECT_EQ(read_file(dir.file("ARCFILE")), input);
  }
}

TEST(Failures, AFullDiskIsAWriteError) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput().text());
  // On Linux, /dev/full opens normally but fails each write with "No space left on device". The
  // system's reason comes first, then the program's own report, and the absolute path is used
  // without the run's directory in front.
  const RunResult run = testsupport::run_drawdown(dir.path(), "in.txt\n/dev/full\n");
  EXPECT_EQ(run.status, 38);
  EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1), "drawdown: No space left on device\n");
  EXPECT_NE(run.errors.find(report_line(38, "error during write, unit 12, file /dev/full")),
            std::string::npos);
}

TEST(Failures, GridOf301StopsAfterSummaryAndHeader) {
  TempDir dir;
  ModelInput model;
  model.NX = "301";
  const RunResult run = run_model(dir, model);
  EXPECT_EQ(run.status, 161);
  EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1),
            report_line(161, "Program Exception - array bounds exceeded"));
  // The report ends just before record 23, where the first well line would stand, and the question
  // about the number of wells is never reached.
  EXPECT_EQ(records(read_file(dir.file("out.txt"))).size(), 23U);
  EXPECT_EQ(records(read_file(dir.file("ARCFILE"))).size(), 6U);
  EXPECT_EQ(run.console.find("ENTER TOTAL NUMBER OF WELLS"), std::string::npos);
}

TEST(Failures, WellCapacity) {
  struct Case {
    int declared, in_file, status;
  };
  // 999 completes; 1000 has no room for the closing entry; 1001 stops after
  // reading well 1001, so a file holding only 1000 wells ends at the read.
  for (const Case& c :
       {Case{999, 999, 0}, Case{1000, 1000, 161}, Case{1001, 1001, 161}, Case{1001, 1000, 24}}) {
    TempDir dir;
    ModelInput model;
    model.wells = wells_along_x(c.in_file);
    // The declared count is set apart from the records in the file, which lets the last case
    // declare 1001 wells and supply 1000.
    model.NWELL = std::to_string(c.declared);
    const RunResult run = run_model(dir, model);
    EXPECT_EQ(run.status, c.status) << c.declared << " wells declared";
    if (c.status != 0) {
      EXPECT_EQ(records(read_file(dir.file("out.txt"))).size(), 23U);
      EXPECT_EQ(records(read_file(dir.file("ARCFILE"))).size(), 6U);
    }
  }
}

TEST(Failures, InputEndingInsideTheWellRecordsStopsBeforeAnyDrawdown) {
  TempDir dir;
  ModelInput model;
  // The default model holds one well, so declaring two makes the second well's read hit the end of
  // the file.
  model.NWELL = "2";
  const RunResult run = run_model(dir, model);
  EXPECT_EQ(run.status, 24);
  // Not even the well that was read is listed: the program reads all wells before it writes the
  // first well line.
  EXPECT_EQ(records(read_file(dir.file("out.txt"))).size(), 23U);
  EXPECT_EQ(records(read_file(dir.file("ARCFILE"))).size(), 6U);
}

TEST(Failures, ZeroOrNegativeStorageEndsWithTheMathReportAfterTheFirstWellLine) {
  struct Case {
    const char* S;
    const char *first, *second;
  };
  // The storage value reaches a logarithm: zero gives its singularity, log of 0, and a negative
  // value falls outside its domain.
  for (const Case& c : {Case{"0", "run-time error M6202: MATH", "- log: SING error"},
                        Case{"-0.0001", "run-time error M6201: MATH", "- log: DOMAIN error"}}) {
    TempDir dir;
    ModelInput model;
    model.S = c.S;
    model.wells = {{"2", "1", "100000"}, {"3", "1", "5000"}};
    const RunResult run = run_model(dir, model);
    EXPECT_EQ(run.status, 3);
    // The text before the traceback heading, which starts with "Image", must be just the two
    // message lines after an empty one.
    EXPECT_EQ(run.errors.substr(0, run.errors.find("Image")),
              "\n" + std::string(c.first) + "\n" + c.second + "\n");
    const auto report = records(read_file(dir.file("out.txt")));
    // 23 records and the two of the first well. The second well is missing because each well's
    // drawdown is computed right after its own line, before the next is listed. This is an ASSERT
    // because record 23 is indexed next.
    ASSERT_EQ(report.size(), 25U);
    EXPECT_EQ(report[23], "               2.00            1.00        100000.00");
    EXPECT_EQ(records(read_file(dir.file("ARCFILE"))).size(), 6U);
  }
}

}  // namespace

namespace {

// The node table of the well at (5, 5): the map shows each contribution
// rounded to two decimals, in both display modes.
TEST(NodeTable, TheMapShowsTheContributionsOfTheNodeTable) {
  // A grid node and the six-character field the map must show for it under IDISP 1 and IDISP 2.
  struct Node {
    int I, J;
    const char* mode1;
    const char* mode2;
  };
  // The second mode shows a tenth of the first, rounded again: 19.73 becomes 1.97 and 0.07 becomes
  // 0.01.
  constexpr Node kNodes[] = {
      {5, 5, " 19.73", "  1.97"},
      {6, 5, "  9.18", "  0.92"},
      {15, 5, "  3.92", "  0.39"},
      {5, 105, "  0.07", "  0.01"},
  };
  for (const char* IDISP : {"1", "2"}) {
    TempDir dir;
    ModelInput model;
    // The grid is just large enough for the farthest nodes in the table, I = 15 and J = 105.
    model.NX = "15";
    model.NY = "105";
    model.IDISP = IDISP;
    model.TDAYS = "1.0";
    model.wells = {{"5.0", "5.0", "144000.0"}};
    ASSERT_EQ(run_model(dir, model).status, 0);
    const auto report = records(read_file(dir.file("out.txt")));
    // The sum is 77, the record of the top map row, J = 105. The 2 stands for the single well's
    // records, so another well would move the map.
    const std::size_t first_row = 23 + 2 + 6 + 36 + 6 + 4;
    for (const Node& n : kNodes) {
      // Rows count down from 105, so J = 5 is found 100 records below the top, at 177.
      const std::string& line = report[first_row + static_cast<std::size_t>(105 - n.J)];
      // Five characters with the row number come first, then six for each column: I = 1 starts at
      // offset 5, I = 5 at 29 and I = 15 at 89.
      EXPECT_EQ(line.substr(static_cast<std::size_t>(6 * n.I - 1), 6),
                IDISP[0] == '1' ? n.mode1 : n.mode2)
          << "node (" << n.I << ", " << n.J << ") mode " << IDISP;
    }
  }
}

}  // namespace
