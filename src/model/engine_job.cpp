// The two phases of a job on each thread: the items of phase one (wells and
// table rows), then the units of phase two (every well over a block of rows by
// a segment of lanes), with the rows handed on top down as their blocks end.
#include "model/engine_job.h"

#include <algorithm>
#include <cstdint>

namespace model::engine {
namespace {

int round_up(int n, int to) {
  return (n + to - 1) / to * to;
}

float squared_difference(float xn, float xw) {
  const float d = xn - xw;
  return d * d;
}

// Rows J0..J1 of a block; block 0 holds the top row.
struct Rows {
  int J0, J1;
};
Rows block_rows(const Job& job, int block) {
  const int J1 = job.NY - block * job.rows_per_unit;
  return {std::max(1, J1 - job.rows_per_unit + 1), J1};
}

// The rows of a band of the block to clear: about ten pages of the grid.
constexpr int kClearRows = 32;

void clear_band(const Job& job, int band) {
  DrawdownGrid& DRAW = *job.DRAW;
  const int J1 = std::min(job.NY, (band + 1) * kClearRows);
  for (int J = band * kClearRows + 1; J <= J1; ++J) {
    for (int I = 1; I <= job.NX; ++I) DRAW.cell(I, J) = 0.0F;
  }
}

// Every well over one unit, in a private copy of its cells (with the lanes'
// padding, which the kernels write and which is dropped).
void add_unit(const Job& job, int unit, float* cells) {
  const int block = unit / job.segments;
  const int first_lane = unit % job.segments * job.segment_lanes;
  const int lanes = std::min(job.segment_lanes, job.width - first_lane);
  const int I0 = 1 + first_lane;
  const int I1 = std::min(job.NX, first_lane + lanes);
  // Plain names, not a structured binding: the lambda below uses them.
  const Rows rows = block_rows(job, block);
  const int J0 = rows.J0;
  const int J1 = rows.J1;
  const int stride = lanes + kLanePad;
  DrawdownGrid& DRAW = *job.DRAW;
  for (int J = J0; J <= J1; ++J) {
    float* row = cells + (J - J0) * stride;
    for (int I = I0; I <= I1; ++I) row[I - I0] = DRAW.cell(I, J);
  }
  const Kernels& k = *job.kernels;
  const float* xn = job.lanes_xn.data() + first_lane;
  const auto wells = static_cast<std::size_t>(job.count);
  // The table rows of the well after next, fetched ahead: the tables are too
  // large for the nearer caches, and the rows of one unit are far apart.
  const auto fetch_ahead = [&](std::size_t index) {
    if (index >= wells) return;
    const Well& w = job.wells[index];
    if (!w.reaches || w.table < 0) return;
    const Table& t = job.tables[w.table];
    const int shift = w.nx + t.dx_min;
    for (int J = J0; J <= J1; ++J) {
      const auto r =
          static_cast<std::size_t>(t.kept[static_cast<std::size_t>(J - w.ny - t.dy_min)]);
      const int c = std::max(I0 - shift, t.lo[r]);
      if (c > std::min(I1 - shift, t.hi[r])) continue;
      const float* W = t.W.data() + r * static_cast<std::size_t>(t.stride) + c;
      for (int line = 0; line < 4; ++line) __builtin_prefetch(W + 16 * line);
    }
  };
  for (std::size_t index = 0; index < wells; ++index) {
    fetch_ahead(index + 2);
    const Well& w = job.wells[index];
    if (!w.reaches) continue;
    const Constants& run = job.runs[static_cast<std::size_t>(w.run)];
    if (w.table >= 0) {
      const Table& t = job.tables[w.table];
      const int shift = w.nx + t.dx_min;  // node I is column I - shift
      for (int J = J0; J <= J1; ++J) {
        const auto r =
            static_cast<std::size_t>(t.kept[static_cast<std::size_t>(J - w.ny - t.dy_min)]);
        const int I_lo = std::max(I0, t.lo[r] + shift);
        const int I_hi = std::min(I1, t.hi[r] + shift);
        if (I_lo > I_hi) continue;
        const float* W = t.W.data() + r * static_cast<std::size_t>(t.stride) + (I_lo - shift);
        k.add_table(run, w.rate, W, cells + (J - J0) * stride + (I_lo - I0), I_hi - I_lo + 1);
      }
      continue;
    }
    for (int J = J0; J <= J1; ++J) {
      const auto dy2 =
          static_cast<double>(squared_difference(job.yn[static_cast<std::size_t>(J - 1)], w.yw));
      // Nearest lane first: dx2 + dy2 rounds no lower for any other lane.
      if (!w.everywhere && w.min_dx2 + dy2 > run.S0) continue;
      // Farthest lane within reach: so is every lane. A NaN position's bound
      // comes out -inf, so its rows count as within: every node is a foot away.
      const bool within = w.max_dx2 + dy2 <= run.S0;
      k.add_direct(run, w.rate, xn, w.xw, dy2, cells + (J - J0) * stride, lanes, within);
    }
  }
  for (int J = J0; J <= J1; ++J) {
    const float* row = cells + (J - J0) * stride;
    for (int I = I0; I <= I1; ++I) DRAW.cell(I, J) = row[I - I0];
  }
}

// Thread 0 passes on, top down, the rows of every block that is done.
void pass_finished_rows(void* job_pointer) {
  Job& job = *static_cast<Job*>(job_pointer);
  const int ready = job.format != nullptr ? kFormatted : 0;
  while (job.blocks_passed < job.blocks &&
         job.units_left[static_cast<std::size_t>(job.blocks_passed)].load() == ready) {
    const auto [J0, J1] = block_rows(job, job.blocks_passed++);
    for (int J = J1; J >= J0; --J) (*job.sink)(J);
  }
}

// Phase one's items, and the caller's meanwhile, if any.
int items_before_units(const Job& job) {
  return job.items + (job.meanwhile != nullptr ? 1 : 0);
}

void item_done(Job& job) {
  if (++job.items_done == items_before_units(job)) job.items_done.notify_all();
}

void run_meanwhile(void* job_pointer) {
  Job& job = *static_cast<Job*>(job_pointer);
  try {
    (*job.meanwhile)();
  } catch (...) {
    // Items left unclaimed are never done: the waits for them end here.
    job.abandoned = true;
    job.items_done += items_before_units(job);
    job.items_done.notify_all();
    throw;
  }
  item_done(job);
}

// Index `index` of the job on thread `thread`: an item of phase one, or,
// once every item and the caller's meanwhile are done (by whichever thread),
// a unit of phase two, unless the run is being interrupted or the caller gave
// up the job.
void work(void* job_pointer, int thread, int index) {
  Job& job = *static_cast<Job*>(job_pointer);
  if (index < job.clear_items) {
    clear_band(job, index);
    item_done(job);
    return;
  }
  if (index < job.items) {
    prepare_item(job, index - job.clear_items);
    item_done(job);
    return;
  }
  const int needed = items_before_units(job);
  for (int done = job.items_done.load(); done < needed; done = job.items_done.load()) {
    job.items_done.wait(done);
  }
  if (job.abandoned.load() || textio::interrupt_pending()) return;
  const int unit = index - job.items;
  add_unit(job, unit,
           job.cell_store.data() + static_cast<std::size_t>(thread) * job.cells_per_thread);
  const int block = unit / job.segments;
  std::atomic<int>& left = job.units_left[static_cast<std::size_t>(block)];
  // Before this index counts as done, so that the caller, waiting for the
  // count, finds the rows formatted.
  if (--left == 0 && job.format != nullptr) {
    const auto [J0, J1] = block_rows(job, block);
    for (int J = J1; J >= J0; --J) (*job.format)(J);
    left.store(kFormatted);
  }
}

}  // namespace

void plan_clearing(Job& job) {
  job.clear_items = (job.NY + kClearRows - 1) / kClearRows;
  job.items += job.clear_items;
}

bool plan_units(Job& job, int threads) {
  // About a dozen units a thread, so that the last ones to finish are short,
  // of two rows at least, since every unit goes through every well; a row is
  // split in two when wells may take the direct path, whose cost goes with
  // the lanes, while a table well's goes more with its rows.
  bool all_tables = true;
  for (int k = 0; k < job.count; ++k)
    all_tables = all_tables && job.wells[static_cast<std::size_t>(k)].table >= 0;
  const int wanted = 12 * threads;
  job.segments = !all_tables && job.width >= 8 * kLanePad ? 2 : 1;
  job.segment_lanes = round_up((job.width + job.segments - 1) / job.segments, kLanePad);
  job.rows_per_unit = std::clamp(job.NY * job.segments / wanted, 2, 16);
  job.blocks = (job.NY + job.rows_per_unit - 1) / job.rows_per_unit;
  job.units = job.blocks * job.segments;
  job.cells_per_thread = static_cast<std::size_t>(job.rows_per_unit) *
                         static_cast<std::size_t>(job.segment_lanes + kLanePad);
  if (!job.units_left.allocate(static_cast<std::size_t>(job.blocks))) return false;
  for (int b = 0; b < job.blocks; ++b) job.units_left[static_cast<std::size_t>(b)] = job.segments;
  // Fewer threads when the cells of all cannot be had.
  for (job.threads = threads; job.threads >= 1; job.threads = job.threads / 2) {
    const std::size_t n = static_cast<std::size_t>(job.threads) * job.cells_per_thread;
    if (job.cell_store.allocate(n)) return true;
  }
  return false;
}

pool::Task task_of(Job& job) {
  pool::Task task;
  task.job = &job;
  task.count = job.items + job.units;
  task.helpers = job.threads - 1;
  task.work = work;
  if (job.meanwhile != nullptr) task.first = run_meanwhile;
  if (job.sink != nullptr) task.idle = pass_finished_rows;
  return task;
}

}  // namespace model::engine
