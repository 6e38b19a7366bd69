// The engine's interface: which instruction-set path and how many threads, a
// job set up for the run, and the job run on the pool.
#include "model/engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/arithmetic.h"
#include "model/engine_host.h"
#include "model/engine_job.h"
#include "model/engine_kernels.h"
#include "model/engine_pool.h"
#include "model/model.h"
#include "textio/textio.h"

namespace model {
namespace {

using engine::Kernels;
using engine::kLanePad;

// A lane set: its series and exact kernels, null where its file was built for
// another target. Every set the program knows, widest first, so that a new
// one is a row here and a case of runs_here().
struct Path {
  std::string_view name;
  const Kernels* series;
  const Kernels* exact;
};

std::vector<Path> known() {
  return {{"avx512", engine::avx512_kernels, engine::avx512_exact_kernels},
          {"avx2", engine::avx2_kernels, engine::avx2_exact_kernels},
          {"neon", engine::neon_kernels, engine::neon_exact_kernels},
          {"scalar", engine::scalar_kernels, engine::scalar_exact_kernels}};
}

std::vector<Path> runnable() {
  std::vector<Path> paths;
  for (const Path& p : known()) {
    if (p.series != nullptr && engine::runs_here(p.name)) paths.push_back(p);
  }
  return paths;
}

// The set DRAWDOWN_LANES names when this processor runs it, else the widest.
const Path& default_path() {
  static const Path chosen = [] {
    const std::vector<Path> paths = runnable();
    const std::string_view wanted = engine::lanes_from_environment();
    for (const Path& p : paths) {
      if (p.name == wanted) return p;
    }
    return paths.front();
  }();
  return chosen;
}

const Path* chosen_path = nullptr;
int chosen_threads = 0;
thread_local int threads_here = 0;

int threads_asked() {
  if (threads_here > 0) return threads_here;
  return chosen_threads > 0 ? chosen_threads : engine::threads_from_environment();
}

const Path& path() {
  if (chosen_path == nullptr) chosen_path = &default_path();
  return *chosen_path;
}

const Kernels& kernels() {
  return *path().series;
}

const Kernels& exact_kernels() {
  return *path().exact;
}

std::string joined(const std::vector<Path>& paths, const char* last) {
  std::string text;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) text += i + 1 == paths.size() ? last : ", ";
    text += paths[i].name;
  }
  return text;
}

// For n >= 0 and to > 0: 33 rounded to 16 gives 48 / 16 * 16 = 48, and 32 stays 32.
int round_up(int n, int to) {
  return (n + to - 1) / to * to;
}

int threads_for(std::int32_t NX, std::int32_t NY, int count) {
  int n = threads_asked();
  if (n == 0) {
    // A thread costs about as much to start as 100,000 pairs take.
    const long pairs = static_cast<long>(NX) * NY * count;
    n = static_cast<int>(std::min<long>(std::max(1L, pairs / 100000), engine::processors()));
  }
  return std::min(n, 4 * NY);
}

// Each distinct elapsed time at TDAYS of the sources that add then, as the
// index of its constants in job.runs, or -1 for a source that does not add;
// false when the memory cannot be had.
bool find_runs(engine::Job& job, const Aquifer& aquifer, std::span<const Source> sources,
               WellFunction function, engine::Buffer<int>& run_of) {
  const std::size_t n = sources.size();
  engine::Buffer<std::uint64_t> keyed;
  if (!run_of.allocate(n) || !keyed.allocate(n)) return false;
  std::size_t adding = 0;
  for (std::size_t i = 0; i < n; ++i) {
    run_of[i] = -1;
    if (!adds_at(sources[i], aquifer.TDAYS)) continue;
    const float t = elapsed_time(sources[i], aquifer.TDAYS);
    keyed[adding++] = std::uint64_t{std::bit_cast<std::uint32_t>(t)} << 32 | i;
  }
  // Usually every source starts at 0: one elapsed time, already in order.
  const auto first = keyed.data();
  if (!std::is_sorted(first, first + adding)) std::sort(first, first + adding);
  // Room for the distinct times only: constants made for every source would
  // touch pages that no run reads.
  std::size_t distinct = 0;
  for (std::size_t j = 0; j < adding; ++j) {
    if (j == 0 || keyed[j] >> 32 != keyed[j - 1] >> 32) ++distinct;
  }
  if (!job.runs.allocate(std::max<std::size_t>(distinct, 1))) return false;
  int runs = 0;
  for (std::size_t j = 0; j < adding; ++j) {
    const auto bits = static_cast<std::uint32_t>(keyed[j] >> 32);
    if (j == 0 || bits != static_cast<std::uint32_t>(keyed[j - 1] >> 32)) {
      Aquifer at = aquifer;
      at.TDAYS = std::bit_cast<float>(bits);
      job.runs[static_cast<std::size_t>(runs++)] = engine::make_constants(at, function);
    }
    run_of[keyed[j] & 0xFFFFFFFFU] = runs - 1;
  }
  return true;
}

