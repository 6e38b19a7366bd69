// The picture's colour scale. Drawdown (values above zero) runs along viridis
// from its bright end at zero to its dark end at hi; a rise of the water level
// (values below zero) along a ramp of reds from light at zero to dark at lo,
// so that a mound never shares a colour with drawdown however small either
// is. Each end leaves beyond it at most half a per cent of its side's nodes,
// the nodes at the wells, whose colours saturate; the field between the wells
// then spreads over the whole ramp.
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
// Beyond a boundary: lighter than no data, and no colour of either ramp.
inline constexpr SvgRgb kSvgOutside{214, 214, 214};

// The ramps' stops, from zero outwards: viridis from its bright end to its
// dark end, and the reds from light to dark.
std::span<const SvgRgb> svg_drawdown_stops();
std::span<const SvgRgb> svg_rise_stops();

struct SvgScale {
  float lo = 0, hi = 0;              // lo <= 0 <= hi; 0 for a side without nodes
  float data_min = 0, data_max = 0;  // finite values only; 0 and 0 when there is none
  bool has_data = false;             // some node is finite
  bool has_gaps = false;             // some node is not
  // Some node is beyond a boundary: it counts for nothing above, and the
  // raster gives up one colour of drawdown for its tone.
  bool has_outside = false;

  // Some node lies beyond the end: its colour is the end's.
  bool rise_extended() const { return data_min < lo; }
  bool drawdown_extended() const { return data_max > hi; }
  // From -1 at lo through 0 at zero to 1 at hi, clamped.
  double fraction(float v) const;
  // The colour of a node in the picture, quantised as the raster is; a value
  // that is not finite gets the neutral grey of no data.
  SvgRgb colour(float v) const;
  // The node's entry in raster_palette(): no data first, then the rise's
  // colours, then drawdown's, then with has_outside the outside tone.
  std::uint8_t raster_index(float v) const;
  std::uint8_t outside_index() const { return 255; }
  std::vector<SvgRgb> raster_palette() const;
};

SvgScale svg_scale(const SvgField& field);

}  // namespace report
