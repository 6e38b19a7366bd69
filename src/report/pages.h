// Pieces that more than one part of the report writes; not for use outside
// src/report.
#pragma once

#include <cstdint>

#include "model/run.h"

namespace report {

// The display note chosen by IDISP and the rounding note (three records each).
void write_notes(std::int32_t IDISP);
// One grid row of the grid file: row L, nodes 1..NX, two decimals.
void write_grid_row(std::int32_t NX, std::int32_t L, const model::DrawdownGrid& DRAW);

}  // namespace report
