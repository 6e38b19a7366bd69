// The printed report (unit 12) and the grid file (unit 14). Each routine is one
// use of a fixed layout; the layouts are in the .cpp files as the documents
// write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"

namespace report {

// The 23 records of the summary: title, grid size, T, S, TDAYS, DX and the
// heading of the well list.
void write_summary(std::int32_t NX, std::int32_t NY, float T, float S, float TDAYS,
                   std::int32_t DX);
// One well of the list, then an empty record.
void write_well_line(float XW, float YW, float QW);
// The display note chosen by IDISP and the rounding note (three records each).
void write_notes(std::int32_t IDISP);
// After the well list: the notes, the page fill computed from NLINE and the page
// mark "Q" with its five empty records.
void write_first_page_end(std::int32_t IDISP, float NLINE);
// The map, northern row first, each row line followed by its grid row on unit
// 14; then the axis ruler, the heading "X AXIS" and the notes again.
void write_map(std::int32_t NX, std::int32_t NY, std::int32_t NDIG, std::int32_t IDISP,
               model::DrawdownGrid& DRAW);
// The same in its three parts, for a map written while its rows are computed:
// the opening, one row (its row line and its grid row), and the end.
void write_map_opening();
void write_map_row(std::int32_t NX, std::int32_t L, std::int32_t NDIG, model::DrawdownGrid& DRAW);
void write_map_end(std::int32_t NX, std::int32_t IDISP);

// The six header records of the grid file.
void write_grid_header(std::int32_t NX, std::int32_t NY, std::int32_t XLL, std::int32_t YLL,
                       std::int32_t DX);
// One grid row of the grid file: row L, nodes 1..NX, two decimals.
void write_grid_row(std::int32_t NX, std::int32_t L, model::DrawdownGrid& DRAW);

// ---- The picture -----------------------------------------------------------
// One self-contained SVG 1.1 document: the field in colour (viridis; deepest
// drawdown dark, highest mound bright), contour lines at round intervals, the
// wells, axes in feet, a north arrow and a legend.
struct SvgWell {
  float x = 0, y = 0;  // node units
  float q = 0;         // gallons per day; negative for a recharge well
};

struct SvgMap {
  int NX = 0, NY = 0;  // nodes; only 1..300 of each are drawn
  int DX = 0;          // node spacing, feet
  float T = 0, S = 0, TDAYS = 0;
  int IDISP = 1;  // 2 or more: the values are one tenth of the drawdown
  // Node (I, J), both from 1, at values[(J - 1) * 300 + (I - 1)]; a value that
  // is not finite is no data. Null: no node has data.
  const float* values = nullptr;
  std::vector<SvgWell> wells;
};

// The whole document, UTF-8.
std::string svg_map(const SvgMap& map);

}  // namespace report
