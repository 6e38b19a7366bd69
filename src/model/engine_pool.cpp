#include "model/engine_pool.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <new>

#include "model/engine_host.h"

namespace model::pool {
namespace {

// A helper's stack: the kernels keep a few kilobytes on it. The system's
// default (the stack limit, often 8 MB) would cost address space that a
// process under a memory limit may not have.
constexpr std::size_t kStackSize = 256 * 1024;
constexpr std::size_t kGuardSize = 4096;

// The claims of the open job in one word: its generation, its count of
// indices and the next index, so that one compare-and-swap both checks that
// a claim is for this job and takes it.
constexpr int kNextBits = 24;
constexpr std::uint64_t kNextMask = (std::uint64_t{1} << kNextBits) - 1;
constexpr int kCountShift = kNextBits;
constexpr int kGenerationShift = 2 * kNextBits;

std::uint64_t ticket_of(std::uint64_t generation, int count, int next) {
  return generation << kGenerationShift | static_cast<std::uint64_t>(count) << kCountShift |
         static_cast<std::uint64_t>(next);
}
int next_of(std::uint64_t t) {
  return static_cast<int>(t & kNextMask);
}
int count_of(std::uint64_t t) {
  return static_cast<int>(t >> kCountShift & kNextMask);
}
std::uint64_t generation_of(std::uint64_t t) {
  return t >> kGenerationShift;
}

// Stacks for helpers, each above a guard page, taken in turn from one mapping:
// a stack that the thread library maps costs two calls of the system, each
// dear on a virtual machine. A stack once taken is never reused, since nothing
// tells when a helper that ended has left it.
struct Stacks {
  char* next = nullptr;
  int left = 0;
};

struct Pool {
  // Starting helpers, under the mutex.
  std::mutex mutex;
  int started = 0, target = 0;
  bool starting = false;
  // The open job. Its task is written before its generation is announced and
  // read only by a thread holding one of its claims.
  Task task;
  std::atomic<std::uint64_t> ticket{0};
  std::atomic<std::uint32_t> generation{0};  // what parked helpers wait on
  std::atomic<int> finished{0};              // indices of the job done
  std::atomic<int> wanted{0};                // helpers 1..wanted may claim
  // Retiring: helpers end instead of parking, and the starter starts no more.
  // `alive` counts the starter and the helpers until each has ended.
  std::atomic<bool> retiring{false};
  std::atomic<int> alive{0};
  // Where new threads start: the processors the process may run on, found
  // once, and the caller's when it last started the starter.
  cpu_set_t allowed{};
  bool steer = false, placed = false;
  int caller_cpu = -1;
  // Mapped by the first starter, for as many helpers as it was to start.
  Stacks stacks;
  bool stacks_mapped = false;
};

// Never destroyed, since parked helpers outlive main, and built in place, not
// allocated. A process made by fork has none of its parent's threads and
// builds its own.
alignas(Pool) unsigned char storage[sizeof(Pool)];
Pool* current = nullptr;
pid_t owner = 0;
std::mutex job_mutex;

Pool& pool() {
  if (current == nullptr || owner != ::getpid()) {
    current = new (storage) Pool;
    owner = ::getpid();
  }
  return *current;
}

// The next index of generation g's job for `thread`, or -1 when it has none
// left or does not want this thread.
int claim(Pool& p, std::uint64_t g, int thread) {
  std::uint64_t t = p.ticket.load();
  if (thread > p.wanted.load()) return -1;
  while (generation_of(t) == g && next_of(t) < count_of(t)) {
    if (p.ticket.compare_exchange_weak(t, t + 1)) return next_of(t);
  }
  return -1;
}

// Where a new thread starts. The system tends to queue a new thread behind a
// busy one, its creator's or a helper's already at work, which keeps it waiting,
// often for milliseconds. So the starter starts away from the caller, and
// helper i on the i-th processor other than the caller's and the starter's, or,
// as the last, on the starter's, which is then about to end. Once running,
// each may run on every processor of the process (take_every_processor).
void place(pthread_attr_t& attributes, const Pool& p, int helper) {
  if (!p.steer) return;
  cpu_set_t set = p.allowed;
  const int here = sched_getcpu();
  if (p.caller_cpu >= 0) CPU_CLR(p.caller_cpu, &set);
  if (here >= 0) CPU_CLR(here, &set);
  const int others = CPU_COUNT(&set);
  if (helper >= 0) {
    const bool starters = here >= 0 && here != p.caller_cpu && CPU_ISSET(here, &p.allowed);
    const int choices = others + (starters ? 1 : 0);
    if (choices == 0) return;
    int k = helper % choices;
    int cpu = here;  // the last choice
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &set) && k-- == 0) {
        cpu = c;
        break;
      }
    }
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
  }
  if (CPU_COUNT(&set) > 0) pthread_attr_setaffinity_np(&attributes, sizeof set, &set);
}

