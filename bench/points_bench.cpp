// Point-well pairs per second of the observation points: 1,000 points at 100
// times against W1's 999 wells (10^8 pairs), on one thread and on all.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/points.h"
#include "workload.h"

namespace {

void run_points(benchmark::State& state) {
  const bench::Workload w = bench::make_workload(1);
  const model::Aquifer aquifer{w.T, w.S, w.TDAYS, w.DX, w.IDISP};
  auto wells = std::make_unique<model::WellTable>();
  const int count = static_cast<int>(w.X.size());
  for (std::size_t k = 0; k < w.X.size(); ++k) {
    wells->WX[k] = std::stof(w.X[k]);
    wells->WY[k] = std::stof(w.Y[k]);
    wells->WQ[k] = std::stof(w.Q[k]);
  }
  std::mt19937 engine(20240612);
  std::vector<model::ObservationPoint> points;
  for (int p = 0; p < 1000; ++p) {
    points.push_back({"", 1.0F + static_cast<float>(engine() % 300000) / 1000.0F,
                      1.0F + static_cast<float>(engine() % 300000) / 1000.0F});
  }
  std::vector<float> times;
  for (int k = 0; k < 100; ++k) {
    times.push_back(static_cast<float>(0.365 * std::pow(1000.0, k / 99.0)));
  }
  std::vector<float> out(points.size() * times.size());
  const std::string threads = std::to_string(state.range(0));
  if (state.range(0) > 0) ::setenv("DRAWDOWN_THREADS", threads.c_str(), 1);
  for (auto _ : state) {
    model::point_drawdowns(aquifer, *wells, count, points, times, out);
    benchmark::DoNotOptimize(out.data());
  }
  ::unsetenv("DRAWDOWN_THREADS");
  state.SetItemsProcessed(state.iterations() * static_cast<long>(points.size() * times.size()) *
                          count);
}

}  // namespace

// 0: one thread per processor.
BENCHMARK(run_points)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
