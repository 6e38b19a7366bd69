// The command line: names as arguments, the grid file's name, quiet runs, help,
// version and usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::file_exists;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::records;
using testsupport::run_drawdown;
using testsupport::TempDir;
using testsupport::write_file;

// Each test runs the built program in a temporary folder of its own and judges it from outside: by
// exit status, by the text on standard output (`console`) and standard error (`errors`), and by
// the files left in the folder. run_drawdown takes the folder, the text for standard input and the
// arguments. Runs that should succeed get the golden `input` and are compared with the golden
// files beside it. Runs that should be refused are also checked for files that must not appear or
// change.
const std::string kGolden = std::string(DRAWDOWN_SOURCE_DIR) + "/tests/golden/worked/";

TEST(CommandLine, HelpAndVersionPrintToStandardOutputAndSucceed) {
  TempDir dir;
  const auto help = run_drawdown(dir.path(), "", {"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match at the start alone, so a result of 0 means that the text
  // begins with these words.
  EXPECT_EQ(help.console.rfind("Usage: drawdown", 0), 0U) << help.console;
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(run_drawdown(dir.path(), "", {"-h"}).console, help.console);

  const auto version = run_drawdown(dir.path(), "", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.console.rfind("drawdown ", 0), 0U);
  // ARCFILE is the grid file's name when no --grid is given. Its absence shows that the option was
  // answered without starting a run.
  EXPECT_FALSE(file_exists(dir.file("ARCFILE"))) << "nothing is connected";
}

TEST(CommandLine, UsageErrorsPrintTheUsageToStandardErrorWithStatus2) {
  // The cases cover unknown options, one name and three names where two are needed, options left
  // without their value, and flags given a value they do not take. `-x` comes with two good names,
  // so the option alone is at fault there.
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"}, {"in.txt"},       {"a", "b", "c"}, {"--grid"},
      {"--quiet=yes"},  {"-x", "a", "b"}, {"--svg"},       {"a", "b", "--help=1"},
  };
  for (const auto& args : cases) {
    // A new folder for each case keeps a grid file made by one case from failing the checks of the
    // next.
    TempDir dir;
    const auto run = run_drawdown(dir.path(), "", args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_EQ(run.console, "") << args[0];
    EXPECT_EQ(run.errors.rfind("drawdown: ", 0), 0U) << run.errors;
    EXPECT_NE(run.errors.find("Usage: drawdown"), std::string::npos) << args[0];
    EXPECT_FALSE(file_exists(dir.file("ARCFILE"))) << args[0];
  }
}

// Names on the command line: no prompts, and no questions unless asked for;
// the last of -q and --questions holds.
TEST(CommandLine, NamesAsArgumentsLeaveOutPromptsAndQuestions) {
  struct Case {
    std::vector<std::string> args;
    bool questions;
  };
  const Case kCases[] = {
      {{"in.txt", "out.txt"}, false},
      {{"--questions", "in.txt", "out.txt"}, true},
      {{"--questions", "-q", "in.txt", "out.txt"}, false},
      {{"-q", "--questions", "in.txt", "out.txt"}, true},
  };
  const std::string console = read_file(kGolden + "console");
  // The golden console text starts with the prompts for the two names. Cutting it at the first
  // question leaves what a run with names on the command line prints under --questions.
  const std::string questions = console.substr(console.find(" NUMBER OF NODES"));
  for (const Case& c : kCases) {
    TempDir dir;
    write_file(dir.file("in.txt"), read_file(kGolden + "input"));
    const auto run = run_drawdown(dir.path(), "", c.args);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.console, c.questions ? questions : "") << c.args[0];
    EXPECT_EQ(read_file(dir.file("out.txt")), read_file(kGolden + "report"));
    EXPECT_EQ(read_file(dir.file("ARCFILE")), read_file(kGolden + "ARCFILE"));
  }
}

TEST(CommandLine, QuietLeavesOutTheQuestions) {
  TempDir dir;
  write_file(dir.file("in.txt"), read_file(kGolden + "input"));
  const auto with_names = run_drawdown(dir.path(), "", {"--quiet", "in.txt", "out.txt"});
  ASSERT_EQ(with_names.status, 0);
  EXPECT_EQ(with_names.console, "");
  EXPECT_EQ(read_file(dir.file("out.txt")), read_file(kGolden + "report"));

  // With no names as arguments they are read from standard input. -q then drops the questions but
  // keeps the two prompts, which end in CR LF.
  const auto prompted = run_drawdown(dir.path(), "in.txt\nout2.txt\n", {"-q"});
  ASSERT_EQ(prompted.status, 0);
  EXPECT_EQ(prompted.console, "Enter filename of the input file\r\nEnter output file name:\r\n");
}

TEST(CommandLine, GridOptionNamesTheGridFileInBothSpellings) {
  // The option stands once before the names with its value as a separate word, and once between
  // them with `=`, so neither its place nor its spelling may matter.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--grid", "run1.asc", "in.txt", "out.txt"},
        std::vector<std::string>{"in.txt", "--grid=run1.asc", "out.txt"}}) {
    TempDir dir;
    write_file(dir.file("in.txt"), read_file(kGolden + "input"));
    const auto run = run_drawdown(dir.path(), "", args);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(read_file(dir.file("run1.asc")), read_file(kGolden + "ARCFILE"));
    // The given name replaces the default one; the grid must not be written under both.
    EXPECT_FALSE(file_exists(dir.file("ARCFILE")));
  }
}

