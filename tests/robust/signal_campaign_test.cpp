// Interrupts at random moments of a full-size run with every output (fixed
// seed): whatever the moment, the run ends with the event's report and status
// (or completes), and leaves the start of the complete run's report and grid
// in whole records, each map, table and hydrograph either old and whole or
// new and complete, its input untouched.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/interrupts.h"
#include "support/model_input.h"
#include "support/run_program.h"
#include "support/spawn.h"

namespace {

using testsupport::full_size_run;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::whole_records;
using testsupport::write_file;

using Event = testsupport::Interrupt;
using testsupport::kInterrupts;

// Starts the run in dir; once it has its handlers, waits `delay` and sends the
// signal (none for a negative delay). Gives how the run ended and, in
// `took`, the time from its handlers' installation to its end.
// The .prj comes in where the companion program that makes it was built.
bool with_prj() {
  return std::filesystem::exists(std::filesystem::path(DRAWDOWN_EXE).parent_path() /
                                 "drawdown-crs");
}

std::vector<std::string> campaign_args() {
  std::vector<std::string> args = {"-q",          "--points", "pts.csv", "--times",
                                   "0.1:365:100", "--table",  "t.csv",   "--hydrograph",
                                   "h.svg",       "--svg",    "m.svg"};
  if (with_prj()) args.insert(args.end(), {"--crs", "EPSG:2227"});
  args.insert(args.end(), {"in.txt", "out.txt"});
  return args;
}

testsupport::Ended run_and_signal_after(const TempDir& dir, int sig,
                                        std::chrono::microseconds delay,
                                        std::chrono::microseconds& took) {
  const auto child = testsupport::spawn({.dir = dir.path(),
                                         .args = campaign_args(),
                                         .out = dir.file("console"),
                                         .err = dir.file("errors")});
  // From the installation of the handlers, all at once: the run's first moment.
  while (!testsupport::catches(child.pid, SIGINT) && testsupport::state_of(child.pid) != 'Z') {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  const auto start = std::chrono::steady_clock::now();
  if (delay.count() >= 0) {
    std::this_thread::sleep_until(start + delay);
    ::kill(child.pid, sig);
  }
  const testsupport::Ended end = testsupport::wait_for(child, 120);
  took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
  return end;
}

const char* const kAfterRun[] = {"t.csv", "h.svg", "m.svg", "ARCFILE.prj"};

void set_up(const TempDir& dir, const std::string& input) {
  write_file(dir.file("in.txt"), input);
  std::string points = "name,x,y\n";
  for (int k = 0; k < 200; ++k) {
    points += "p" + std::to_string(k) + "," + std::to_string(1 + (k * 37) % 300) + "," +
              std::to_string(1 + (k * 53) % 300) + "\n";
  }
  write_file(dir.file("pts.csv"), points);
  for (const char* name : kAfterRun) {
    if (with_prj() || std::string(name) != "ARCFILE.prj") {
      write_file(dir.file(name), std::string("old ") + name + "\n");
    }
  }
}

TEST(SignalCampaign, EveryMomentLeavesTheStartOfTheCompleteRunInWholeRecords) {
  const std::string input = full_size_run().text();
  TempDir full;
  set_up(full, input);
  // The moments span the shortest of three complete runs.
  std::chrono::microseconds shortest = std::chrono::hours(1);
  for (int k = 0; k < 3; ++k) {
    std::chrono::microseconds took{};
    ASSERT_EQ(run_and_signal_after(full, 0, std::chrono::microseconds(-1), took).status, 0);
    shortest = std::min(shortest, took);
  }
  const std::string full_report = read_file(full.file("out.txt"));
  const std::string full_grid = read_file(full.file("ARCFILE"));
  std::vector<std::string> full_after;
  for (const char* name : kAfterRun) {
    full_after.push_back(
        with_prj() || std::string(name) != "ARCFILE.prj" ? read_file(full.file(name)) : "");
  }

  std::mt19937 random(20240611);
  std::uniform_int_distribution<long> moment(0, shortest.count());
  constexpr int kRuns = 40;
  int interrupted = 0;
  for (int k = 0; k < kRuns; ++k) {
    const Event& e = kInterrupts[k % 4];
    std::chrono::microseconds delay(moment(random));
    TempDir dir;
    set_up(dir, input);
    std::chrono::microseconds ended{};
    testsupport::Ended end = run_and_signal_after(dir, e.sig, delay, ended);
    // A loaded machine may finish a run before its moment: a moment again,
    // drawn from that run's own length.
    for (int again = 0; again < 3 && end.status == 0 && ended <= delay; ++again) {
      set_up(dir, input);
      delay = std::chrono::microseconds(
          std::uniform_int_distribution<long>(0, ended.count() * 9 / 10)(random));
      end = run_and_signal_after(dir, e.sig, delay, ended);
    }
    SCOPED_TRACE(std::string(e.line) + " after " + std::to_string(delay.count()) + " us");
    ASSERT_FALSE(end.timed_out);
    ASSERT_FALSE(end.signalled) << "ended by signal " << end.status - 128;
    const std::string errors = read_file(dir.file("errors"));
    const std::string report = read_file(dir.file("out.txt"));
    const std::string grid = read_file(dir.file("ARCFILE"));
    if (end.status == 0) {
      EXPECT_EQ(errors, "");
      EXPECT_EQ(report, full_report);
      EXPECT_EQ(grid, full_grid);
    } else {
      ++interrupted;
      EXPECT_EQ(end.status, e.status);
      EXPECT_EQ(errors, e.line);
      EXPECT_TRUE(whole_records(report));
      EXPECT_TRUE(whole_records(grid));
      EXPECT_EQ(full_report.compare(0, report.size(), report), 0);
      EXPECT_EQ(full_grid.compare(0, grid.size(), grid), 0);
    }
    for (std::size_t f = 0; f < full_after.size(); ++f) {
      if (!with_prj() && std::string(kAfterRun[f]) == "ARCFILE.prj") continue;
      const std::string now = read_file(dir.file(kAfterRun[f]));
      if (end.status == 0) {
        EXPECT_EQ(now, full_after[f]) << kAfterRun[f];
      } else {
        EXPECT_TRUE(now == std::string("old ") + kAfterRun[f] + "\n" || now == full_after[f])
            << kAfterRun[f] << " neither old and whole nor new and complete";
      }
    }
    EXPECT_EQ(read_file(dir.file("in.txt")), input);
  }
  std::printf("%d of %d runs ended by the signal; the shortest complete run took %ld us\n",
              interrupted, kRuns, static_cast<long>(shortest.count()));
  EXPECT_GT(interrupted, kRuns / 4) << "too few runs met the signal to show anything";
}

}  // namespace