void take_every_processor(const Pool& p) {
  if (p.steer) sched_setaffinity(0, sizeof p.allowed, &p.allowed);
}

Stacks map_stacks(int count) {
  constexpr std::size_t kEach = kGuardSize + kStackSize;
  const auto n = static_cast<std::size_t>(count);
  if (count <= 0 || !engine::can_spare(n * kEach)) return {};
  void* m = ::mmap(nullptr, n * kEach, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (m == MAP_FAILED) return {};
  auto* base = static_cast<char*>(m);
  for (std::size_t i = 0; i < n; ++i) ::mprotect(base + i * kEach, kGuardSize, PROT_NONE);
  return {base, count};
}

// The starter when helper is -1, else that helper, on a stack of `stacks`
// while they last.
bool start_thread(void* (*entry)(void*), void* argument, int helper, Stacks* stacks = nullptr) {
  char* stack = nullptr;
  if (stacks != nullptr && stacks->left > 0) {
    stack = stacks->next + kGuardSize;
    stacks->next += kGuardSize + kStackSize;
    --stacks->left;
  } else if (!engine::can_spare(kStackSize + 64 * 1024)) {
    // The stack, its guard page and the system's own per-thread memory.
    return false;
  }
  Pool& p = *current;
  p.alive.fetch_add(1);
  const auto start = [&](bool away) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    if (away) place(attributes, p, helper);
    pthread_t id;
    const bool sized = stack != nullptr ? pthread_attr_setstack(&attributes, stack, kStackSize) == 0
                                        : pthread_attr_setstacksize(&attributes, kStackSize) == 0;
    const bool ok = sized &&
                    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                    pthread_create(&id, &attributes, entry, argument) == 0;
    pthread_attr_destroy(&attributes);
    return ok;
  };
  // A system that refuses the placement still gets the thread.
  if (start(true) || start(false)) return true;
  p.alive.fetch_sub(1);
  return false;
}

void end_thread(Pool& p) {
  p.alive.fetch_sub(1);
  p.alive.notify_all();
}

// Helper `index` serves as thread index + 1 of every job that wants it.
void* serve(void* argument) {
  const auto thread = static_cast<int>(reinterpret_cast<std::uintptr_t>(argument)) + 1;
  Pool& p = *current;
  take_every_processor(p);
  std::uint32_t served = 0;
  while (!p.retiring.load()) {
    const std::uint32_t g = p.generation.load();
    if (g == served) {
      p.generation.wait(g);
      continue;
    }
    served = g;
    for (int index = claim(p, g, thread); index >= 0; index = claim(p, g, thread)) {
      // Claimed: the job stays open until this index is counted as done.
      p.task.work(p.task.job, thread, index);
      p.finished.fetch_add(1);
      p.finished.notify_one();
    }
  }
  // Retiring: each wakes two more of those still parked, so that the caller
  // that retired them had only one to wake.
  p.generation.notify_one();
  p.generation.notify_one();
  end_thread(p);
  return nullptr;
}

// The starter: helpers one by one, off the caller's time, until the target
// is met or the system refuses one.
void* start_helpers(void*) {
  Pool& p = *current;
  take_every_processor(p);
  std::unique_lock<std::mutex> lock(p.mutex);
  if (!p.stacks_mapped) {
    p.stacks_mapped = true;
    const int count = p.target - p.started;
    lock.unlock();
    p.stacks = map_stacks(count);  // only this thread uses them
    lock.lock();
  }
  while (p.started < p.target) {
    const int index = p.started;
    lock.unlock();
    const bool ok = start_thread(serve, reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)),
                                 index, &p.stacks);
    lock.lock();
    if (!ok) {
      p.target = p.started;
      break;
    }
    ++p.started;
  }
  p.starting = false;
  lock.unlock();
  end_thread(p);
  return nullptr;
}

