// The report's map rows and the grid file's rows of a run with straight
// boundaries: a node strictly beyond a line is a blank field on the map and
// the grid's nodata value, on the rows made ahead as on the plain ones, and
// every other byte is what the run without the lines writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/run.h"
#include "report/report.h"
#include "support/run_program.h"
#include "support/tools.h"
#include "textio/textio.h"

namespace {

using model::BoundaryKind;
using testsupport::read_file;
using testsupport::TempDir;

enum class Rows { plain, ahead };

struct Written {
  std::string map, grid;
};

// The map's rows, northern first, on units 12 and 14 in a process of their
// own; rows made ahead on threads, as the engine makes them, each with room
// enough for its records.
Written write_rows(const model::Run& run, Rows rows, const std::string& grid_header = {}) {
  TempDir dir;
  const std::string map = dir.file("map"), grid = dir.file("grid");
  EXPECT_EXIT(
      {
        report::declare_units();
        textio::connect(report::kReportUnit, map);
        textio::connect(report::kGridUnit, grid);
        if (!grid_header.empty()) {
          report::Settings settings;
          settings.files["--grid"] = grid;
          report::write_grid_header(run, settings);
        }
        if (rows == Rows::plain) {
          for (std::int32_t L = run.NY; L >= 1; --L) report::write_map_row(run, L);
        } else {
          report::RowsAhead ahead;
          if (!report::make_room_for_rows(run, ahead)) std::_Exit(3);
          std::vector<std::thread> threads;
          for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&, t] {
              for (std::int32_t L = 1 + t; L <= run.NY; L += 3) report::make_map_row(run, ahead, L);
            });
          }
          for (std::thread& t : threads) t.join();
          for (std::int32_t k = 0; k < 2 * run.NY; ++k) {
            if (ahead.length[static_cast<std::size_t>(k)] == 0) std::_Exit(4);
          }
          for (std::int32_t L = run.NY; L >= 1; --L) report::write_map_row(run, L, ahead);
        }
        textio::normal_end();
      },
      ::testing::ExitedWithCode(0), "");
  return {read_file(map), read_file(grid)};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

struct RowsCase {
  const char* name;
  std::int32_t NX, NY, NDIG;
  std::vector<model::Boundary> lines;
  std::vector<int> inside;
  bool (*beyond)(int I, int J);  // strictly beyond, from the lines' geometry
};

const RowsCase kCases[] = {
    // Walls on node column 3 and node row 6, the aquifer east and south.
    {"corner",
     9,
     8,
     1,
     {{BoundaryKind::no_flow, 3, 0, 3, 1}, {BoundaryKind::constant_head, 0, 6, 1, 6}},
     {-1, -1},
     [](int I, int J) { return I < 3 || J > 6; }},
    // Through nodes (2, 3), (4, 4), (6, 5) and (8, 6), the aquifer above.
    {"slanted",
     9,
     8,
     2,
     {{BoundaryKind::constant_head, 0, 2, 10, 7}},
     {1},
     [](int I, int J) { return 2 * J < I + 4; }},
    // A full-width row with all but its last two nodes beyond, one of them on
    // the line.
    {"wide",
     300,
     3,
     2,
     {{BoundaryKind::no_flow, 299, 0, 299, 1}},
     {-1},
     [](int I, int) { return I < 299; }},
};

class BoundaryRows : public ::testing::TestWithParam<RowsCase> {};

// Values of every width the fields meet: wide ones widen the grid's field,
// negative ones and ones that fill the map's.
std::unique_ptr<model::Run> run_of(const RowsCase& c) {
  auto run = std::make_unique<model::Run>();
  run->NX = c.NX;
  run->NY = c.NY;
  run->NDIG = c.NDIG;
  run->IDISP = 1;
  run->DX = 100;
  for (int J = 1; J <= c.NY; ++J) {
    for (int I = 1; I <= c.NX; ++I) {
      run->DRAW.cell(I, J) =
          static_cast<float>((I * 37 + J * 11) % 230 - 60) + 0.25F * static_cast<float>(J);
    }
  }
  run->DRAW.cell(1, 1) = 1234.5F;
  return run;
}

