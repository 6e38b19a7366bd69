// Pairs (node, well) per second of the superposition on one thread, for W1-
// and W2-like runs on every instruction-set path this processor has, and for
// the plain loop of DIST and DRAWDN.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "model/engine.h"
#include "workload.h"

namespace {

// Turns a generated workload's text into float columns once, outside the timed loops, then times
// adding those wells to a 300 by 300 grid. One runner goes through the engine on a chosen path,
// the other calls the scalar routines node by node. Both report node-well pairs as items, so runs
// with different well counts compare directly.
struct Wells {
  model::Aquifer aquifer{};
  std::vector<float> X, Y, Q;
};

Wells wells_of(int which, int count) {
  const bench::Workload w = bench::make_workload(which, count);
  Wells out;
  out.aquifer = {w.T, w.S, w.TDAYS, w.DX, w.IDISP};
  for (int k = 0; k < count; ++k) {
    const auto k_ = static_cast<std::size_t>(k);
    out.X.push_back(std::stof(w.X[k_]));
    out.Y.push_back(std::stof(w.Y[k_]));
    out.Q.push_back(std::stof(w.Q[k_]));
  }
  return out;
}

void run_engine(benchmark::State& state, std::string path, int which, int count) {
  const Wells wells = wells_of(which, count);
  auto grid = std::make_unique<model::DrawdownGrid>();
  // The path is selected before timing and stays selected beyond this function, hence the second
  // call after the loop.
  if (!model::engine_use(path, 1)) {
    state.SkipWithError("path not runnable here");
    return;
  }
  for (auto _ : state) {
    // Cleared inside the timed loop, so each iteration starts from zero and the clearing counts
    // towards the time.
    grid->cells.fill(0.0F);
    model::engine_superpose(wells.aquifer, wells.X.data(), wells.Y.data(), wells.Q.data(), count,
                            300, 300, *grid);
    benchmark::DoNotOptimize(grid->cells.data());
  }
  // The iteration count comes first to keep the product 64-bit: 999 wells give 89,910,000 pairs an
  // iteration, past 32 bits after 24.
  state.SetItemsProcessed(state.iterations() * 300 * 300 * count);
  model::engine_use("", 0);
}

void run_plain(benchmark::State& state, int which, int count) {
  const Wells wells = wells_of(which, count);
  auto grid = std::make_unique<model::DrawdownGrid>();
  const model::Aquifer& a = wells.aquifer;
  for (auto _ : state) {
    grid->cells.fill(0.0F);
    for (std::size_t k = 0; k < wells.X.size(); ++k) {
      for (int I = 1; I <= 300; ++I) {
        for (int J = 1; J <= 300; ++J) {
          float R = 0.0F;
          model::DIST(a.DX, I, J, wells.X[k], wells.Y[k], R);
          model::DRAWDN(a.T, a.S, a.TDAYS, wells.Q[k], I, J, R, a.IDISP, *grid);
        }
      }
    }
    benchmark::DoNotOptimize(grid->cells.data());
  }
  state.SetItemsProcessed(state.iterations() * 300 * 300 * count);
}

}  // namespace

int main(int argc, char** argv) {
  for (const std::string_view path : model::engine_paths()) {
    const std::string name(path);
    benchmark::RegisterBenchmark(("W1/" + name).c_str(), run_engine, name, 1, 64)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("W2/" + name).c_str(), run_engine, name, 2, 999)
        ->Unit(benchmark::kMillisecond);
  }
  // Two wells suffice for a rate: 180,000 pairs an iteration.
  benchmark::RegisterBenchmark("W1/plain", run_plain, 1, 2)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("W2/plain", run_plain, 2, 2)->Unit(benchmark::kMillisecond);
  // Must precede the run, which prints the context; a refused lane set exits here with status 2.
  bench::name_host();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