// The job's own memory, and its wells: the sources that add and reach some
// node. False when the memory cannot be had.
bool set_up(engine::Job& job, const Aquifer& aquifer, std::span<const Source> sources,
            WellFunction function, std::int32_t NX, std::int32_t NY) {
  engine::Buffer<int> run_of;
  if (!find_runs(job, aquifer, sources, function, run_of)) return false;
  int count = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (run_of[i] >= 0 && job.runs[static_cast<std::size_t>(run_of[i])].R0 > 0.0F) ++count;
  }
  job.count = count;
  job.NX = NX;
  job.NY = NY;
  job.width = round_up(NX, kLanePad);
  const auto nx = static_cast<std::size_t>(NX);
  const auto wells = static_cast<std::size_t>(std::max(count, 1));
  if (!job.xn.allocate(nx) || !job.yn.allocate(static_cast<std::size_t>(NY)) ||
      !job.wells.allocate(wells) || !job.WX.allocate(wells) || !job.WY.allocate(wells) ||
      !job.lanes_xn.allocate(static_cast<std::size_t>(job.width))) {
    return false;
  }
  for (int I = 1; I <= NX; ++I)
    job.xn[static_cast<std::size_t>(I - 1)] = arith::node_position(I, aquifer.DX);
  for (int J = 1; J <= NY; ++J)
    job.yn[static_cast<std::size_t>(J - 1)] = arith::node_position(J, aquifer.DX);
  std::size_t k = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const int run = run_of[i];
    if (run < 0 || !(job.runs[static_cast<std::size_t>(run)].R0 > 0.0F)) continue;
    const Source& s = sources[i];
    engine::Well& w = job.wells[k];
    w = engine::Well{};
    w.run = run;
    w.rate = engine::make_rate(job.runs[static_cast<std::size_t>(run)], s.rate);
    job.WX[k] = s.x;
    job.WY[k] = s.y;
    w.xw = arith::well_position(aquifer.DX, s.x);
    w.yw = arith::well_position(aquifer.DX, s.y);
    w.everywhere = std::isnan(w.xw) || std::isnan(w.yw);
    ++k;
  }
  std::fill_n(job.lanes_xn.data(), job.width, job.xn[nx - 1]);
  std::copy_n(job.xn.data(), NX, job.lanes_xn.data());
  return true;
}

}  // namespace

bool superpose_applies(const Aquifer& aquifer, std::int32_t NX, std::int32_t NY) {
  if (NX <= 0 || NY <= 0) return true;  // no node is computed
  if (NX > DrawdownGrid::kSize || NY > DrawdownGrid::kSize) return false;
  return well_argument(aquifer.T, aquifer.S, aquifer.TDAYS, 1.0F, aquifer.units) > 0.0F;
}

bool superpose_applies(const Aquifer& aquifer, std::span<const Source> sources, std::int32_t NX,
                       std::int32_t NY) {
  if (NX <= 0 || NY <= 0) return true;
  if (NX > DrawdownGrid::kSize || NY > DrawdownGrid::kSize) return false;
  // Each elapsed time once in a row is enough: most share the first's.
  float last = 0.0F;
  bool any = false;
  for (const Source& s : sources) {
    if (!adds_at(s, aquifer.TDAYS)) continue;
    const float t = elapsed_time(s, aquifer.TDAYS);
    if (any && std::bit_cast<std::uint32_t>(t) == std::bit_cast<std::uint32_t>(last)) continue;
    if (!(well_argument(aquifer.T, aquifer.S, t, 1.0F, aquifer.units) > 0.0F)) return false;
    last = t;
    any = true;
  }
  return true;
}

const engine::Kernels& engine_kernels() {
  return kernels();
}

const engine::Kernels& engine_kernels(WellFunction function) {
  return function == WellFunction::exact ? exact_kernels() : kernels();
}

