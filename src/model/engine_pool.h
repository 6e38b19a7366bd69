// The engine's helper threads: started once per process, in the background,
// and parked between jobs, so that a run does not wait for a thread to start
// (the first a process starts can take milliseconds). Whatever the system
// refuses, a thread or the memory for its stack, only leaves fewer helpers:
// nothing here throws or allocates from the heap.
#pragma once

namespace model::pool {

// Has helpers started in the background until `count` are up, or as many as
// the system gives; returns at once.
void warm(int count);

// A job's part for one thread: thread 0 is the caller, 1.. the helpers.
using Work = void (*)(void* job, int thread);

// Calls work(job, 0) here and work(job, t), for t = 1..helpers, on the helpers
// that are up or come up while work(job, 0) runs, each t at most once; returns
// (or lets an exception of work(job, 0) leave) once no helper is inside work.
// The work must let no exception out on a helper.
void run(int helpers, Work work, void* job);

}  // namespace model::pool
