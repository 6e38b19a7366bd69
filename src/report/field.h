// The nodes that the picture draws, as the pieces of the picture read them.
#pragma once

#include <algorithm>
#include <limits>

#include "model/model.h"
#include "report/svg.h"

namespace report {

struct SvgField {
  int nx = 0, ny = 0;  // 0..300 each
  const model::DrawdownGrid* grid = nullptr;
  // Null without boundaries, so that a map without them asks nothing more.
  const model::Boundaries* boundaries = nullptr;
  // Node (I, J) for I in 1..nx and J in 1..ny; NaN without a grid.
  float at(int I, int J) const {
    return grid == nullptr ? std::numeric_limits<float>::quiet_NaN() : grid->cell(I, J);
  }
  // The point (x, y) in node units lies strictly beyond a boundary.
  bool outside(double x, double y) const {
    return boundaries != nullptr && model::outside(*boundaries, x, y);
  }
};

inline SvgField svg_field(const SvgMap& map) {
  constexpr int n = model::DrawdownGrid::kSize;
  const model::Boundaries* b = map.boundaries.lines.empty() ? nullptr : &map.boundaries;
  return {std::clamp(map.NX, 0, n), std::clamp(map.NY, 0, n), map.grid, b};
}

}  // namespace report