TEST_P(BoundaryRows, BeyondIsBlankOnTheMapAndNodataInTheGridOnBothPaths) {
  const RowsCase& c = GetParam();
  auto run = run_of(c);
  const Written open = write_rows(*run, Rows::plain);
  run->boundaries.lines = c.lines;
  run->boundaries.inside = c.inside;
  const Written plain = write_rows(*run, Rows::plain);
  const Written ahead = write_rows(*run, Rows::ahead);
  EXPECT_EQ(ahead.map, plain.map);
  EXPECT_EQ(ahead.grid, plain.grid);

  const auto map = lines_of(plain.map), map_open = lines_of(open.map);
  const auto grid = lines_of(plain.grid), grid_open = lines_of(open.grid);
  ASSERT_EQ(map.size(), static_cast<std::size_t>(c.NY));
  ASSERT_EQ(grid.size(), static_cast<std::size_t>(c.NY));
  int beyond = 0, on_line = 0;
  for (int J = c.NY; J >= 1; --J) {
    SCOPED_TRACE("row " + std::to_string(J));
    const auto r = static_cast<std::size_t>(c.NY - J);
    // The map: the row's number, then six columns a node.
    ASSERT_EQ(map[r].size(), map_open[r].size());
    EXPECT_EQ(map[r].substr(0, 5), map_open[r].substr(0, 5));
    const auto cells = fields_of(grid[r]), cells_open = fields_of(grid_open[r]);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.NX));
    for (int I = 1; I <= c.NX; ++I) {
      const std::string field = map[r].substr(5 + 6 * static_cast<std::size_t>(I - 1), 6);
      const std::string cell = cells[static_cast<std::size_t>(I - 1)];
      if (c.beyond(I, J)) {
        ++beyond;
        EXPECT_EQ(field, "      ") << "node " << I;
        EXPECT_EQ(cell, "-9999.00") << "node " << I;
      } else {
        EXPECT_EQ(field, map_open[r].substr(5 + 6 * static_cast<std::size_t>(I - 1), 6));
        EXPECT_EQ(cell, cells_open[static_cast<std::size_t>(I - 1)]) << "node " << I;
        for (const model::Boundary& l : c.lines) {
          on_line += (l.x2 - l.x1) * (J - l.y1) == (l.y2 - l.y1) * (I - l.x1) ? 1 : 0;
        }
      }
    }
    // Nodata widened as a value that fills its field: a blank before it.
    for (auto at = grid[r].find("-9999.00"); at != std::string::npos;
         at = grid[r].find("-9999.00", at + 1)) {
      ASSERT_GE(at, 1u);
      EXPECT_EQ(grid[r][at - 1], ' ');
    }
  }
  EXPECT_GT(beyond, 0);
  EXPECT_GT(on_line, 0) << "no node on a line to show that it is inside";
}

INSTANTIATE_TEST_SUITE_P(Boundaries, BoundaryRows, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(BoundaryRows, AGisReadsTheNodesBeyondAsNodata) {
  REQUIRE_TOOL("gdalinfo", "gdal-bin");
  const RowsCase& c = kCases[1];
  auto run = run_of(c);
  run->boundaries.lines = c.lines;
  run->boundaries.inside = c.inside;
  const Written w = write_rows(*run, Rows::plain, "header");
  TempDir dir;
  testsupport::write_file(dir.file("grid.asc"), w.grid);
  const std::string info = dir.file("info.txt");
  ASSERT_EQ(
      std::system(("gdalinfo -stats " + dir.file("grid.asc") + " > " + info + " 2>&1").c_str()), 0);
  const std::string text = read_file(info);
  int inside = 0;
  float least = 1e30F;
  for (int J = 1; J <= c.NY; ++J) {
    for (int I = 1; I <= c.NX; ++I) {
      if (c.beyond(I, J)) continue;
      ++inside;
      least = std::min(least, run->DRAW.cell(I, J));
    }
  }
  // What GDAL counts: the nodes inside, their least value.
  auto number_after = [&](const std::string& key) {
    const auto at = text.find(key);
    return at == std::string::npos ? -1e30 : std::stod(text.substr(at + key.size()));
  };
  EXPECT_NE(text.find("NoData Value=-9999"), std::string::npos) << text;
  EXPECT_NEAR(number_after("STATISTICS_VALID_PERCENT="), 100.0 * inside / (c.NX * c.NY), 0.01)
      << text;
  EXPECT_NEAR(number_after("STATISTICS_MINIMUM="), static_cast<double>(least), 0.005) << text;
}

}  // namespace
