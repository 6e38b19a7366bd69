// The run: model input, superposition of the wells and the two outputs.
#pragma once

#include <array>
#include <cstdint>

#include "model/model.h"

namespace driver {

// The wells in input order, then an all-zero entry; entries 1..1000.
struct WellTable {
  static constexpr int kSize = 1000;
  std::array<float, kSize> WX{}, WY{}, WQ{};
};

// Reads the rest of the model from unit 11, superposes every well over the
// grid and writes the report (unit 12) and the grid file (unit 14).
void COMP(std::int32_t NX, std::int32_t NY, std::int32_t NDIG, std::int32_t IDISP,
          model::DrawdownGrid& DRAW);

}  // namespace driver
