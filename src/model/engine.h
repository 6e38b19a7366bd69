// The fast engine: every well over the whole block at once, with the same
// float result in every cell as the plain loop of DIST then DRAWDN, node by
// node and well by well. model::superpose() calls it where it applies;
// tests and benchmarks call it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace model {

// True when engine_superpose() gives exactly what the plain loop gives for
// this run: the block lies within the grid, and u at R = 1 is positive and not
// NaN, so no node can meet a math failure (u only grows with R).
bool superpose_applies(const Aquifer& aquifer, std::int32_t NX, std::int32_t NY);
// The same for every elapsed time of the sources that add at TDAYS.
bool superpose_applies(const Aquifer& aquifer, std::span<const Source> sources, std::int32_t NX,
                       std::int32_t NY);

// False when DRAWDOWN_ENGINE=plain asks for the plain loop.
bool engine_wanted();

// Adds the sources that add at TDAYS (in their order) into every cell of the
// NX by NY block, each cell summed source after source in single precision,
// each with its own elapsed time and the chosen well function. A cell that a well
// does not reach is left alone, which equals adding its +0.0 because no cell
// of the block may hold -0.0 (a cleared grid never does: a sum is -0.0 only
// when both terms are). Does nothing when superpose_applies() is false. Runs
// on DRAWDOWN_THREADS threads (default: one per processor, fewer for a small
// run, and fewer again when memory is short); stops early once
// textio::interrupt_pending() is true. Memory it cannot do without ends the
// run with report 41.
//
// finished_row, when given, is called on the calling thread with rows NY,
// NY - 1, ..., 1 in turn, each as soon as every well has been added to it, while
// the other rows are still being summed; after an early stop the rows not yet
// finished are not passed. Should it throw, no helper thread touches the grid
// any more once the exception leaves. format_row, when given with it, may be
// called once for a row before finished_row, by the thread that finished the
// row, which may be any (it is, where helpers sum); it must not throw.
//
// meanwhile, when given, is called once on the calling thread before any well
// is added anywhere and before any row is passed, while the helpers prepare;
// should it throw, no helper touches the grid once the exception leaves.
//
// With clear, the block's cells are set to 0 first, by whichever threads are
// up, among the first steps of the job's preparation.
using RowSink = std::function<void(std::int32_t J)>;
void engine_superpose(const Aquifer& aquifer, std::span<const Source> sources,
                      WellFunction function, std::int32_t NX, std::int32_t NY, DrawdownGrid& DRAW,
                      const RowSink& finished_row = nullptr, const RowSink& format_row = nullptr,
                      const std::function<void()>& meanwhile = nullptr, bool clear = false);

// The same for wells 0..count-1 with the series, each a source from time 0.
void engine_superpose(const Aquifer& aquifer, const float* WX, const float* WY, const float* WQ,
                      int count, std::int32_t NX, std::int32_t NY, DrawdownGrid& DRAW,
                      const RowSink& finished_row = nullptr, const RowSink& format_row = nullptr,
                      const std::function<void()>& meanwhile = nullptr, bool clear = false);

// Starts in the background the helper threads that engine_superpose() will
// want for a block of this size, so that they are running by the time it is
// called.
void engine_prepare(std::int32_t NX, std::int32_t NY, std::int32_t count);

// Has the helper threads end once idle; the next job starts new ones.
void engine_release();

// The chosen path's kernels and the thread count for `pairs` pairs of work,
// for the observation points (model/points.h), which share the engine's lanes
// and pool with the grid.
namespace engine {
struct Kernels;
}  // namespace engine
const engine::Kernels& engine_kernels();
const engine::Kernels& engine_kernels(WellFunction function);
int engine_threads(double pairs);

// Instruction-set paths (lane sets) this processor runs, widest first:
// "avx512", "avx2", "neon", "scalar".
std::vector<std::string_view> engine_paths();
// Empty when DRAWDOWN_LANES is unset, empty or names a lane set this
// processor runs, which then is the default path; else the one line that
// refuses it, naming the value and the sets this processor has. The engine
// itself takes the widest path in place of a refused one.
std::string engine_lanes_refusal();
// Makes later engine_superpose() calls take the named path ("" = the
// default: DRAWDOWN_LANES's or the widest) and thread count (0 = default).
// False, and nothing changed, for a path not runnable here.
bool engine_use(std::string_view path, int threads = 0);

// The thread count of this thread's later calls (0: as engine_use() and
// DRAWDOWN_THREADS have it), for callers on several threads at once.
void engine_threads_here(int threads);

}  // namespace model
