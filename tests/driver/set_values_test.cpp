// --set NAME=VALUE through the built program: a run with a value from the
// command line makes the bytes of a run whose input file holds that value,
// apart from the report's closing lines that say where it came from; a value
// the input's reader would refuse is refused before any file is touched;
// --check and the failure notes name the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/launch.h"
#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::lines_of;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::run_drawdown;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::write_file;

// Used both to find where a report's closing lines start and to spell out their expected text, so
// it has to match the program's bytes, CR LF included.
constexpr const char* kGivenHeading =
    "       --FROM THE COMMAND LINE, IN PLACE OF THE INPUT FILE--\r\n";

// What one run leaves, held as strings so that it outlives the folder the run was made in.
struct Outputs {
  RunResult run;
  std::string report, grid;
};

// Runs the program once in a new folder, so runs cannot see each other's files. It does not check
// the status: callers do that before they trust the report or the grid.
Outputs run_with(const ModelInput& input, const std::vector<std::string>& set,
                 const std::vector<std::string>& env = {}) {
  TempDir dir;
  write_file(dir.file("in.txt"), input.text());
  std::vector<std::string> args;
  // A --set goes before each value and the order of the list is kept, which the case where a later
  // value wins depends on.
  for (const std::string& s : set) args.insert(args.end(), {"--set", s});
  args.insert(args.end(), {"--questions", "in.txt", "rep"});
  Outputs out{run_drawdown(dir.path(), "", args, env), "", ""};
  out.report = read_file(dir.file("rep"));
  out.grid = read_file(dir.file("ARCFILE"));
  return out;
}

// The report up to the lines that say which values came from the command
// line, and those lines.
std::pair<std::string, std::string> split_report(const std::string& report) {
  // The cut falls before the two line ends that lead to the heading. What stands ahead of it can
  // then be compared whole with the report of a run without --set, and the second part begins with
  // those line ends.
  const std::size_t at = report.find("\r\n\r\n" + std::string(kGivenHeading));
  if (at == std::string::npos) return {report, ""};
  return {report.substr(0, at), report.substr(at)};
}

// One set of values given by two routes: as --set arguments, and as edits to the input file. The
// edits are lambdas without captures, which convert to a plain function pointer.
struct Sweep {
  const char* label;
  std::vector<std::string> set;
  void (*as_file)(ModelInput& m);  // the same values written in the input file
};

// The grid size, the map's form, the corner, the aquifer and the spacing, each
// as written on the command line and in the file alike (a fraction cut from
// an integer, an exponent, a value that single precision rounds).
const Sweep kSweeps[] = {
    {"T and S",
     {"T=20000", "S=1e-3"},
     [](ModelInput& m) {
       m.T = "20000";
       m.S = "1e-3";
     }},
    {"T and S again",
     {"T=5e3", "S=0.00002"},
     [](ModelInput& m) {
       m.T = "5e3";
       m.S = "0.00002";
     }},
    {"a later value for a name wins",
     {"T=1", "T=0.1000000015"},
     [](ModelInput& m) { m.T = "0.1000000015"; }},
    {"TDAYS and DX cut",
     {"TDAYS=30", "DX=250.9"},
     [](ModelInput& m) {
       m.TDAYS = "30";
       // The file holds the fraction as well, so the two routes must both cut 250.9 to 250;
       // writing 250 here would leave the file's cut untested.
       m.DX = "250.9";
     }},
    {"grid size",
     {"NX=7", "NY=5"},
     [](ModelInput& m) {
       m.NX = "7";
       m.NY = "5";
     }},
    {"map form and corner",
     {"NDIG=1", "IDISP=2", "XLL=-500", "YLL=123456789"},
     [](ModelInput& m) {
       m.NDIG = "1";
       m.IDISP = "2";
       m.XLL = "-500";
       m.YLL = "123456789";
     }},
};

// For each sweep the run on an edited file gives the expected console, report and grid. The
// unedited file with --set must then reproduce them, first with the environment unchanged and then
// with the plain loop.
TEST(SetValues, RunMatchesAnInputFileHoldingTheValues) {
  std::vector<std::string> grids;
  for (const Sweep& c : kSweeps) {
    SCOPED_TRACE(c.label);
    ModelInput file;
    c.as_file(file);
    // Made once without DRAWDOWN_ENGINE, so the plain loop is also held to the bytes of the
    // default run.
    const Outputs want = run_with(file, {});
    ASSERT_EQ(want.run.status, 0) << want.run.errors;
    for (const char* engine : {"", "DRAWDOWN_ENGINE=plain"}) {
      std::vector<std::string> env;
      if (*engine != '\0') env.emplace_back(engine);
      const Outputs got = run_with(ModelInput{}, c.set, env);
      ASSERT_EQ(got.run.status, 0) << got.run.errors;
      EXPECT_EQ(got.run.console, want.run.console);
      EXPECT_EQ(got.grid, want.grid);
      const auto [report, given] = split_report(got.report);
      // The closing lines are split off first, since a run without --set has none; the rest must
      // match to the byte.
      EXPECT_EQ(report, want.report);
      // One line a name, in reading order, each with its option as given.
      ASSERT_FALSE(given.empty());
      for (const std::string& s : c.set) {
        const std::string name = s.substr(0, s.find('='));
        // Looks for the option as it was typed, so S=1e-3 must appear as "(--set S=1e-3)" even
        // though its value is printed as 0.001.
        const std::size_t at = given.find("(--set " + s + ")");
        // T is given twice in this sweep: "(--set T=1)" must be missing and "(--set
        // T=0.1000000015)" present. The closing bracket in the search text keeps T=1 from matching
        // a longer value.
        if (std::string(c.label).starts_with("a later"))
          EXPECT_EQ(at == std::string::npos, s == "T=1") << s;
        else
          EXPECT_NE(at, std::string::npos) << s << "\n" << given;
      }
    }
    grids.push_back(want.grid);
  }
  // The sweep's runs differ from each other: each value was used.
  std::sort(grids.begin(), grids.end());
  // unique drops equal neighbours, which is why the grids are sorted first; it returns the end
  // only when no two sweeps gave the same grid.
  EXPECT_EQ(std::unique(grids.begin(), grids.end()), grids.end());
}

