// The output side of a run, one record or one field at a time: an 1805-column
// map row (F6.1 and F6.2), an 1801-column grid row (W6.2) and the bare edits,
// over the rows of the W1 and W2 grids, and the grid accessor.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "model/engine.h"
#include "textio/internal.h"
#include "textio/textio.h"
#include "workload.h"

namespace {

constexpr textio::Layout kRowOneDecimal = textio::layout("1X, I3, 1X, 300F6.1, /, /");
constexpr textio::Layout kRowTwoDecimals = textio::layout("1X, I3, 1X, 300F6.2, /, /");
constexpr textio::Layout kGridRow = textio::layout("1X, 300W6.2");

// The whole 300 by 300 grid of workload W1 or W2, computed once.
model::DrawdownGrid& grid_of(int which) {
  static std::unique_ptr<model::DrawdownGrid> grids[3];
  std::unique_ptr<model::DrawdownGrid>& g = grids[which];
  if (g) return *g;
  const bench::Workload w = bench::make_workload(which);
  std::vector<float> X, Y, Q;
  for (std::size_t k = 0; k < w.X.size(); ++k) {
    X.push_back(std::stof(w.X[k]));
    Y.push_back(std::stof(w.Y[k]));
    Q.push_back(std::stof(w.Q[k]));
  }
  g = std::make_unique<model::DrawdownGrid>();
  const model::Aquifer a{w.T, w.S, w.TDAYS, w.DX, w.IDISP};
  model::engine_superpose(a, X.data(), Y.data(), Q.data(), static_cast<int>(X.size()), 300, 300,
                          *g);
  return *g;
}

// Every row of the grid as the items of a map row (row number first) or of a
// grid row.
std::vector<std::vector<textio::Value>> rows_of(int which, bool with_number) {
  model::DrawdownGrid& g = grid_of(which);
  std::vector<std::vector<textio::Value>> rows;
  for (int L = 300; L >= 1; --L) {
    std::vector<textio::Value> items;
    if (with_number) items.emplace_back(L);
    for (int I = 1; I <= 300; ++I) items.emplace_back(g.at(I, L));
    rows.push_back(std::move(items));
  }
  return rows;
}

void record(benchmark::State& state, const textio::Layout& layout, int which, bool with_number) {
  const auto rows = rows_of(which, with_number);
  std::string out;
  std::size_t r = 0;
  for (auto _ : state) {
    out.clear();
    textio::internal::format(layout, rows[r], out);
    benchmark::DoNotOptimize(out.data());
    r = r + 1 == rows.size() ? 0 : r + 1;
  }
  state.SetItemsProcessed(state.iterations() * 300);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}

void field(benchmark::State& state, int which, int d) {
  const model::DrawdownGrid& g = grid_of(which);
  char out[8];
  std::size_t i = 0;
  for (auto _ : state) {
    textio::edit_fixed(g.cells[i], 6, d, out);
    benchmark::DoNotOptimize(out);
    i = i + 1 == g.cells.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void widened_field(benchmark::State& state, int which) {
  const model::DrawdownGrid& g = grid_of(which);
  char out[48];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(textio::internal::edit_widened(g.cells[i], 6, 2, out));
    i = i + 1 == g.cells.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

// The checked accessor over a whole grid, as the map and grid rows read it.
void accessor(benchmark::State& state) {
  model::DrawdownGrid& g = grid_of(1);
  for (auto _ : state) {
    float sum = 0.0F;
    for (int L = 300; L >= 1; --L) {
      for (int I = 1; I <= 300; ++I) sum += g.at(I, L);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 300 * 300);
}

}  // namespace

int main(int argc, char** argv) {
  for (const int which : {1, 2}) {
    const std::string w = "W" + std::to_string(which);
    benchmark::RegisterBenchmark((w + "/map row F6.1").c_str(), record, kRowOneDecimal, which,
                                 true);
    benchmark::RegisterBenchmark((w + "/map row F6.2").c_str(), record, kRowTwoDecimals, which,
                                 true);
    benchmark::RegisterBenchmark((w + "/grid row W6.2").c_str(), record, kGridRow, which, false);
    benchmark::RegisterBenchmark((w + "/field F6.1").c_str(), field, which, 1);
    benchmark::RegisterBenchmark((w + "/field F6.2").c_str(), field, which, 2);
    benchmark::RegisterBenchmark((w + "/field W6.2").c_str(), widened_field, which);
  }
  benchmark::RegisterBenchmark("grid accessor", accessor);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
