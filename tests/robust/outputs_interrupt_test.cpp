// Interrupts while the points' table and hydrograph are made and written, on
// the built program: each ends the run promptly with its own status, and the
// old table, hydrograph and map stay whole.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/interrupts.h"
#include "support/model_input.h"
#include "support/run_program.h"
#include "support/spawn.h"

namespace {

using testsupport::files_in;
using Clock = std::chrono::steady_clock;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

const std::vector<std::pair<std::string, std::string>> kOld = {
    {"t.csv", "an old table\r\n"}, {"h.svg", "an old hydrograph\r\n"}, {"m.svg", "an old map\r\n"}};

struct Ran {
  testsupport::Ended end;
  Clock::duration after_grid{};  // from the complete grid to the signal or the end
};

// A run of 10,000 points at 1,000 times; sig 0: none. The signal goes once
// the grid file is complete and `delay` has passed.
Ran run(const TempDir& dir, int sig, Clock::duration delay) {
  for (const auto& [name, text] : kOld) write_file(dir.file(name), text);
  ::unlink(dir.file("ARCFILE").c_str());
  const testsupport::Spawned child = testsupport::spawn(
      {.dir = dir.path(),
       .args = {"-q", "--points", "pts.csv", "--times", "0.1:100:1000", "--table", "t.csv",
                "--hydrograph", "h.svg", "--svg", "m.svg", "in.txt", "out.txt"},
       .out = dir.file("console"),
       .err = dir.file("errors")});
  // The grid's 6 header lines and 15 rows.
  auto complete = [&] {
    const std::string grid = read_file(dir.file("ARCFILE"));
    std::size_t lines = 0;
    for (const char c : grid) lines += c == '\n';
    return lines == 21;
  };
  auto running = [&] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  };
  while (!complete() && running()) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const Clock::time_point grid_done = Clock::now();
  Ran r;
  if (sig != 0) {
    std::this_thread::sleep_for(delay);
    ::kill(child.pid, sig);
  }
  r.end = testsupport::wait_for(child, 120);
  r.after_grid = Clock::now() - grid_done;
  return r;
}

TEST(OutputsInterrupted, EveryInterruptWhileTheTablesAreMadeEndsTheRunAndKeepsTheOldFiles) {
  TempDir dir;
  testsupport::ModelInput in;
  in.NX = "20";
  in.NY = "15";
  in.wells = {{"5.5", "7", "150000"}, {"14", "9.25", "-60000"}};
  write_file(dir.file("in.txt"), in.text());
  std::string points = "name,x,y\n";
  for (int k = 0; k < 10000; ++k) {
    points += "p" + std::to_string(k) + "," + std::to_string(1 + k % 20) + ".5," +
              std::to_string(1 + k / 20 % 15) + ".25\n";
  }
  write_file(dir.file("pts.csv"), points);
  // The phase's length on this machine now: the moments are picked in it.
  const Ran whole = run(dir, 0, {});
  ASSERT_EQ(whole.end.status, 0) << read_file(dir.file("errors"));
  const std::set<std::string> files = files_in(dir.path());
  int met = 0, slow = 0;
  for (const testsupport::Interrupt& interrupt : testsupport::kInterrupts) {
    for (const int quarter : {0, 1, 2}) {
      SCOPED_TRACE("signal " + std::to_string(interrupt.sig) + " at quarter " +
                   std::to_string(quarter));
      auto delay = whole.after_grid * quarter / 4;
      Ran r = run(dir, interrupt.sig, delay);
      // A loaded machine may finish before the moment: the moment again, earlier.
      for (int again = 0; again < 4 && r.end.status == 0; ++again) {
        delay /= 2;
        r = run(dir, interrupt.sig, delay);
      }
      if (r.end.status == 0) continue;
      ++met;
      // Promptly: the run does not go on to finish making what it writes.
      slow += r.after_grid - delay > whole.after_grid / 2;
      EXPECT_FALSE(r.end.signalled);
      EXPECT_EQ(r.end.status, interrupt.status);
      const std::string errors = read_file(dir.file("errors"));
      EXPECT_EQ(errors.substr(0, errors.find('\n') + 1), interrupt.line) << errors;
      for (const auto& [name, text] : kOld) EXPECT_EQ(read_file(dir.file(name)), text) << name;
      EXPECT_EQ(files_in(dir.path()), files) << "nothing left of the new files";
    }
  }
  EXPECT_GT(met, 6) << "most of the 12 signals met the run";
  // Some may be slowed by the machine's load, not by the run (three of twelve
  // were, under the sanitizers beside the slow sweeps); a run that did not
  // poll would go on for three quarters of the phase after every signal of
  // the first two moments, eight of the twelve.
  EXPECT_LE(2 * slow, met) << "runs that went on for half the phase after the signal";
}

}  // namespace
