// Observation points: blocks of points as the fast engine's lanes, several
// times at once, shared among its pool's threads, at every time where no pair
// can meet a math failure; DIST and DRAWDN themselves, point after point, at
// the others and when DRAWDOWN_ENGINE=plain. Either way each point's sum takes
// the wells in table order, as a grid cell's does.
#include "model/points.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "model/arithmetic.h"
#include "model/engine.h"
#include "model/engine_kernels.h"
#include "model/engine_pool.h"
#include "textio/textio.h"

namespace model {
namespace {

using arith::well_position;

// No point can meet a math failure at this time: u at one foot, the nearest
// a source ever is, is positive and no NaN for the elapsed time of every
// source that adds, and u only grows with the distance.
bool time_is_safe(const Aquifer& a, std::span<const Source> sources, float t) {
  float last = 0.0F;
  bool any = false;
  for (const Source& s : sources) {
    if (!adds_at(s, t)) continue;
    const float elapsed = elapsed_time(s, t);
    if (any && std::bit_cast<std::uint32_t>(elapsed) == std::bit_cast<std::uint32_t>(last))
      continue;
    if (!(well_argument(a.T, a.S, elapsed, 1.0F, a.units) > 0.0F)) return false;
    last = elapsed;
    any = true;
  }
  return true;
}

struct Request {
  const Aquifer& aquifer;
  std::span<const Source> sources;
  WellFunction function;
  std::span<const ObservationPoint> points;
  std::span<const float> times;
  std::span<float> out;
};

// ---- The definition ----------------------------------------------------------

// DIST's distances of one point to every source, then DRAWDN for each source
// in a cell of a scratch grid, at the times listed (indices into the
// request's).
struct Plain {
  std::vector<float> R;
  std::unique_ptr<DrawdownGrid> sum = std::make_unique<DrawdownGrid>();
};

void plain_point(const Request& request, std::size_t p, std::span<const std::size_t> which,
                 Plain& scratch) {
  const Aquifer& a = request.aquifer;
  const float xp = well_position(a.DX, request.points[p].x);
  const float yp = well_position(a.DX, request.points[p].y);
  const std::span<const Source> sources = request.sources;
  scratch.R.resize(sources.size());
  for (std::size_t k = 0; k < sources.size(); ++k) {
    scratch.R[k] = arith::distance(xp, yp, well_position(a.DX, sources[k].x),
                                   well_position(a.DX, sources[k].y));
  }
  float& cell = scratch.sum->cell(1, 1);
  for (const std::size_t t : which) {
    cell = 0.0F;
    const float time = request.times[t];
    for (std::size_t k = 0; k < sources.size(); ++k) {
      if (!adds_at(sources[k], time)) continue;
      // The table never shows one tenth, whatever the run's display mode.
      DRAWDN(a.T, a.S, elapsed_time(sources[k], time), sources[k].rate, 1, 1, scratch.R[k], 1,
             *scratch.sum, request.function, a.units);
    }
    request.out[p * request.times.size() + t] = cell;
  }
}

// In the order point, time, source on this thread, so that the first failure
// in that order ends the run.
void plain_points(const Request& request, std::span<const std::size_t> which) {
  Plain scratch;
  for (std::size_t p = 0; p < request.points.size(); ++p) {
    plain_point(request, p, which, scratch);
    textio::poll_interrupt();
  }
}

// ---- On the engine -----------------------------------------------------------

// Points per block: a multiple of the kernels' lanes. A kernel call takes a
// block at up to kTimes times; with few times, blocks are longer, so that its
// phases still have enough lanes in flight (kBlockLanes).
constexpr int kBlock = 64, kMaxBlock = 256, kBlockLanes = 256;
static_assert(kBlock % engine::kLanePad == 0 && kMaxBlock % kBlock == 0);

// Points near one another, so that a well often reaches none of a block's
// vectors, or none of the block.
struct alignas(64) Block {
  float x[kMaxBlock], y[kMaxBlock];  // feet; the padding repeats the last point
  std::uint32_t point[kMaxBlock];
  int n = 0;
  bool finite = true;  // every position finite, so the bounds hold
  float x_lo = 0.0F, x_hi = 0.0F, y_lo = 0.0F, y_hi = 0.0F;
};

struct Well {
  float x = 0.0F, y = 0.0F;  // feet
  engine::Rate rate;
  std::size_t group = 0;  // the sources of its start share their constants
  bool finite = false;
};

// Times per unit of work: a point's distance to a well serves them all.
constexpr int kTimes = 8;

struct Job {
  const engine::Kernels* kernels = nullptr;
  int block = kBlock;  // points per block
  std::vector<Block> blocks;
  std::vector<Well> wells;
  // The times at which a source reaches anything, longest reach first, in
  // batches of kTimes: the constants of each start's elapsed time at the
  // times of the current pool run (start group g's at slot i in runs[g *
  // slots + i], slot 0 the time first_slot), their places in the request's
  // list, and the farthest reach of each batch.
  std::vector<engine::Constants> runs;
  std::size_t slots = 0, first_slot = 0;
  std::vector<std::size_t> columns;
  std::vector<double> batch_S0;
  std::size_t first_batch = 0;  // of the current pool run
  std::size_t stride = 0;       // times per point in out
  float* out = nullptr;
};

// single(a - b)^2, each step the correctly rounded float result of the plain
// routines' double arithmetic.
float squared_difference(float a, float b) {
  const float d = a - b;
  return d * d;
}

// Interleaves the low 16 bits of x and y: a Z-order key.
std::uint32_t interleave(std::uint32_t x, std::uint32_t y) {
  const auto spread = [](std::uint32_t v) {
    v &= 0xFFFFU;
    v = (v | v << 8U) & 0x00FF00FFU;
    v = (v | v << 4U) & 0x0F0F0F0FU;
    v = (v | v << 2U) & 0x33333333U;
    return (v | v << 1U) & 0x55555555U;
  };
  return spread(x) | spread(y) << 1U;
}

std::vector<Block> blocks_of(std::span<const ObservationPoint> points, std::int32_t DX, int size) {
  const std::size_t n = points.size();
  std::vector<float> x(n), y(n);
  float x_lo = 0.0F, x_hi = 0.0F, y_lo = 0.0F, y_hi = 0.0F;
  bool any = false;
  for (std::size_t p = 0; p < n; ++p) {
    x[p] = well_position(DX, points[p].x);
    y[p] = well_position(DX, points[p].y);
    if (!std::isfinite(x[p]) || !std::isfinite(y[p])) continue;
    x_lo = any ? std::min(x_lo, x[p]) : x[p];
    x_hi = any ? std::max(x_hi, x[p]) : x[p];
    y_lo = any ? std::min(y_lo, y[p]) : y[p];
    y_hi = any ? std::max(y_hi, y[p]) : y[p];
    any = true;
  }
  // Points in Z-order over their bounds, those off every bound last.
  const auto cell = [](float v, float lo, float hi) {
    const double span = static_cast<double>(hi) - static_cast<double>(lo);
    const double at = span > 0.0 ? (static_cast<double>(v) - static_cast<double>(lo)) / span : 0.0;
    return static_cast<std::uint32_t>(at * 65535.0);
  };
  std::vector<std::uint64_t> keyed(n);
  for (std::size_t p = 0; p < n; ++p) {
    const bool finite = std::isfinite(x[p]) && std::isfinite(y[p]);
    const std::uint64_t key =
        finite ? interleave(cell(x[p], x_lo, x_hi), cell(y[p], y_lo, y_hi)) : 0x100000000U;
    keyed[p] = key << 32U | p;
  }
  std::sort(keyed.begin(), keyed.end());
  const auto per = static_cast<std::size_t>(size);
  std::vector<Block> blocks((n + per - 1) / per);
  for (std::size_t i = 0; i < n; ++i) {
    Block& b = blocks[i / per];
    const auto p = static_cast<std::uint32_t>(keyed[i] & 0xFFFFFFFFU);
    const int lane = b.n++;
    b.x[lane] = x[p];
    b.y[lane] = y[p];
    b.point[lane] = p;
    if (!std::isfinite(x[p]) || !std::isfinite(y[p])) b.finite = false;
    b.x_lo = lane == 0 ? x[p] : std::min(b.x_lo, x[p]);
    b.x_hi = lane == 0 ? x[p] : std::max(b.x_hi, x[p]);
    b.y_lo = lane == 0 ? y[p] : std::min(b.y_lo, y[p]);
    b.y_hi = lane == 0 ? y[p] : std::max(b.y_hi, y[p]);
  }
  for (Block& b : blocks) {
    std::fill(b.x + b.n, b.x + size, b.x[b.n - 1]);
    std::fill(b.y + b.n, b.y + size, b.y[b.n - 1]);
  }
  return blocks;
}

// The smallest single(v - w)^2 over v in [lo, hi]: single(v - w) never falls
// as v grows, and its square falls and then rises.
double nearest_square(float lo, float hi, float w) {
  if (w < lo) return static_cast<double>(squared_difference(lo, w));
  if (w > hi) return static_cast<double>(squared_difference(hi, w));
  return 0.0;
}

// No point of the block lies within reach S0 of the well: every W there is
// 0, and leaving the sums alone equals adding +0.0 to them, since none is -0.0.
bool out_of_reach(const Block& b, const Well& w, double S0) {
  return b.finite && w.finite &&
         nearest_square(b.x_lo, b.x_hi, w.x) + nearest_square(b.y_lo, b.y_hi, w.y) > S0;
}

// Unit `index` of the pool run: one block at one batch of times, every well
// in turn.
void add_block(void* job_pointer, int /*thread*/, int index) {
  const Job& job = *static_cast<const Job*>(job_pointer);
  if (textio::interrupt_pending()) return;
  const auto unit = static_cast<std::size_t>(index);
  const std::size_t batch = job.first_batch + unit / job.blocks.size();
  const Block& b = job.blocks[unit % job.blocks.size()];
  const std::size_t first = batch * kTimes;
  const std::size_t slot = first - job.first_slot;
  const int times = static_cast<int>(std::min<std::size_t>(kTimes, job.slots - slot));
  const int size = job.block;
  alignas(64) float sums[kTimes * kMaxBlock] = {};
  for (const Well& w : job.wells) {
    if (out_of_reach(b, w, job.batch_S0[batch])) continue;
    const engine::Constants* runs = job.runs.data() + w.group * job.slots + slot;
    job.kernels->add_points(runs, times, w.rate, b.x, b.y, w.x, w.y, sums, size);
  }
  for (int t = 0; t < times; ++t) {
    const std::size_t column = job.columns[first + static_cast<std::size_t>(t)];
    for (int i = 0; i < b.n; ++i) {
      job.out[static_cast<std::size_t>(b.point[i]) * job.stride + column] = sums[t * size + i];
    }
  }
}

// Units per pool run, well within what a pool job counts.
constexpr std::size_t kMaxUnits = std::size_t{1} << 20;

// The starts of the sources, each once and ascending: group 0 is every source
// that starts at 0, whose elapsed time is the time itself.
std::vector<float> start_groups(std::span<const Source> sources, std::vector<std::size_t>& group) {
  std::vector<std::uint64_t> keyed;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    if (sources[k].start != 0.0F) {
      keyed.push_back(std::uint64_t{std::bit_cast<std::uint32_t>(sources[k].start)} << 32 | k);
    }
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<float> starts{0.0F};
  group.assign(sources.size(), 0);
  for (std::size_t j = 0; j < keyed.size(); ++j) {
    const auto bits = static_cast<std::uint32_t>(keyed[j] >> 32);
    if (j == 0 || bits != static_cast<std::uint32_t>(keyed[j - 1] >> 32)) {
      starts.push_back(std::bit_cast<float>(bits));
    }
    group[keyed[j] & 0xFFFFFFFFU] = starts.size() - 1;
  }
  return starts;
}

// The constants of each start's elapsed time at time t, by group, in `runs`;
// those of a start that has not come reach nothing. Returns the farthest
// reach among them, R0 and S0.
struct Reach {
  float R0 = 0.0F;
  double S0 = 0.0;
};
Reach constants_at(const Request& request, Aquifer a, std::span<const float> starts, float t,
                   engine::Constants* runs) {
  a.TDAYS = t;
  const engine::Constants base = engine::make_constants(a, request.function);
  const engine::Constants none = engine::nothing_reached(base);
  Reach reach;
  for (std::size_t g = 0; g < starts.size(); ++g) {
    Source s;
    s.start = starts[g];
    engine::Constants run = none;
    if (adds_at(s, t)) {
      a.TDAYS = elapsed_time(s, t);
      run = starts[g] == 0.0F ? base : engine::make_constants(a, request.function);
      if (!(run.R0 > 0.0F)) run = none;
    }
    if (run.R0 > reach.R0) reach.R0 = run.R0;
    if (run.R0 > 0.0F) reach.S0 = std::max(reach.S0, run.S0);
    if (runs != nullptr) runs[g] = run;
  }
  return reach;
}

// The constants of every start group at most this many at once: a schedule
// of many starts at many times makes them batch by batch.
constexpr std::size_t kMaxConstants = std::size_t{1} << 18;

void on_the_engine(const Request& request, std::span<const std::size_t> which) {
  // The points' drawdown is the actual one, whatever the run's display mode.
  Aquifer a = request.aquifer;
  a.IDISP = 1;
  std::vector<std::size_t> group_of;
  const std::vector<float> starts = start_groups(request.sources, group_of);
  const std::size_t groups = starts.size();
  struct Time {
    Reach reach;
    std::size_t column = 0;
  };
  std::vector<Time> reaching;
  for (const std::size_t t : which) {
    const Reach reach = constants_at(request, a, starts, request.times[t], nullptr);
    if (reach.R0 > 0.0F) {
      reaching.push_back({reach, t});
      continue;
    }
    // Every u is at least u0, or nothing has started: every sum is +0.0.
    for (std::size_t p = 0; p < request.points.size(); ++p) {
      request.out[p * request.times.size() + t] = 0.0F;
    }
  }
  if (reaching.empty()) return;
  // Similar reaches share a batch; the long ones, with the most pairs in
  // reach, go first, so that the last units to finish are short.
  std::stable_sort(reaching.begin(), reaching.end(),
                   [](const Time& x, const Time& y) { return x.reach.R0 > y.reach.R0; });
  Job job;
  job.kernels = &engine_kernels(request.function);
  const int times_per_call = static_cast<int>(std::min<std::size_t>(kTimes, reaching.size()));
  job.block = std::clamp(kBlockLanes / times_per_call / kBlock * kBlock, kBlock, kMaxBlock);
  job.blocks = blocks_of(request.points, a.DX, job.block);
  job.stride = request.times.size();
  job.out = request.out.data();
  for (std::size_t i = 0; i < reaching.size(); ++i) {
    job.columns.push_back(reaching[i].column);
    if (i % kTimes == 0) job.batch_S0.push_back(0.0);
    job.batch_S0.back() = std::max(job.batch_S0.back(), reaching[i].reach.S0);
  }
  // The rate depends on the divisor alone, the same at every time.
  a.TDAYS = request.times[reaching.front().column];
  const engine::Constants divisor = engine::make_constants(a, request.function);
  job.wells.resize(request.sources.size());
  for (std::size_t k = 0; k < job.wells.size(); ++k) {
    Well& w = job.wells[k];
    const Source& s = request.sources[k];
    w.x = well_position(a.DX, s.x);
    w.y = well_position(a.DX, s.y);
    w.finite = std::isfinite(w.x) && std::isfinite(w.y);
    w.group = group_of[k];
    w.rate = engine::make_rate(divisor, s.rate);
  }
  const std::size_t batches = job.batch_S0.size();
  const std::size_t per_run = std::clamp<std::size_t>(
      std::min(kMaxUnits / job.blocks.size(), kMaxConstants / (groups * kTimes)), 1, batches);
  const auto count = static_cast<double>(request.sources.size());
  for (job.first_batch = 0; job.first_batch < batches; job.first_batch += per_run) {
    const std::size_t run_batches = std::min(per_run, batches - job.first_batch);
    // This run's times, start group by start group.
    const std::size_t first = job.first_batch * kTimes;
    job.first_slot = first;
    job.slots = std::min(run_batches * kTimes, reaching.size() - first);
    job.runs.assign(groups * job.slots, engine::Constants{});
    std::vector<engine::Constants> at(groups);
    for (std::size_t i = 0; i < job.slots; ++i) {
      constants_at(request, a, starts, request.times[reaching[first + i].column], at.data());
      for (std::size_t g = 0; g < groups; ++g) job.runs[g * job.slots + i] = at[g];
    }
    const std::size_t units = run_batches * job.blocks.size();
    const double pairs = static_cast<double>(units) * job.block * kTimes * count;
    pool::Task task;
    task.job = &job;
    task.count = static_cast<int>(units);
    const auto threads = static_cast<std::size_t>(engine_threads(pairs));
    task.helpers = static_cast<int>(std::min(threads, units)) - 1;
    task.work = add_block;
    pool::run(task);
    textio::poll_interrupt();
  }
}

}  // namespace

void point_drawdowns(const Aquifer& aquifer, std::span<const Source> sources, WellFunction function,
                     std::span<const ObservationPoint> points, std::span<const float> times,
                     std::span<float> out) {
  textio::ActiveRoutine guard("POINTS", "points.cpp", __LINE__);
  const Request request{aquifer, sources, function, points, times, out};
  if (points.empty() || times.empty()) return;
  std::vector<std::size_t> fast, plain;
  const bool engine = engine_wanted();
  for (std::size_t t = 0; t < times.size(); ++t) {
    (engine && time_is_safe(aquifer, sources, times[t]) ? fast : plain).push_back(t);
  }
  try {
    // The only times that can fail come first: a run that ends does not wait
    // for the others.
    if (!plain.empty()) plain_points(request, plain);
    if (!fast.empty()) on_the_engine(request, fast);
  } catch (const std::bad_alloc&) {
    textio::fail_memory();
  }
}

void point_drawdowns(const Aquifer& aquifer, const WellTable& wells, int count,
                     std::span<const ObservationPoint> points, std::span<const float> times,
                     std::span<float> out) {
  const std::vector<Source> sources = sources_of(wells, count, {});
  point_drawdowns(aquifer, sources, WellFunction::series, points, times, out);
}

}  // namespace model