// The next job's generation: 1..65535, as the ticket has room for; 0 is what
// a new helper has served.
std::uint64_t next_generation(const Pool& p) {
  const std::uint64_t g = (generation_of(p.ticket.load()) + 1) & ((std::uint64_t{1} << 16) - 1);
  return g == 0 ? 1 : g;
}

}  // namespace

void warm(int count) {
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.mutex);
  if (p.retiring.load()) {
    // New helpers only once the retired ones are gone: they would take the
    // same thread numbers.
    lock.unlock();
    for (int n = p.alive.load(); n != 0; n = p.alive.load()) p.alive.wait(n);
    lock.lock();
    p.started = p.target = 0;
    p.retiring = false;
  }
  if (count <= p.target) return;
  p.target = count;
  if (p.starting) return;
  // Set before the starter starts, and the processors never again: helpers
  // read them without the mutex.
  if (!p.placed) {
    p.placed = true;
    p.steer = sched_getaffinity(0, sizeof p.allowed, &p.allowed) == 0 && CPU_COUNT(&p.allowed) > 2;
  }
  p.caller_cpu = sched_getcpu();
  // Helpers take no signal, so that an interrupt always reaches the thread
  // that waits for the console; they inherit the starter's mask.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  p.starting = start_thread(start_helpers, nullptr, -1);
  if (!p.starting) p.target = p.started;  // none started now; a later call tries again
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void retire() {
  if (current == nullptr || owner != ::getpid()) return;
  Pool& p = *current;
  {
    const std::lock_guard<std::mutex> lock(p.mutex);
    if (p.alive.load() == 0 || p.retiring.load()) return;
    p.retiring = true;
    p.target = p.started;  // the starter stops
  }
  // An empty job wakes a parked helper, which finds that it retires.
  const std::uint64_t g = next_generation(p);
  p.wanted.store(0);
  p.ticket.store(ticket_of(g, 0, 0));
  p.generation.store(static_cast<std::uint32_t>(g));
  p.generation.notify_one();
}

// A job while another one runs (a program that calls the model from several
// threads) has its caller alone, which every job allows: the pool holds one.
namespace {
void run_alone(const Task& task) {
  if (task.first != nullptr) task.first(task.job);
  for (int index = 0; index < task.count; ++index) {
    task.work(task.job, 0, index);
    if (task.idle != nullptr) task.idle(task.job);
  }
}
}  // namespace

void run(const Task& task) {
  const std::unique_lock<std::mutex> running(job_mutex, std::try_to_lock);
  if (!running.owns_lock()) return run_alone(task);
  warm(task.helpers);
  Pool& p = pool();
  const std::uint64_t g = next_generation(p);
  p.task = task;
  p.finished.store(0);
  p.wanted.store(task.helpers);
  p.ticket.store(ticket_of(g, task.count, 0));
  p.generation.store(static_cast<std::uint32_t>(g));
  if (task.helpers > 0) p.generation.notify_all();
  // Closes the job: no index is claimed after this, and those claimed are
  // done before it returns (also when an exception leaves).
  struct Close {
    Pool& p;
    std::uint64_t g;
    ~Close() {
      std::uint64_t t = p.ticket.load();
      while (!p.ticket.compare_exchange_weak(t, ticket_of(g, count_of(t), count_of(t)))) {
      }
      const int claimed = next_of(t);
      for (int f = p.finished.load(); f != claimed; f = p.finished.load()) p.finished.wait(f);
    }
  } close{p, g};
  if (task.first != nullptr) task.first(task.job);
  for (int index = claim(p, g, 0); index >= 0; index = claim(p, g, 0)) {
    task.work(task.job, 0, index);
    p.finished.fetch_add(1);
    if (task.idle != nullptr) task.idle(task.job);
  }
  // Out of indices: the helpers' last ones, with the idle work between.
  for (int f = p.finished.load(); f != task.count; f = p.finished.load()) {
    if (task.idle != nullptr) task.idle(task.job);
    if (p.finished.load() == f) p.finished.wait(f);
  }
  if (task.idle != nullptr) task.idle(task.job);
}

}  // namespace model::pool
