// Node-source (and point-source) pairs per second of schedules and of the
// exact well function, each beside the full-size run it is measured against:
// W1's 999 wells from time 0 with the series; W1's first 100 wells with ten
// steps each (1,000 sources: they come on at different times, change rate and
// stop); and both with the exact well function.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host.h"
#include "model/engine.h"
#include "model/points.h"
#include "workload.h"

namespace {

struct Sources {
  model::Aquifer aquifer{};
  std::vector<model::Source> list;
};

// W1's 999 wells as they are, or its first 100 with ten steps of rate each:
// a start every 30 days from 0, the rate going up and down, the last step a
// stop; 1,000 sources.
Sources sources_of(bool scheduled) {
  const bench::Workload w = bench::make_workload(1, 999);
  Sources out;
  out.aquifer = {w.T, w.S, w.TDAYS, w.DX, w.IDISP};
  model::WellTable table;
  std::vector<model::ScheduledWell> wells;
  for (std::size_t k = 0; k < w.X.size(); ++k) {
    table.WX[k] = std::stof(w.X[k]);
    table.WY[k] = std::stof(w.Y[k]);
    table.WQ[k] = std::stof(w.Q[k]);
    if (k >= 100) continue;
    model::ScheduledWell& well = wells.emplace_back();
    well.x = table.WX[k];
    well.y = table.WY[k];
    for (int step = 0; step < 10; ++step) {
      const float rate = step == 9 ? 0.0F : table.WQ[k] * static_cast<float>(1 + step % 3);
      well.steps.push_back({30.0F * static_cast<float>(step), rate});
    }
  }
  out.list = scheduled ? model::sources_of(table, 0, wells) : model::sources_of(table, 999, {});
  return out;
}

void run_grid(benchmark::State& state, bool scheduled, model::WellFunction f, std::string path,
              int threads) {
  const Sources s = sources_of(scheduled);
  auto grid = std::make_unique<model::DrawdownGrid>();
  if (!model::engine_use(path, threads)) {
    state.SkipWithError("path not runnable here");
    return;
  }
  for (auto _ : state) {
    grid->cells.fill(0.0F);
    model::engine_superpose(s.aquifer, s.list, f, 300, 300, *grid);
    benchmark::DoNotOptimize(grid->cells.data());
  }
  model::engine_use("", 0);
  state.SetItemsProcessed(state.iterations() * 300 * 300 * static_cast<long>(s.list.size()));
}

// W1's 999 wells with one no-flow boundary just east of the grid, or a strip
// between it and a constant-head line just west of it, carried `depths` deep.
void run_bounded(benchmark::State& state, int lines, int depths, std::string path, int threads) {
  const Sources s = sources_of(false);
  model::Boundaries b;
  b.lines.push_back({model::BoundaryKind::no_flow, 301.5, 0.0, 301.5, 1.0});
  if (lines == 2) b.lines.push_back({model::BoundaryKind::constant_head, 0.0, 1.0, 0.0, 0.0});
  b.parallel = lines == 2;
  b.depths = depths;
  const std::vector<model::Source> all = lines == 0 ? s.list : model::with_images(s.list, b);
  auto grid = std::make_unique<model::DrawdownGrid>();
  if (!model::engine_use(path, threads)) {
    state.SkipWithError("path not runnable here");
    return;
  }
  for (auto _ : state) {
    grid->cells.fill(0.0F);
    model::engine_superpose(s.aquifer, all, model::WellFunction::series, 300, 300, *grid);
    benchmark::DoNotOptimize(grid->cells.data());
  }
  model::engine_use("", 0);
  state.SetItemsProcessed(state.iterations() * 300 * 300 * static_cast<long>(all.size()));
}

// 1,000 points spread over the grid at ten times up to W1's 365 days.
void run_points(benchmark::State& state, bool scheduled, model::WellFunction f, std::string path,
                int threads) {
  const Sources s = sources_of(scheduled);
  std::vector<model::ObservationPoint> points(1000);
  for (std::size_t p = 0; p < points.size(); ++p) {
    points[p].x = 1.0F + static_cast<float>(p * 7919 % 29900) / 100.0F;
    points[p].y = 1.0F + static_cast<float>(p * 104729 % 29900) / 100.0F;
  }
  std::vector<float> times;
  for (int k = 1; k <= 10; ++k) times.push_back(36.5F * static_cast<float>(k));
  std::vector<float> out(points.size() * times.size());
  if (!model::engine_use(path, threads)) {
    state.SkipWithError("path not runnable here");
    return;
  }
  for (auto _ : state) {
    model::point_drawdowns(s.aquifer, s.list, f, points, times, out);
    benchmark::DoNotOptimize(out.data());
  }
  model::engine_use("", 0);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(out.size() * s.list.size()));
}

}  // namespace

int main(int argc, char** argv) {
  using model::WellFunction;
  // One thread on every path this processor runs, then every thread on the
  // widest.
  std::vector<std::pair<std::string, int>> runs;
  for (const std::string_view path : model::engine_paths()) runs.emplace_back(path, 1);
  runs.emplace_back(std::string(model::engine_paths().front()), 0);
  for (const auto& [path, threads] : runs) {
    const std::string n = "/" + path + (threads == 1 ? "/1 thread" : "/all threads");
    for (const bool scheduled : {false, true}) {
      for (const WellFunction f : {WellFunction::series, WellFunction::exact}) {
        const std::string what = std::string(scheduled ? "1000 scheduled sources" : "999 wells") +
                                 (f == WellFunction::exact ? ", exact" : ", series");
        benchmark::RegisterBenchmark(("grid " + what + n).c_str(), run_grid, scheduled, f, path,
                                     threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("points " + what + n).c_str(), run_points, scheduled, f, path,
                                     threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  // Each bounded run beside the same run without a boundary, on every path.
  for (const auto& [path, threads] : runs) {
    const std::string n = "/" + path + (threads == 1 ? "/1 thread" : "/all threads");
    benchmark::RegisterBenchmark(("grid 999 wells, no boundary" + n).c_str(), run_bounded, 0, 0,
                                 path, threads)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("grid 999 wells, one boundary" + n).c_str(), run_bounded, 1, 0,
                                 path, threads)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const int depths : {1, 2, 4, 8}) {
      benchmark::RegisterBenchmark(
          ("grid 999 wells, strip " + std::to_string(depths) + " deep" + n).c_str(), run_bounded, 2,
          depths, path, threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  bench::name_host();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
