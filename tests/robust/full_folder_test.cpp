// A map whose folder fills, after the table and the hydrograph were made and
// the grid completed: the run fails with 38 on the map and leaves every old
// file as it was.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/launch.h"
#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::files_in;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// Runs the program twice on one input: a plain run gives the reference grid, then a second run
// adds the table, hydrograph and map, with the map in a folder of limited space. Comparing the two
// shows that a failed map costs neither the finished grid nor the old table and hydrograph.
TEST(FullFolder, AMapThatFillsItsFolderLeavesEveryOldFileAsItWas) {
  TempDir dir;
  testsupport::ModelInput in;
  // 300 is the largest NX a run accepts; 301 with a positive NY would end with 161 before any map.
  in.NX = "300";
  in.NY = "37";
  write_file(dir.file("in.txt"), in.text());
  write_file(dir.file("pts.csv"), "name,x,y\r\np,3,4\r\n");
  ASSERT_EQ(::mkdir(dir.file("small").c_str(), 0755), 0);
  const std::pair<const char*, const char*> old[] = {{"t.csv", "an old table\r\n"},
                                                     {"h.svg", "an old hydrograph\r\n"}};
  for (const auto& [name, text] : old) write_file(dir.file(name), text);
  ASSERT_EQ(testsupport::run_drawdown(dir.path(), "", {"-q", "in.txt", "out.txt"}).status, 0);
  // Must be read before the unlink below, which ensures that a grid found later comes from the
  // second run.
  const std::string grid = read_file(dir.file("ARCFILE"));
  ::unlink(dir.file("ARCFILE").c_str());
  ::unlink(dir.file("out.txt").c_str());
  const std::set<std::string> before = files_in(dir.path());
  const testsupport::Launched run =
      testsupport::launch({.dir = dir.path(),
                           .args = {"-q", "--points", "pts.csv", "--table", "t.csv", "--hydrograph",
                                    "h.svg", "--svg", "small/m.svg", "in.txt", "out.txt"},
                           .small_folder = dir.file("small")});
  // Has to come before the checks: without the mount the folder has no small limit, so status 38
  // could not be expected.
  if (run.no_namespace) GTEST_SKIP() << "a file system cannot be mounted here (needs root)";
  EXPECT_EQ(run.status, 38) << run.errors;
  EXPECT_NE(run.errors.find("error during write, unit 15"), std::string::npos) << run.errors;
  EXPECT_EQ(read_file(dir.file("ARCFILE")), grid) << "the grid complete";
  for (const auto& [name, text] : old) EXPECT_EQ(read_file(dir.file(name)), text) << name;
  // t.csv and h.svg are already in the earlier listing, so only the report and grid are added; set
  // equality then catches both a leftover and a missing file.
  std::set<std::string> after = before;
  after.insert({"out.txt", "ARCFILE"});
  EXPECT_EQ(files_in(dir.path()), after) << "nothing left of the new files";
}

}  // namespace
