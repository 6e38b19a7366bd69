// Pieces that more than one part of the report writes; not for use outside
// src/report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "model/run.h"
#include "textio/textio.h"

namespace report {

// The display note chosen by IDISP and the rounding note (three records each).
void write_notes(std::int32_t IDISP);
// One grid row of the grid file: row L, nodes 1..NX, two decimals; a node
// beyond a boundary is the header's nodata_value.
void write_grid_row(const model::Run& run, std::int32_t L);
// Its bytes at out, for a row and columns within DRAW (textio::format_records).
std::optional<std::size_t> format_grid_row(const model::Run& run, std::int32_t L,
                                           std::span<char> out);

// Room for a row of values and its number.
using RowValues = std::array<textio::Value, model::DrawdownGrid::kSize + 1>;

}  // namespace report
