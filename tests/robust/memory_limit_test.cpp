// Runs with observation points under a limit of the address space: the
// table is written in bounded memory, and a run that cannot have the memory
// it needs ends with report 41, every completed record kept and no old file
// replaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/launch.h"
#include "support/model_input.h"
#include "support/run_program.h"
#include "support/sanitizer.h"

namespace {

using testsupport::Launch;
using testsupport::Launched;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// Point k cycles x through 20 values and y through 15, so positions repeat after 300 points while
// the names stay distinct. For k = 45, x is 1 + 5 with .5 and y is 1 + 2 with .25, giving
// "p45,6.5,3.25".
std::string points_file(int n) {
  std::string text = "name,x,y\n";
  for (int k = 0; k < n; ++k) {
    text += "p" + std::to_string(k) + "," + std::to_string(1 + k % 20) + ".5," +
            std::to_string(1 + k / 20 % 15) + ".25\n";
  }
  return text;
}

// One folder serves several runs, so the files a run leaves are still there for the next. A test
// that compares outputs must read or overwrite them between runs.
struct Folder {
  TempDir dir;
  Folder(int points) {
    ModelInput in;
    in.NX = "20";
    in.NY = "15";
    in.wells = {{"5.5", "7", "150000"}, {"14", "9.25", "-60000"}};
    write_file(dir.file("in.txt"), in.text());
    write_file(dir.file("pts.csv"), points_file(points));
  }
  // Takes the arguments by value because it appends the quiet flag and the two file names, which
  // go after the caller's options. An empty limit leaves the address space unrestricted.
  Launched run(std::vector<std::string> args, std::optional<rlim_t> limit = {}) const {
    args.insert(args.end(), {"-q", "in.txt", "out.txt"});
    return testsupport::launch(
        {.dir = dir.path(), .args = args, .address_space_limit = limit, .watchdog_seconds = 120});
  }
  // The least address space, in steps of a quarter, under which the run
  // completes.
  rlim_t least_space(const std::vector<std::string>& args) const {
    // Tries 6 MiB, 7.5 MiB, 9.375 MiB and so on below 2 GiB, with a full run at each step. The
    // result can exceed the true minimum by up to a quarter.
    for (rlim_t limit = rlim_t{6} << 20; limit < (rlim_t{1} << 31); limit += limit / 4) {
      if (run(args, limit).status == 0) return limit;
    }
    // Zero means no limit tried was enough; callers assert against it before adding their margin.
    return 0;
  }
};

TEST(MemoryLimit, TheTablesSizeDoesNotSetThePeakMemory) {
  if (testsupport::kSanitized) GTEST_SKIP() << "the sanitizer's memory has no such limit";
  const Folder folder(1000);
  const std::vector<std::string> points = {"--points", "pts.csv", "--times", "0.1:100:1000"};
  // Measured with the points and times but no table, so the drawdowns' own memory is already in
  // the baseline.
  const rlim_t least = folder.least_space(points);
  ASSERT_NE(least, 0U);
  std::vector<std::string> with_table = points;
  with_table.insert(with_table.end(), {"--table", "t.csv"});
  ASSERT_EQ(folder.run(with_table).status, 0);
  const std::string table = read_file(folder.dir.file("t.csv"));
  ASSERT_GT(table.size(), std::size_t{40} << 20) << "a table far larger than the room allowed";
  // Replaces the reference table, so that matching bytes later can only come from the limited run.
  write_file(folder.dir.file("t.csv"), "an old table\r\n");
  // A few megabytes beyond what the run takes without its table.
  const Launched run = folder.run(with_table, least + (rlim_t{8} << 20));
  EXPECT_EQ(run.status, 0) << "under " << (least >> 10) << " KB + 8 MB: " << run.errors;
  // Compared as a bool so that a mismatch does not print tens of megabytes.
  EXPECT_TRUE(read_file(folder.dir.file("t.csv")) == table) << "the same bytes";
}

TEST(MemoryLimit, APointsRunWithoutItsMemoryIs41AndKeepsEveryFile) {
  if (testsupport::kSanitized) GTEST_SKIP() << "the sanitizer's memory has no such limit";
  const Folder folder(10000);
  // The drawdowns at 10,000 points and 1,000 times take 40 MB.
  const std::vector<std::string> args = {"--points", "pts.csv", "--times",      "0.1:100:1000",
                                         "--table",  "t.csv",   "--hydrograph", "h.svg"};
  // Measured without points, so the 8 MiB margin added below falls well short of the 40 MB of
  // drawdowns.
  const rlim_t least = folder.least_space({});
  ASSERT_NE(least, 0U);
  ASSERT_EQ(folder.run({}).status, 0);
  const std::string report = read_file(folder.dir.file("out.txt"));
  const std::string grid = read_file(folder.dir.file("ARCFILE"));
  write_file(folder.dir.file("t.csv"), "an old table\r\n");
  write_file(folder.dir.file("h.svg"), "an old hydrograph\r\n");
  const Launched run = folder.run(args, least + (rlim_t{8} << 20));
  EXPECT_FALSE(run.signalled) << "ended by signal " << run.status - 128;
  EXPECT_EQ(run.status, 41) << run.errors;
  EXPECT_NE(run.errors.find("drawdown: severe (41): insufficient virtual memory"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(read_file(folder.dir.file("out.txt")), report);
  EXPECT_EQ(read_file(folder.dir.file("ARCFILE")), grid) << "the grid complete";
  EXPECT_EQ(read_file(folder.dir.file("t.csv")), "an old table\r\n");
  EXPECT_EQ(read_file(folder.dir.file("h.svg")), "an old hydrograph\r\n");
}

}  // namespace
