// Point-well pairs per second of the observation points (1,000 points at 100
// times against W1's 999 wells: 10^8 pairs) beside node-well pairs per second
// of W1's grid (9 * 10^7), on the default lane set (DRAWDOWN_LANES or the
// widest), on one thread and on one per processor. A pair's cost grows with
// u, so the grid is also timed at every eleventh of the points' times (ten
// grids), the same mix of pairs, and 100,000 points at W1's own time (10^8
// pairs) beside the grid's. Then the CSV table of the 1,000 points'
// drawdowns, 100,000 rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host.h"
#include "model/engine.h"
#include "model/points.h"
#include "model/run.h"
#include "report/report.h"
#include "workload.h"

namespace {

struct W1 {
  model::Aquifer aquifer{};
  std::unique_ptr<model::WellTable> wells = std::make_unique<model::WellTable>();
  int count = 0;
};

W1 w1() {
  const bench::Workload w = bench::make_workload(1);
  W1 out;
  out.aquifer = {w.T, w.S, w.TDAYS, w.DX, w.IDISP};
  out.count = static_cast<int>(w.X.size());
  for (std::size_t k = 0; k < w.X.size(); ++k) {
    out.wells->WX[k] = std::stof(w.X[k]);
    out.wells->WY[k] = std::stof(w.Y[k]);
    out.wells->WQ[k] = std::stof(w.Q[k]);
  }
  return out;
}

// --times 0.365:365:100, as the program spaces them.
std::vector<float> times() {
  const double a = std::log(static_cast<double>(0.365F));
  const double b = std::log(365.0);
  std::vector<float> t{0.365F};
  for (int k = 1; k < 99; ++k) t.push_back(static_cast<float>(std::exp(a + (b - a) * k / 99)));
  t.push_back(365.0F);
  return t;
}

// As bench/make_points places and names them, on a grid with its lower-left
// corner at the origin.
std::vector<model::ObservationPoint> make_points(int count = 1000) {
  std::mt19937 engine(20240612);
  std::vector<model::ObservationPoint> points;
  for (int p = 1; p <= count; ++p) {
    const auto x = 1000 + engine() % 300000, y = 1000 + engine() % 300000;
    const float px = static_cast<float>(x) / 1000.0F, py = static_cast<float>(y) / 1000.0F;
    std::string name = std::to_string(p);
    if (name.size() < 5) name.insert(0, 5 - name.size(), '0');
    points.push_back({"P" + name, px, py, (px - 0.5F) * 100.0F, (py - 0.5F) * 100.0F});
  }
  return points;
}

// `count` points at the given times (W1's TDAYS when none).
void run_points(benchmark::State& state, int threads, int count, std::vector<float> t) {
  const W1 w = w1();
  if (t.empty()) t.push_back(w.aquifer.TDAYS);
  const std::vector<model::ObservationPoint> points = make_points(count);
  std::vector<float> out(points.size() * t.size());
  model::engine_use("", threads);
  for (auto _ : state) {
    model::point_drawdowns(w.aquifer, *w.wells, w.count, points, t, out);
    benchmark::DoNotOptimize(out.data());
  }
  model::engine_use("", 0);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(points.size() * t.size()) *
                          w.count);
}

void run_table(benchmark::State& state, int threads, bool in_rounds) {
  const W1 w = w1();
  auto run = std::make_unique<model::Run>();
  run->points = make_points();
  run->times = times();
  run->point_drawdowns.resize(run->points.size() * run->times.size());
  model::point_drawdowns(w.aquifer, *w.wells, w.count, run->points, run->times,
                         run->point_drawdowns);
  model::engine_use("", threads);
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (in_rounds) {
      // As the file is written: each round handed on, the room used again.
      bytes = 0;
      report::points_table_in_rounds(*run, [&bytes](std::string_view round) {
        bytes += round.size();
        benchmark::DoNotOptimize(round.data());
      });
    } else {
      const std::string table = report::points_table(*run);
      bytes = table.size();
      benchmark::DoNotOptimize(table.data());
    }
  }
  model::engine_use("", 0);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(run->point_drawdowns.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<long>(bytes));
}

// The grid at W1's TDAYS, or at each of the given times in turn.
void run_grid(benchmark::State& state, int threads, std::vector<float> at) {
  W1 w = w1();
  if (at.empty()) at.push_back(w.aquifer.TDAYS);
  auto grid = std::make_unique<model::DrawdownGrid>();
  model::engine_use("", threads);
  for (auto _ : state) {
    for (const float t : at) {
      w.aquifer.TDAYS = t;
      grid->cells.fill(0.0F);
      model::engine_superpose(w.aquifer, w.wells->WX.data(), w.wells->WY.data(), w.wells->WQ.data(),
                              w.count, 300, 300, *grid);
      benchmark::DoNotOptimize(grid->cells.data());
    }
  }
  model::engine_use("", 0);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(at.size()) * 300 * 300 * w.count);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<float> sample;
  const std::vector<float> t = times();
  for (std::size_t k = 0; k < t.size(); k += 11) sample.push_back(t[k]);
  // 0: one thread per processor.
  for (const int threads : {1, 0}) {
    const std::string n = threads == 1 ? "/1 thread" : "/all threads";
    for (auto* b : {benchmark::RegisterBenchmark(("points, 100 times" + n).c_str(), run_points,
                                                 threads, 1000, t),
                    benchmark::RegisterBenchmark(("100000 points at W1's time" + n).c_str(),
                                                 run_points, threads, 100000, std::vector<float>{}),
                    benchmark::RegisterBenchmark(("grid W1" + n).c_str(), run_grid, threads,
                                                 std::vector<float>{}),
                    benchmark::RegisterBenchmark(("grid W1 at 10 of those times" + n).c_str(),
                                                 run_grid, threads, sample),
                    benchmark::RegisterBenchmark(("table of the points" + n).c_str(), run_table,
                                                 threads, false),
                    benchmark::RegisterBenchmark(("table of the points in rounds" + n).c_str(),
                                                 run_table, threads, true)}) {
      b->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  }
  bench::name_host();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
