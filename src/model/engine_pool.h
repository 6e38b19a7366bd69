// The engine's helper threads: started in the background and parked between
// jobs, until the run has no more, so that a run does not wait for a thread to
// start (the first a process starts can take milliseconds). Whatever the system
// refuses, a thread or the memory for its stack, only leaves fewer helpers:
// nothing here throws or allocates from the heap.
//
// A job is a count of indices that the threads claim one at a time. A helper
// that wakes late finds the job's indices taken and leaves without touching
// it, so the caller only ever waits for indices in progress.
#pragma once

namespace model::pool {

// Has helpers started in the background until `count` are up, or as many as
// the system gives; returns at once.
void warm(int count);

// Has the helpers end as soon as they are parked, so that the end of the
// process does not have to wake each one to end it; returns at once, having
// woken one, which wakes others as it ends. The next warm() or run() waits
// until they have ended and starts new ones.
void retire();

struct Task {
  void* job = nullptr;
  int count = 0;    // indices 0..count-1
  int helpers = 0;  // threads 1..helpers may take part; 0 is the caller
  // Index `index` on thread `thread`; may throw on the caller's thread only.
  void (*work)(void* job, int thread, int index) = nullptr;
  // Once on the caller's thread, as soon as the helpers are told of the job
  // and before the caller takes an index; may throw.
  void (*first)(void* job) = nullptr;
  // On the caller's thread after each index it did and whenever a helper
  // has finished one while the caller waits; may throw.
  void (*idle)(void* job) = nullptr;
};

// Runs the task's indices on this thread and on whichever helpers come, and
// returns once every index is done. When the caller's first, work or idle
// throws, no index is claimed any more, and the exception leaves once the
// indices in progress are done.
void run(const Task& task);

}  // namespace model::pool