// As threads_for() has it, without the grid's bound by rows.
int engine_threads(double pairs) {
  int n = threads_asked();
  if (n == 0) {
    const double useful = std::max(1.0, pairs / 100000.0);
    n = static_cast<int>(std::min(useful, static_cast<double>(engine::processors())));
  }
  return n;
}

void engine_prepare(std::int32_t NX, std::int32_t NY, std::int32_t count) {
  if (count <= 0 || NX <= 0 || NY <= 0 || NX > DrawdownGrid::kSize || NY > DrawdownGrid::kSize) {
    return;
  }
  // One fewer than the threads, because the calling thread works too.
  pool::warm(threads_for(NX, NY, count) - 1);
}

void engine_release() {
  pool::retire();
}

void engine_superpose(const Aquifer& aquifer, std::span<const Source> sources,
                      WellFunction function, std::int32_t NX, std::int32_t NY, DrawdownGrid& DRAW,
                      const RowSink& finished_row, const RowSink& format_row,
                      const std::function<void()>& meanwhile, bool clear) {
  // Without a job, meanwhile comes first all the same.
  const auto before = [&] {
    if (meanwhile) meanwhile();
  };
  if (!superpose_applies(aquifer, sources, NX, NY)) return before();
  const auto pass_all_rows = [&] {
    if (clear) clear_block(NX, NY, DRAW);
    before();
    for (std::int32_t J = NY; J >= 1 && finished_row; --J) finished_row(J);
  };
  if (sources.empty() || NX <= 0 || NY <= 0) return pass_all_rows();
  engine::Job job;
  job.aquifer = &aquifer;
  job.kernels = &engine_kernels(function);
  const auto out_of_memory = [&] {
    before();
    textio::fail_memory();
  };
  if (!set_up(job, aquifer, sources, function, NX, NY)) out_of_memory();
  // Every u is at least u0, or no source has started: every W is 0.
  if (job.count == 0) return pass_all_rows();
  const int threads = threads_for(NX, NY, job.count);
  pool::warm(threads - 1);  // they start while the tables are planned
  job.DRAW = &DRAW;
  engine::plan_tables(job);
  if (clear) engine::plan_clearing(job);
  if (!engine::plan_units(job, threads)) out_of_memory();
  if (finished_row) job.sink = &finished_row;
  // Alone, the calling thread would make the rows either way.
  if (finished_row && format_row && job.threads > 1) job.format = &format_row;
  if (meanwhile) job.meanwhile = &meanwhile;
  pool::run(engine::task_of(job));
}

void engine_superpose(const Aquifer& aquifer, const float* WX, const float* WY, const float* WQ,
                      int count, std::int32_t NX, std::int32_t NY, DrawdownGrid& DRAW,
                      const RowSink& finished_row, const RowSink& format_row,
                      const std::function<void()>& meanwhile, bool clear) {
  std::vector<Source> sources(static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t k = 0; k < sources.size(); ++k) {
    sources[k] = {WX[k], WY[k], WQ[k], 0.0F, static_cast<std::int32_t>(k) + 1};
  }
  engine_superpose(aquifer, sources, WellFunction::series, NX, NY, DRAW, finished_row, format_row,
                   meanwhile, clear);
}

std::vector<std::string_view> engine_paths() {
  std::vector<std::string_view> names;
  for (const Path& p : runnable()) names.push_back(p.name);
  return names;
}

std::string engine_lanes_refusal() {
  const std::string_view wanted = engine::lanes_from_environment();
  if (wanted.empty()) return {};
  const std::vector<Path> here = runnable();
  for (const Path& p : here) {
    if (p.name == wanted) return {};
  }
  const std::string head = "DRAWDOWN_LANES=" + std::string(wanted) + ": ";
  const std::vector<Path> all = known();
  const bool named =
      std::any_of(all.begin(), all.end(), [&](const Path& p) { return p.name == wanted; });
  if (!named) {
    return head + "no such lane set (" + joined(all, " or ") + "); this processor has " +
           joined(here, " and ");
  }
  return head + "this processor has no " + std::string(wanted) + " lanes; it has " +
         joined(here, " and ");
}

void engine_threads_here(int threads) {
  threads_here = std::max(threads, 0);
}

bool engine_use(std::string_view name, int threads) {
  if (threads < 0) return false;
  static const std::vector<Path> paths = runnable();
  const Path* found = name.empty() ? &default_path() : nullptr;
  for (const Path& p : paths) {
    if (p.name == name) found = &p;
  }
  if (found == nullptr) return false;
  chosen_path = found;
  chosen_threads = threads;
  return true;
}

}  // namespace model