TEST(CommandLine, GridFileNamingTheInputOrTheReportIsRefusedBeforeTheRun) {
  for (const char* grid : {"in.txt", "out.txt"}) {
    TempDir dir;
    const std::string input = read_file(kGolden + "input");
    write_file(dir.file("in.txt"), input);
    const auto run = run_drawdown(dir.path(), "", {"--grid", grid, "in.txt", "out.txt"});
    EXPECT_EQ(run.status, 2) << grid;
    EXPECT_NE(run.errors.find("the grid file " + std::string(grid)), std::string::npos)
        << run.errors;
    EXPECT_FALSE(file_exists(dir.file("ARCFILE")));
    // When the grid is named in.txt, a late refusal would already have overwritten the input, so
    // its text is compared with what was written above.
    EXPECT_EQ(read_file(dir.file("in.txt")), input);
  }
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
  TempDir dir;
  write_file(dir.file("-in.txt"), read_file(kGolden + "input"));
  // After `--` both names are taken as files although they begin with dashes; --quiet stands
  // before it and still counts as an option.
  const auto run = run_drawdown(dir.path(), "", {"--quiet", "--", "-in.txt", "--out.txt"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // The count of 90 lines shows that a whole report went to the file named --out.txt.
  EXPECT_EQ(records(read_file(dir.file("--out.txt"))).size(), 90U);
}

}  // namespace

namespace {

TEST(CommandLine, SvgOptionDrawsTheMapOfACompletedRunOnly) {
  TempDir dir;
  write_file(dir.file("in.txt"), read_file(kGolden + "input"));
  const auto run = run_drawdown(dir.path(), "", {"-q", "--svg=map.svg", "in.txt", "out.txt"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string svg = read_file(dir.file("map.svg"));
  EXPECT_EQ(svg.rfind("<?xml", 0), 0U);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  EXPECT_EQ(read_file(dir.file("out.txt")), read_file(kGolden + "report")) << "report unchanged";

  // This input stops after two lines, so the run fails after its options were accepted, unlike a
  // usage error with status 2.
  write_file(dir.file("short.txt"), "3\n2\n");
  const auto failed = run_drawdown(dir.path(), "", {"-q", "--svg", "failed.svg", "short.txt", "o"});
  EXPECT_EQ(failed.status, 24);
  // A map left here could be taken for the result of a completed run.
  EXPECT_FALSE(file_exists(dir.file("failed.svg")));
}

TEST(CommandLine, SvgFileNamingTheReportIsRefusedBeforeTheRun) {
  TempDir dir;
  write_file(dir.file("in.txt"), read_file(kGolden + "input"));
  const auto run = run_drawdown(dir.path(), "", {"-q", "--svg", "out.txt", "in.txt", "out.txt"});
  EXPECT_EQ(run.status, 2);
  // The whole text is compared, so a change to the wording of the message has to be made here too.
  EXPECT_EQ(run.errors,
            "drawdown: the svg file out.txt is the report file out.txt: give each file a name of "
            "its own\n");
  EXPECT_FALSE(file_exists(dir.file("out.txt")));
}

}  // namespace
