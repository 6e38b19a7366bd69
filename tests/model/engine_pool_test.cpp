// The engine's helper threads: where they may run once started.
#include "model/engine_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace pool = model::pool;

struct Seen {
  cpu_set_t process{};
  std::atomic<int> by_helpers{0};
  std::atomic<int> narrower{0};
};

// Each index a helper takes notes whether the helper may run on every
// processor the process may; each lasts a moment, so that helpers get some.
void note_processors(void* job, int thread, int) {
  Seen& seen = *static_cast<Seen*>(job);
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
  while (std::chrono::steady_clock::now() < until) {
  }
  if (thread == 0) return;
  cpu_set_t mine;
  if (sched_getaffinity(0, sizeof mine, &mine) != 0 || !CPU_EQUAL(&mine, &seen.process)) {
    ++seen.narrower;
  }
  ++seen.by_helpers;
}

// Helpers start away from the processors of the thread that asked for them and
// of the one that starts them; they must not stay bound to the rest.
TEST(EnginePool, HelpersMayRunOnEveryProcessorOfTheProcess) {
  Seen seen;
  ASSERT_EQ(sched_getaffinity(0, sizeof seen.process, &seen.process), 0);
  pool::Task task;
  task.job = &seen;
  task.count = 64;
  task.helpers = 3;
  task.work = note_processors;
  // They start in the background: a few jobs, until some have taken part.
  pool::warm(task.helpers);
  for (int attempt = 0; attempt < 500 && seen.by_helpers.load() == 0; ++attempt) {
    pool::run(task);
    if (seen.by_helpers.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GT(seen.by_helpers.load(), 0) << "no helper took part";
  EXPECT_EQ(seen.narrower.load(), 0) << "of " << seen.by_helpers.load() << " indices";
}

}  // namespace

namespace {

int threads_of_process() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;
  }
  return n;
}

// Each thread number is in use by one thread at a time, and every index is
// done once.
struct Claims {
  std::atomic<int> busy[8]{};
  std::atomic<int> done[256]{};
  std::atomic<int> clashes{0}, by_helpers{0};
};

void note_claim(void* job, int thread, int index) {
  Claims& c = *static_cast<Claims*>(job);
  if (c.busy[thread].fetch_add(1) != 0) ++c.clashes;
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
  while (std::chrono::steady_clock::now() < until) {
  }
  ++c.done[index];
  if (thread != 0) ++c.by_helpers;
  --c.busy[thread];
}

// Retired helpers end; jobs right after a retirement get new helpers, never
// two threads of one number, and every index once.
TEST(EnginePool, RetiredHelpersEndAndJobsAfterwardsStartNewOnes) {
  const int before = threads_of_process();
  int helped = 0;
  for (int round = 0; round < 40; ++round) {
    Claims claims;
    pool::Task task;
    task.job = &claims;
    task.count = 256;
    task.helpers = 7;
    task.work = note_claim;
    pool::run(task);
    pool::run(task);
    pool::retire();
    for (const auto& d : claims.done) ASSERT_EQ(d.load(), 2) << "round " << round;
    ASSERT_EQ(claims.clashes.load(), 0) << "round " << round;
    if (claims.by_helpers.load() > 0) ++helped;
  }
  EXPECT_GT(helped, 0) << "no helper took part in any round";
  // They end in the background, with any that earlier tests started.
  int now = threads_of_process();
  for (int wait = 0; wait < 2000 && now > before; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    now = threads_of_process();
  }
  EXPECT_LE(now, before);
}

}  // namespace
