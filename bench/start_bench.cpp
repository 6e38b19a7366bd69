// The start of a run on the calling thread, before the engine has a well to
// add: the input of workload W1 read as the run reads it (the settings, the
// count and every well, each with its place remembered), and the files a run
// without options opens. Reported per input, and per statement read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/driver.h"
#include "textio/internal.h"
#include "textio/textio.h"
#include "workload.h"

namespace {

// A folder of its own holding the input of W1 with `wells` wells.
struct Folder {
  std::string path;
  explicit Folder(int wells) {
    char name[] = "/tmp/start_bench.XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    path = name;
    const std::string text = bench::input_file(bench::make_workload(1, wells));
    std::FILE* f = std::fopen(input().c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string input() const { return path + "/w1.txt"; }
};

// The values in the order the run reads them; the wells into one triple, as
// the run reads each before it stores it.
std::int64_t read_input(driver::Session& session) {
  model::Run& run = session.run;
  for (std::int32_t* v : {&run.NX, &run.NY, &run.NDIG, &run.IDISP, &run.XLL, &run.YLL}) {
    driver::read_value(session, *v);
  }
  driver::read_value(session, run.T);
  driver::read_value(session, run.S);
  driver::read_value(session, run.TDAYS);
  driver::read_value(session, run.DX);
  driver::read_value(session, run.NWELL);
  float XW = 0.0F, YW = 0.0F, QW = 0.0F;
  for (std::int32_t n = 1; n <= run.NWELL; ++n) {
    driver::read_value(session, XW);
    driver::read_value(session, YW);
    driver::read_value(session, QW);
  }
  benchmark::DoNotOptimize(XW + YW + QW);
  return 11 + 3 * std::int64_t{run.NWELL};
}

void BM_ReadInput(benchmark::State& state) {
  const Folder folder(static_cast<int>(state.range(0)));
  auto session = std::make_unique<driver::Session>();
  std::int64_t statements = 0;
  for (auto _ : state) {
    textio::internal::reset_units();
    textio::internal::forget_reads();
    session->input_lines = {};
    textio::connect(textio::kInputUnit, folder.input());
    statements += read_input(*session);
  }
  textio::internal::reset_units();
  state.counters["statements"] =
      benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadInput)->Arg(1)->Arg(999)->Unit(benchmark::kMicrosecond);

// The input, the report and the grid file, as a run without options connects
// them, and with 1 a reserved output as well (a map drawn after the run);
// each iteration ends with the files discarded, as a failed run leaves them.
void BM_OpenFiles(benchmark::State& state) {
  const Folder folder(1);
  static const bool declared = [] {
    textio::internal::reset_units();
    report::declare_units();
    return true;
  }();
  benchmark::DoNotOptimize(declared);
  const int picture_unit = report::output_named("--svg")->unit;
  const std::string report = folder.path + "/w1.out";
  const std::string grid = folder.path + "/ARCFILE";
  const std::string picture = folder.path + "/map.svg";
  for (auto _ : state) {
    textio::internal::reset_units();
    textio::connect(textio::kInputUnit, folder.input());
    textio::connect(report::kReportUnit, report);
    textio::connect(report::kGridUnit, grid);
    if (state.range(0) != 0) textio::reserve_file(picture_unit, picture);
  }
  textio::internal::reset_units();
}
BENCHMARK(BM_OpenFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