// The options are given as S, DX, T but listed as T, S, DX, so the order is not that of the
// command line. The value shown is the one used: 0.1000000015 rounds to the same single-precision
// number as 0.1, and 250.9 is cut to 250.
TEST(SetValues, ReportShowsTheValueUsed) {
  const Outputs got = run_with(ModelInput{}, {"S=1e-3", "DX=250.9", "T=0.1000000015"});
  ASSERT_EQ(got.run.status, 0) << got.run.errors;
  EXPECT_EQ(split_report(got.report).second, std::string("\r\n\r\n") + kGivenHeading +
                                                 "\r\n"
                                                 "           T = 0.1 (--set T=0.1000000015)\r\n"
                                                 "           S = 0.001 (--set S=1e-3)\r\n"
                                                 "           DX = 250 (--set DX=250.9)\r\n");
}

// A command line's own arguments and the start of the message it must give, without the program's
// name.
struct Refusal {
  std::vector<std::string> args;
  const char* error;
};

TEST(SetValues, RefusedBeforeAnyFileIsTouched) {
  // The cases cover the form of the argument, the name and then the value. 1e39 is beyond single
  // precision, whose largest value is about 3.4e38, and 3000000000 is beyond the largest signed
  // 32-bit integer, 2147483647.
  const Refusal kRefusals[] = {
      {{"--set", "T"}, "--set 'T': give NAME=VALUE, such as T=20000"},
      {{"--set", "Q=5"},
       "--set 'Q=5': no value is named Q: give one of NX NY NDIG IDISP XLL YLL "
       "T S TDAYS DX"},
      {{"--set", "tdays=5"},
       "--set 'tdays=5': no value is named tdays: names are upper case, "
       "such as TDAYS"},
      {{"--set", "NWELL=2"}, "--set 'NWELL=2': NWELL is not set from the command line"},
      {{"--set", "T="}, "--set 'T=': no value: give T a number, such as T=20000"},
      {{"--set=S=,"}, "--set 'S=,': no value: give S a number"},
      {{"--set", "T=abc"}, "--set 'T=abc': not a number"},
      {{"--set", "DX=1O0"}, "--set 'DX=1O0': not a number: is the letter O meant as a zero?"},
      {{"--set", "T=1e39"}, "--set 'T=1e39': out of range: a number lies between"},
      {{"--set", "NX=3000000000"}, "--set 'NX=3000000000': out of range: an integer lies between"},
      {{"--set", "NX=1-2"}, "--set 'NX=1-2': not a whole number"},
      {{"--set", "T=1000 2000"}, "--set 'T=1000 2000': one value only, not '1000 2000'"},
      {{"--set", "S=1e-4,"}, "--set 'S=1e-4,': one value only"},
      {{"--check", "--set", "S=x"}, "--set 'S=x': not a number"},
  };
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.error);
    TempDir dir;
    const std::string input = ModelInput{}.text();
    write_file(dir.file("in.txt"), input);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"in.txt"});
    // With --check no report name is given. The test looks at the first argument alone, so a case
    // using --check must put it first.
    if (c.args[0] != "--check") args.emplace_back("rep");
    const RunResult run = run_drawdown(dir.path(), "", args);
    EXPECT_EQ(run.status, 2);
    const std::vector<std::string> lines = lines_of(run.errors);
    // Stops the test here if the count is wrong, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1U) << run.errors;
    // Compared as a prefix, so a case may leave off the end of a message, such as the limits after
    // "lies between".
    EXPECT_TRUE(lines[0].starts_with("drawdown: " + std::string(c.error))) << lines[0];
    EXPECT_EQ(run.console, "");
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      made.push_back(entry.path().filename().string());
    // A report, a grid or a leftover temporary file would each make this list longer.
    EXPECT_EQ(made, std::vector<std::string>{"in.txt"});
    EXPECT_EQ(read_file(dir.file("in.txt")), input);
  }
}

