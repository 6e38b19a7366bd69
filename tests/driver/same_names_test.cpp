// Two names of one file among the files a run writes and reads, given on the
// command line: refused with one line and status 2 before any file is
// touched, whether the file exists yet or not.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::files_in;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// The cases share one folder and one command tail, so a case with a single option collides with a
// file named in the tail or with one the run writes by itself. For example "--svg ./out.txt" meets
// the output out.txt, and "--table sub/../ARCFILE" meets the grid file.
TEST(SameNames, TwoNamesOfOneFileAreRefusedBeforeAnyFileIsTouched) {
  TempDir dir;
  // "@" stands for the folder's full name.
  const std::vector<std::vector<std::string>> cases = {
      {"--table", "x", "--hydrograph", "./x"},
      {"--table", "x", "--hydrograph", "@/x"},
      {"--table", "x", "--hydrograph", "sub/../x"},
      {"--table", "x", "--hydrograph", "dangling"},
      {"--svg", "x", "--hydrograph", "./x"},
      {"--svg", "./out.txt"},
      {"--table", "sub/../ARCFILE"},
      {"--grid", "g.asc", "--svg", "./g.asc"},
      {"--grid", "sub/../in.txt"},
      {"--grid", "./out.txt"},
      {"--table", "@/pts.csv"},
      {"--grid", "./pts.csv"},
      {"--grid", "g.asc", "--crs", "EPSG:2227", "--table", "./g.prj"},
      {"--grid", "g.asc", "--crs", "EPSG:2227", "--svg", "sub/../g.prj"},
  };
  const std::string input = ModelInput{}.text();
  write_file(dir.file("in.txt"), input);
  write_file(dir.file("pts.csv"), "name,x,y\r\np,3,4\r\n");
  // "sub/../x" leads back to x only if sub is there to pass through.
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  // The link points at x, which does not exist, so "--table x --hydrograph dangling" is one file
  // under two names before either has been made.
  ASSERT_EQ(::symlink("x", dir.file("dangling").c_str()), 0);
  // Taken once, ahead of the loop: a file left behind by one case would also fail the cases after
  // it.
  const std::set<std::string> before = files_in(dir.path());
  for (std::vector<std::string> args : cases) {
    std::string shown;
    for (std::string& a : args) {
      // substr(1) keeps the slash, so with a folder /tmp/d the argument "@/x" becomes "/tmp/d/x".
      if (a.rfind("@/", 0) == 0) a = dir.path() + a.substr(1);
      shown += a + " ";
    }
    SCOPED_TRACE(shown);
    args.insert(args.end(), {"--points", "pts.csv", "-q", "in.txt", "out.txt"});
    const auto run = testsupport::run_drawdown(dir.path(), "", args);
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_EQ(run.errors.rfind("drawdown: ", 0), 0U) << run.errors;
    // The first line end must be the last character. Empty text would pass here, both sides being
    // npos, but it fails the prefix check above.
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    EXPECT_EQ(files_in(dir.path()), before);
    // The set of names cannot show that the input was overwritten, so its text is compared too.
    EXPECT_EQ(read_file(dir.file("in.txt")), input);
  }
}

// Names of different files, however alike, are not refused.
TEST(SameNames, DifferentFilesOfLikeNamesAreWritten) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput{}.text());
  write_file(dir.file("pts.csv"), "name,x,y\r\np,3,4\r\n");
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  // x and sub/x share a last part but lie in different folders, and sub/../y is simply y, so no
  // two of these names meet.
  const auto run =
      testsupport::run_drawdown(dir.path(), "",
                                {"--points", "pts.csv", "--table", "x", "--hydrograph", "sub/x",
                                 "--svg", "sub/../y", "-q", "in.txt", "out.txt"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(read_file(dir.file("x")).rfind("point,x,y", 0), 0U);
  // The table's heading in x and the drawing in sub/x together show that neither output landed on
  // the other.
  EXPECT_NE(read_file(dir.file("sub/x")).find("<svg"), std::string::npos);
  EXPECT_FALSE(read_file(dir.file("y")).empty());
}

}  // namespace
