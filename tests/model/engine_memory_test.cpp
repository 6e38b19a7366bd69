// Whole runs under an address-space limit (ulimit -v): where the plain loop
// finishes, the engine finishes too, with fewer threads or no tables if need
// be, and writes the same bytes; memory it cannot do without ends the run with
// a report, never an escaped exception.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/model_input.h"
#include "support/run_program.h"
#include "support/sanitizer.h"
#include "textio/textio.h"

namespace {

using testsupport::kSanitized;

struct Outcome {
  int status = -1;
  std::string errors, report, grid;
};

// One run of the program in `dir` under a limit of `kilobytes` (0: none).
Outcome run_limited(const testsupport::TempDir& dir, const std::string& env, int kilobytes) {
  const std::string limit = kilobytes > 0 ? "ulimit -v " + std::to_string(kilobytes) + "; " : "";
  const std::string command = "cd '" + dir.path() + "' && rm -f report grid && bash -c '" + limit +
                              env + " exec \"$0\" -q --grid grid input report' " + DRAWDOWN_EXE +
                              " < /dev/null > /dev/null 2> errors";
  const int raw = std::system(command.c_str());
  Outcome out;
  out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  out.errors = testsupport::read_file(dir.file("errors"));
  if (testsupport::file_exists(dir.file("report")))
    out.report = testsupport::read_file(dir.file("report"));
  if (testsupport::file_exists(dir.file("grid")))
    out.grid = testsupport::read_file(dir.file("grid"));
  return out;
}

// A full grid with a class of whole-node wells (a table, about 1.5 MB) and
// wells at fractional positions (the direct path).
std::string workload() {
  testsupport::ModelInput input;
  input.NX = input.NY = "300";
  input.T = "10000";
  input.S = "0.0001";
  input.TDAYS = "30";
  input.wells.clear();
  for (int k = 0; k < 40; ++k) {
    input.wells.push_back({std::to_string(7 + k * 7), std::to_string(290 - k * 6),
                           std::to_string(k % 3 == 0 ? -20000 : 50000 + k * 100)});
  }
  for (int k = 0; k < 20; ++k) {
    input.wells.push_back({std::to_string(3 + k * 14) + ".37", std::to_string(11 + k * 13) + ".81",
                           std::to_string(30000 + k * 250)});
  }
  return input.text();
}

TEST(LowMemory, EngineFinishesWhereThePlainLoopDoesWithTheSameBytes) {
  if (kSanitized)
    GTEST_SKIP() << "the sanitizer reserves far more address space than any limit here";
  testsupport::TempDir dir;
  testsupport::write_file(dir.file("input"), workload());
  const Outcome reference = run_limited(dir, "DRAWDOWN_ENGINE=plain", 0);
  ASSERT_EQ(reference.status, 0) << reference.errors;
  ASSERT_FALSE(reference.grid.empty());
  // From about the least the plain loop runs in (3 MB for this program) up
  // to where every helper and the table fit.
  int compared = 0;
  for (const int megabytes : {3, 4, 5, 6, 8, 10, 12, 16, 24, 32, 48, 64, 96}) {
    SCOPED_TRACE(testing::Message() << "ulimit -v " << megabytes << " MB");
    const Outcome plain = run_limited(dir, "DRAWDOWN_ENGINE=plain", megabytes * 1024);
    if (plain.status != 0) continue;  // not even the plain loop fits here
    ++compared;
    const Outcome fast = run_limited(dir, "DRAWDOWN_THREADS=15", megabytes * 1024);
    EXPECT_EQ(fast.status, 0) << fast.errors;
    EXPECT_EQ(fast.errors, "");
    EXPECT_TRUE(fast.report == reference.report) << "reports differ";
    EXPECT_TRUE(fast.grid == reference.grid) << "grid files differ";
  }
  EXPECT_GE(compared, 11) << "the plain loop failed under most limits";
}

TEST(LowMemoryDeathTest, MemoryTheRunCannotDoWithoutEndsWithReport41) {
  EXPECT_EXIT(textio::fail_memory(), testing::ExitedWithCode(41),
              "drawdown: severe \\(41\\): insufficient virtual memory\n");
}

}  // namespace
