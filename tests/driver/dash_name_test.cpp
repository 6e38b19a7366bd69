// `-` on the command line is a file of that name in the working folder, never
// standard input or output.
#include <gtest/gtest.h>

#include <string>

#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::file_exists;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::run_drawdown;
using testsupport::TempDir;
using testsupport::write_file;

// Runs the program once with ordinary names to get a report and a grid to compare with, then puts
// `-` in the place of the input, the report, the grid, the file for --check and the points file.
// Standard input holds other data in these later runs, and the console must stay empty where a
// report is made, so a use of either stream would show.
TEST(DashName, IsAFileNamedDashInTheWorkingFolder) {
  const std::string input = ModelInput{}.text();
  TempDir plain;
  write_file(plain.file("in.txt"), input);
  ASSERT_EQ(run_drawdown(plain.path(), "", {"-q", "in.txt", "out"}).status, 0);
  const std::string report = read_file(plain.file("out"));
  const std::string grid = read_file(plain.file("ARCFILE"));

  struct Case {
    const char* what;
    std::vector<std::string> args;
    // Null marks the cases in which `-` is read. The test then writes the file itself; in the
    // others the run has to make it.
    const char* in_dash;  // what the file `-` holds afterwards
  };
  const Case kCases[] = {
      {"input", {"-q", "-", "out"}, nullptr},
      {"report", {"-q", "in.txt", "-"}, "report"},
      {"grid", {"-q", "--grid", "-", "in.txt", "out"}, "grid"},
      {"--check", {"--check", "-"}, nullptr},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    write_file(dir.file("in.txt"), input);
    if (c.in_dash == nullptr) write_file(dir.file("-"), input);
    // Standard input holds a different grid: a run that read it would differ.
    ModelInput other;
    other.NX = "4";
    const auto run = run_drawdown(dir.path(), other.text(), c.args);
    EXPECT_EQ(run.status, 0) << c.what << "\n" << run.errors;
    // --check prints its finding to the console and is given no report name, so the comparisons
    // below do not apply to it.
    if (c.args[0] == "--check") {
      EXPECT_NE(run.console.find("-: 14 values, no warnings"), std::string::npos) << run.console;
      continue;
    }
    EXPECT_EQ(run.console, "") << c.what;
    const std::string dash = read_file(dir.file("-"));
    if (c.in_dash == nullptr) {
      EXPECT_EQ(read_file(dir.file("out")), report) << c.what;
    } else {
      EXPECT_EQ(dash, std::string(c.in_dash) == "report" ? report : grid) << c.what;
    }
  }
  // Points from `-` too.
  TempDir dir;
  write_file(dir.file("in.txt"), input);
  // Both sources place a point at 2,1 and differ in its name, so the name in the table tells which
  // one was read.
  write_file(dir.file("-"), "name,x,y\nfrom the file,2,1\n");
  const auto run = run_drawdown(dir.path(), "name,x,y\nfrom standard input,2,1\n",
                                {"-q", "--points", "-", "--table", "t.csv", "in.txt", "out"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(read_file(dir.file("t.csv")).find("\r\nfrom the file,"), std::string::npos);
  EXPECT_TRUE(file_exists(dir.file("ARCFILE")));
}

}  // namespace
