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
  // Node (I, J) for I in 1..nx and J in 1..ny; NaN without a grid.
  float at(int I, int J) const {
    return grid == nullptr ? std::numeric_limits<float>::quiet_NaN() : grid->cell(I, J);
  }
};

inline SvgField svg_field(const SvgMap& map) {
  constexpr int n = model::DrawdownGrid::kSize;
  return {std::clamp(map.NX, 0, n), std::clamp(map.NY, 0, n), map.grid};
}

}  // namespace report
