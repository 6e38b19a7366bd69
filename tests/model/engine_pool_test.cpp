// The engine's helper threads: where they may run once started.
#include "model/engine_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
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
