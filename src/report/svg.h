// The drawdown picture: one self-contained SVG 1.1 document of a run's grid.
// The field in colour (viridis; deepest drawdown dark, highest mound bright),
// contour lines at round intervals, the wells, axes in feet, a north arrow and
// a legend. This header is all that a caller needs.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"

namespace report {

struct SvgWell {
  float x = 0, y = 0;  // node units
  float q = 0;         // gallons per day; negative for a recharge well
};

struct SvgMap {
  int NX = 0, NY = 0;  // nodes; only 1..300 of each are drawn
  int DX = 0;          // node spacing, feet
  float T = 0, S = 0, TDAYS = 0;
  int IDISP = 1;  // 2 or more: the values are one tenth of the drawdown
  // Node (I, J) is grid->cell(I, J); a value that is not finite is no data.
  // Null: no node has data.
  const model::DrawdownGrid* grid = nullptr;
  std::vector<SvgWell> wells;  // in input order
};

// The whole document, UTF-8.
std::string svg_map(const SvgMap& map);

}  // namespace report
