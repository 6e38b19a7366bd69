// Console interrupts during a long run: the report of the event, its exit
// status, and every record completed before it left whole in both files.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::full_size_run;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::records;
using testsupport::TempDir;
using testsupport::whole_records;

// One interrupt: the signal sent, the name of the event in the error line, and the exit status the
// program must give.
struct InterruptCase {
  int signal;
  const char* event;
  int status;
};

TEST(Interrupts, EndTheRunWithReport200AndWholeRecords) {
  for (const InterruptCase& c :
       {InterruptCase{SIGINT, "control-C", 130}, InterruptCase{SIGQUIT, "control-BREAK", 1},
        InterruptCase{SIGHUP, "window-CLOSE", 2}}) {
    TempDir dir;
    testsupport::write_file(dir.file("in.txt"), full_size_run().text());
    // The plain engine writes no map row until the wells are summed. An interrupt after the prompt
    // therefore finds a finished summary and a grid file with nothing but its heading.
    const auto run =
        testsupport::run_and_signal(dir.path(), "in.txt\nout.txt\n", c.signal,
                                    "ENTER TOTAL NUMBER OF WELLS", {"DRAWDOWN_ENGINE=plain"});
    // The program has to catch the signal, close its files and exit with its own status, not be
    // killed by the signal.
    EXPECT_FALSE(run.signalled);
    EXPECT_EQ(run.status, c.status) << c.event;
    EXPECT_EQ(run.errors, "drawdown: error (200): program aborting due to " + std::string(c.event) +
                              " event\n");
    const std::string report = read_file(dir.file("out.txt"));
    const std::string grid = read_file(dir.file("ARCFILE"));
    EXPECT_TRUE(whole_records(report));
    EXPECT_TRUE(whole_records(grid));
    EXPECT_GE(records(report).size(), 23U) << "the summary was written before the wells";
    // Six records are the heading of the grid file; a seventh would be a row of values.
    EXPECT_EQ(records(grid).size(), 6U) << "no grid row before the superposition ends";
  }
}

// The fast engine writes each map row as soon as it is summed: whatever an
// interrupt leaves is the start of the full run's records, cut at a record end.
TEST(Interrupts, DuringTheFastEngineLeaveTheStartOfTheFullRun) {
  const std::string input = full_size_run().text();
  // The uninterrupted run comes first and serves as the reference for both files.
  TempDir full;
  testsupport::write_file(full.file("in.txt"), input);
  ASSERT_EQ(testsupport::run_drawdown(full.path(), "in.txt\nout.txt\n").status, 0);
  const std::string full_report = read_file(full.file("out.txt"));
  const std::string full_grid = read_file(full.file("ARCFILE"));

  TempDir dir;
  testsupport::write_file(dir.file("in.txt"), input);
  // One thread keeps the run long enough for the signal to arrive before the end. Were the run to
  // finish first, the status and the size check on the report would both fail.
  const auto run =
      testsupport::run_and_signal(dir.path(), "in.txt\nout.txt\n", SIGINT,
                                  "ENTER TOTAL NUMBER OF WELLS", {"DRAWDOWN_THREADS=1"});
  EXPECT_EQ(run.status, 130);
  const std::string report = read_file(dir.file("out.txt"));
  const std::string grid = read_file(dir.file("ARCFILE"));
  EXPECT_TRUE(whole_records(report));
  EXPECT_TRUE(whole_records(grid));
  EXPECT_LT(report.size(), full_report.size());
  // Compares just as many bytes of the full report as the interrupted run left. An altered byte
  // fails, while a shorter file is accepted.
  EXPECT_EQ(full_report.compare(0, report.size(), report), 0);
  EXPECT_EQ(full_grid.compare(0, grid.size(), grid), 0);
}

TEST(Interrupts, WhileWaitingForAFileNameEndsAtOnce) {
  TempDir dir;
  const auto run = testsupport::run_and_signal(dir.path(), "", SIGINT,
                                               "Enter filename of the input file", {}, true);
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.errors, "drawdown: error (200): program aborting due to control-C event\n");
  // The prompt stands alone on the console: no second prompt and no other text follows the
  // interrupt.
  EXPECT_EQ(run.console, "Enter filename of the input file\r\n");
}

}  // namespace
