// Whole runs on several threads, where the threads that finish the map rows
// also make their records: the same bytes as the plain loop's, at the map's
// edges (one column, all 300, both decimals, tenths) and where fields widen or
// a row needs far more room than most.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::TempDir;

struct Outputs {
  int status = -1;
  std::string console, errors, report, grid;
};

Outputs run_with(const ModelInput& model, const std::string& env) {
  TempDir dir;
  testsupport::write_file(dir.file("in.txt"), model.text());
  const auto run = testsupport::run_drawdown(dir.path(), "in.txt\nout.txt\n", {}, {env});
  return {run.status, run.console, run.errors, read_file(dir.file("out.txt")),
          read_file(dir.file("ARCFILE"))};
}

struct RowsCase {
  const char* name;
  ModelInput model;
};

ModelInput grid(const char* NX, const char* NY, const char* NDIG, const char* IDISP, const char* DX,
                std::vector<testsupport::WellInput> wells) {
  ModelInput m;
  m.NX = NX;
  m.NY = NY;
  m.NDIG = NDIG;
  m.IDISP = IDISP;
  m.DX = DX;
  m.wells = std::move(wells);
  return m;
}

std::vector<RowsCase> rows_cases() {
  return {
      {"one column", grid("1", "300", "1", "1", "100", {{"1", "150", "500000"}})},
      {"all 300 columns, two decimals",
       grid("300", "9", "2", "1", "100", {{"150", "5", "400000"}, {"20.5", "3", "-90000"}})},
      {"all 300 columns, one decimal, tenths",
       grid("300", "40", "1", "2", "50", {{"10", "10", "2000000"}, {"290", "35.5", "-800000"}})},
      // Drawdowns of hundreds to tens of thousands of feet: map fields full or
      // starred, grid fields widened, a quarter of the grid rows far longer
      // than the rest.
      {"widened fields",
       grid("300", "300", "2", "1", "20",
            {{"150", "150", "3E8"}, {"40", "260", "-3E7"}, {"280.5", "20.5", "2E6"}})},
  };
}

TEST(ThreadRows, EveryThreadCountWritesThePlainLoopsBytes) {
  for (const RowsCase& c : rows_cases()) {
    const Outputs plain = run_with(c.model, "DRAWDOWN_ENGINE=plain");
    ASSERT_EQ(plain.status, 0) << c.name << ": " << plain.errors;
    for (const char* threads : {"2", "3", "15"}) {
      const Outputs fast = run_with(c.model, std::string("DRAWDOWN_THREADS=") + threads);
      SCOPED_TRACE(std::string(c.name) + ", " + threads + " threads");
      EXPECT_EQ(fast.status, plain.status);
      EXPECT_EQ(fast.errors, plain.errors);
      EXPECT_TRUE(fast.console == plain.console) << "console differs";
      EXPECT_TRUE(fast.report == plain.report) << "report differs";
      EXPECT_TRUE(fast.grid == plain.grid) << "grid file differs";
    }
  }
}

}  // namespace
