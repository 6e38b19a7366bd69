// The grid file read by a real GIS reader (GDAL's command-line tools): size,
// origin, cell size and every value against the grid the model computes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "model/model.h"
#include "support/model_input.h"
#include "support/run_program.h"
#include "support/tools.h"

namespace {

using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::TempDir;

// Sends both output streams of the command to the file, so that a failure can show what the tool
// said. Command and file name reach the shell unquoted, so the folder's path must hold no spaces.
std::string shell_output(const std::string& command, const std::string& file) {
  const std::string full = command + " > " + file + " 2>&1";
  EXPECT_EQ(std::system(full.c_str()), 0) << full << "\n" << read_file(file);
  return read_file(file);
}

// The grid as the model computes it, for the wells of the input.
model::DrawdownGrid expected_grid(const ModelInput& m) {
  model::DrawdownGrid grid;
  const int NX = std::stoi(m.NX), NY = std::stoi(m.NY), DX = std::stoi(m.DX);
  // DIST sets R for one well and node, and DRAWDN takes it at once. The same grid goes through the
  // calls for each well, so it is complete only after the last one.
  for (const auto& w : m.wells) {
    for (int I = 1; I <= NX; ++I) {
      for (int J = 1; J <= NY; ++J) {
        float R = 0.0F;
        model::DIST(DX, I, J, std::stof(w.x), std::stof(w.y), R);
        model::DRAWDN(std::stof(m.T), std::stof(m.S), std::stof(m.TDAYS), std::stof(w.q), I, J, R,
                      std::stoi(m.IDISP), grid);
      }
    }
  }
  return grid;
}

void check_with_gdal(const ModelInput& m, double min_expected, double max_expected) {
  TempDir dir;
  testsupport::write_file(dir.file("in.txt"), m.text());
  const auto run = testsupport::run_drawdown(dir.path(), "in.txt\nout.txt\n");
  ASSERT_EQ(run.status, 0) << run.errors;

  const int NX = std::stoi(m.NX), NY = std::stoi(m.NY), DX = std::stoi(m.DX);
  const int XLL = std::stoi(m.XLL), YLL = std::stoi(m.YLL);
  const std::string info = shell_output("gdalinfo " + dir.file("ARCFILE"), dir.file("info.txt"));
  EXPECT_NE(info.find("Size is " + std::to_string(NX) + ", " + std::to_string(NY)),
            std::string::npos)
      << info;
  // The second size is negative because the rows of the grid file run from north to south. With DX
  // = 100 the text is (100.000000000000000,-100.000000000000000).
  EXPECT_NE(info.find("Pixel Size = (" + std::to_string(DX) + ".000000000000000,-" +
                      std::to_string(DX) + ".000000000000000)"),
            std::string::npos)
      << info;

  // One line "x y value" per cell, cell centres, top row first.
  shell_output("gdal_translate -q -of XYZ " + dir.file("ARCFILE") + " " + dir.file("cells.xyz"),
               dir.file("translate.txt"));
  std::istringstream cells(read_file(dir.file("cells.xyz")));
  model::DrawdownGrid grid = expected_grid(m);
  double lowest = 1e30, highest = -1e30;
  int count = 0;
  double x = 0, y = 0, value = 0;
  while (cells >> x >> y >> value) {
    // The model counts rows from the south, the file from the north. On a grid 3 wide and 2 high,
    // count 4 gives col 1 and row 1, hence node I = 2, L = 1 in the southern row.
    const int col = count % NX, row = count / NX;
    const int I = col + 1, L = NY - row;
    EXPECT_DOUBLE_EQ(x, XLL + (col + 0.5) * DX);
    EXPECT_DOUBLE_EQ(y, YLL + NY * DX - (row + 0.5) * DX);
    // The grid file holds two decimals, so the computed value is rounded to hundredths before it
    // is compared.
    const double want = std::round(static_cast<double>(grid.cell(I, L)) * 100.0) / 100.0;
    // GDAL holds the cells in single precision.
    EXPECT_EQ(static_cast<float>(value), static_cast<float>(want))
        << "node (" << I << ", " << L << ")";
    lowest = std::min(lowest, value);
    highest = std::max(highest, value);
    ++count;
  }
  // The loop ends at the first text that is no number as well as at the end of the file; the count
  // tells the two apart.
  EXPECT_EQ(count, NX * NY);
  // These limits must be reached or passed: they show that the input really produces the extremes
  // the test is meant to cover.
  EXPECT_LE(lowest, min_expected);
  EXPECT_GE(highest, max_expected);
}

TEST(GisReader, ReadsTheWorkedExample) {
  REQUIRE_TOOL("gdal_translate", "gdal-bin");
  check_with_gdal(ModelInput(), 6.14, 14.02);
}

TEST(GisReader, ReadsAFullGridWithLargeDrawdownsAndMounds) {
  REQUIRE_TOOL("gdal_translate", "gdal-bin");
  ModelInput m;
  m.NX = "300";
  m.NY = "300";
  m.XLL = "-1000";
  m.YLL = "0";
  // Positive rates draw the water down and negative ones raise a mound, so the file holds values
  // of both signs beyond 100. Three wells stand between nodes.
  m.wells = {{"50.5", "60.25", "2500000"},
             {"220", "240", "900000"},
             {"150", "150", "-3000000"},
             {"260.5", "40.5", "-250000"}};
  check_with_gdal(m, -100.0, 100.0);
}

}  // namespace