// All three values are accepted but draw warnings, which gives status 1 here, unlike the 2 of a
// refused value.
TEST(SetValues, CheckListsTheValueFromTheCommandLine) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput{}.text());
  const RunResult run = run_drawdown(
      dir.path(), "", {"--check", "--set", "NDIG=3", "--set", "DX=99.5", "--set", "T=0", "in.txt"});
  EXPECT_EQ(run.status, 1) << run.console;
  const std::vector<std::string> lines = lines_of(run.console);
  // Matches whole lines, so the column spacing and the end of each message are checked along with
  // the words.
  const auto has = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  EXPECT_TRUE(
      has("   3  NDIG   3       decimals in the printed map (from the command line: "
          "--set NDIG=3)"))
      << run.console;
  EXPECT_TRUE(
      has("   7  T      0       transmissivity, gallons per day per foot (from the "
          "command line: --set T=0)"))
      << run.console;
  EXPECT_TRUE(
      has("--set NDIG=3: warning: NDIG = 3 is outside 1 and 2: the map is printed with "
          "2 decimals"))
      << run.console;
  EXPECT_TRUE(
      has("--set DX=99.5: warning: DX = 99.5 is used as 99: an integer setting drops "
          "the fraction"))
      << run.console;
  EXPECT_TRUE(has("--set T=0: warning: T = 0: u is infinite, so every drawdown is 0"))
      << run.console;
  // The count of three matches the three options set above, so the rest of the input adds no
  // warning of its own.
  EXPECT_TRUE(has("in.txt: 14 values, 3 warnings")) << run.console;
}

// The boundary is checked against the wells where the run places them: with
// the corner moved by --set, the well stands on the line.
TEST(SetValues, BoundaryIsCheckedWithTheValue) {
  // The line runs along x = 1100 from y = 1000 to y = 3000. Moving the corner to XLL = 950 puts
  // the well, 150 east of it, at x = 1100; with the file's own corner the same line is accepted.
  for (const bool moved : {false, true}) {
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput{}.text());
    std::vector<std::string> args = {"-q", "--boundary", "no-flow:1100,1000,1100,3000"};
    if (moved) args.insert(args.end(), {"--set", "XLL=950"});
    args.insert(args.end(), {"in.txt", "rep"});
    const RunResult run = run_drawdown(dir.path(), "", args);
    EXPECT_EQ(run.status, moved ? 2 : 0) << run.errors;
    // Comparing with moved tests both directions: the message must appear when the corner is moved
    // and must be absent when it is not.
    EXPECT_EQ(run.errors.find("well 1 at (2, 1) lies on --boundary") != std::string::npos, moved)
        << run.errors;
    // The refused run must stop before it makes the report.
    EXPECT_EQ(testsupport::file_exists(dir.file("rep")), !moved);
  }
}

// Values that are read without complaint but stop the calculation, with the exit status and the
// full text of the note expected from both kinds of run.
struct Failing {
  const char* label;
  std::vector<std::string> set;
  int status;
  const char* note;
};

// The run and --check of the same command line end alike, and their notes
// name the value's option, not the file's line.
TEST(SetValues, FailureNotesNameTheCommandLine) {
  // In the last case two values clash, and the note must name both options: TDAYS as the one at
  // fault and T in brackets.
  const Failing kFailing[] = {
      {"grid too wide",
       {"NX=301"},
       161,
       "drawdown: --set NX=301 on the command line: NX (nodes west to east) = 301: at most 300 "
       "nodes"},
      {"no storage",
       {"S=0"},
       3,
       "drawdown: --set S=0 on the command line: S (storage coefficient) = 0: must be greater "
       "than 0"},
      {"negative time against T",
       {"TDAYS=-2", "T=5"},
       3,
       "drawdown: --set TDAYS=-2 on the command line: TDAYS (time of pumping) = -2: negative "
       "while T (--set T=5) is not: give both as positive numbers"},
  };
  for (const Failing& c : kFailing) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> set_args;
    for (const std::string& s : c.set) set_args.insert(set_args.end(), {"--set", s});
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput{}.text());
    std::vector<std::string> run_args = set_args;
    run_args.insert(run_args.end(), {"-q", "in.txt", "rep"});
    const RunResult run = run_drawdown(dir.path(), "", run_args);
    EXPECT_EQ(run.status, c.status);
    // The note has to be the last line of the errors, and equal to it in full.
    EXPECT_EQ(lines_of(run.errors).back(), c.note) << run.errors;
    std::vector<std::string> check_args = set_args;
    // Both command lines are built from the same --set list, so they differ only in --check, -q
    // and the report name.
    check_args.insert(check_args.begin(), "--check");
    check_args.emplace_back("in.txt");
    const RunResult check = run_drawdown(dir.path(), "", check_args);
    EXPECT_EQ(check.status, c.status);
    // --check prints the note on the console, where other lines surround it, so it is searched
    // for; the added line end makes sure nothing follows it on its line.
    EXPECT_NE(check.console.find(std::string(c.note) + "\n"), std::string::npos) << check.console;
  }
}

}  // namespace
