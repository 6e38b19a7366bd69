#include "model/engine_pool.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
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

struct Pool {
  std::mutex mutex;
  std::condition_variable changed, done;
  int started = 0, target = 0;
  bool starting = false;
  std::uint64_t generation = 0;
  Work work = nullptr;  // the open job, or none
  void* job = nullptr;
  int wanted = 0, busy = 0;  // helpers the job may take, and those in it
};

// Never destroyed, since parked helpers outlive main, and built in place, not
// allocated. A process made by fork has none of its parent's threads and
// builds its own.
alignas(Pool) unsigned char storage[sizeof(Pool)];
Pool* current = nullptr;
pid_t owner = 0;

Pool& pool() {
  if (current == nullptr || owner != ::getpid()) {
    current = new (storage) Pool;
    owner = ::getpid();
  }
  return *current;
}

bool start_thread(void* (*entry)(void*), void* argument) {
  // The stack, its guard page and the system's own per-thread memory.
  if (!engine::can_spare(kStackSize + 64 * 1024)) return false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t id;
  const bool ok = pthread_attr_setstacksize(&attributes, kStackSize) == 0 &&
                  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                  pthread_create(&id, &attributes, entry, argument) == 0;
  pthread_attr_destroy(&attributes);
  return ok;
}

// Helper `index` serves as thread index + 1 of every job that wants it.
void* serve(void* argument) {
  const auto index = static_cast<int>(reinterpret_cast<std::uintptr_t>(argument));
  Pool& p = *current;
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(p.mutex);
  while (true) {
    p.changed.wait(lock, [&] { return p.generation != seen; });
    seen = p.generation;
    if (p.work == nullptr || index >= p.wanted) continue;
    const Work work = p.work;
    void* job = p.job;
    ++p.busy;
    lock.unlock();
    work(job, index + 1);
    lock.lock();
    if (--p.busy == 0) p.done.notify_one();
  }
}

// The starter: helpers one by one, off the caller's time, until the target
// is met or the system refuses one.
void* start_helpers(void*) {
  Pool& p = *current;
  std::unique_lock<std::mutex> lock(p.mutex);
  while (p.started < p.target) {
    const int index = p.started;
    lock.unlock();
    const bool ok =
        start_thread(serve, reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)));
    lock.lock();
    if (!ok) {
      p.target = p.started;
      break;
    }
    ++p.started;
  }
  p.starting = false;
  return nullptr;
}

}  // namespace

void warm(int count) {
  Pool& p = pool();
  const std::lock_guard<std::mutex> lock(p.mutex);
  if (count <= p.target) return;
  p.target = count;
  if (p.starting) return;
  // Helpers take no signal, so that an interrupt always reaches the thread
  // that waits for the console; they inherit the starter's mask.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  p.starting = start_thread(start_helpers, nullptr);
  if (!p.starting) p.target = p.started;  // none started now; a later call tries again
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void run(int helpers, Work work, void* job) {
  warm(helpers);
  Pool& p = pool();
  {
    const std::lock_guard<std::mutex> lock(p.mutex);
    p.work = work;
    p.job = job;
    p.wanted = helpers;
    ++p.generation;
  }
  p.changed.notify_all();
  // A helper still starting joins when it is up, as long as the job is open:
  // waiting for it would cost more than the work it takes.
  struct Close {
    Pool& p;
    ~Close() {
      std::unique_lock<std::mutex> lock(p.mutex);
      p.work = nullptr;
      p.done.wait(lock, [this] { return p.busy == 0; });
    }
  } close{p};
  work(job, 0);
}

}  // namespace model::pool
