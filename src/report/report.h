// The printed report (unit 12) and the grid file (unit 14). Each routine is one
// use of a fixed layout; the layouts are in the .cpp files as the documents
// write them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"
#include "report/svg.h"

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
// Declared in report/svg.h, included above.

}  // namespace report
