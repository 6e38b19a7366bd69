// The picture's colour scale: from a value to its place along viridis and to
// the colour of its node in the raster.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "report/field.h"

namespace report {

struct SvgRgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const SvgRgb&) const = default;
};

inline constexpr SvgRgb kSvgNoData{128, 128, 128};

// viridis sampled at k / 32, k = 0..32, rounded to 8 bits.
std::span<const SvgRgb> svg_viridis();

// Position 0 is the deepest drawdown and 1 the highest mound, along the
// viridis table. Zero sits at 1 when no value is negative, at 0 when no value
// is positive, and in the middle when both signs occur; each side of zero is
// linear in the value, so drawdown and mounds always fall on opposite halves
// of the table.
struct SvgScale {
  float lo = 0, hi = 0;              // the data's range widened to take in zero
  float data_min = 0, data_max = 0;  // finite values only; 0 and 0 when there is none
  bool has_data = false;             // some node is finite
  bool has_gaps = false;             // some node is not

  double position(float v) const;
  // The colour of a node in the picture, quantised as the raster is; a value
  // that is not finite gets the neutral grey of no data.
  SvgRgb colour(float v) const;
  // The node's entry in raster_palette().
  std::uint8_t raster_index(float v) const;
};

SvgScale svg_scale(const SvgField& field);

// No data first, then the scale's steps from position 0 to 1.
std::vector<SvgRgb> svg_raster_palette();

}  // namespace report
