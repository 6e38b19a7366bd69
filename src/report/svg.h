// The parts of the SVG map (colour scale, contour levels, marching squares),
// open to the tests; the map itself is declared in report.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"

namespace report {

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

struct SvgRgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const SvgRgb&) const = default;
};

// The colour scale. Position 0 is the deepest drawdown and 1 the highest mound,
// along the viridis table. Zero sits at 1 when no value is negative, at 0 when
// no value is positive, and in the middle when both signs occur; each side of
// zero is linear in the value, so drawdown and mounds always fall on opposite
// halves of the table.
struct SvgScale {
  float lo = 0, hi = 0;              // the data's range widened to take in zero
  float data_min = 0, data_max = 0;  // finite values only; 0 and 0 when there is none
  bool has_data = false;             // some node is finite
  bool has_gaps = false;             // some node is not

  double position(float v) const;
  // The colour of a node in the picture, quantised as the picture is; a value
  // that is not finite gets the neutral grey of no data.
  SvgRgb colour(float v) const;
};

SvgScale svg_scale(const SvgMap& map);

// Round levels k * mantissa * 10^exponent for k = first..last.
struct SvgLevels {
  int mantissa = 0;  // 1, 2 or 5; 0 when there is no level at all
  int exponent = 0;
  std::int64_t first = 0, last = -1;

  std::int64_t count() const { return mantissa == 0 ? 0 : last - first + 1; }
  double value(std::int64_t k) const;
  std::string label(std::int64_t k) const;  // exact decimal, U+2212 for the minus
};

// Contour levels strictly inside (lo, hi), a step of 1, 2 or 5 times a power of
// ten chosen to give about 8 to 15 of them.
SvgLevels svg_contour_levels(double lo, double hi);

struct SvgPoint {
  double x = 0, y = 0;  // node units: node (I, J) is the point (I, J)
};

// One contour line. Walking along it, values above the level lie to the left,
// so a ring around a peak runs counter-clockwise. A closed ring does not
// repeat its first point.
struct SvgContour {
  std::vector<SvgPoint> points;
  bool closed = false;
};

// Marching squares over the node grid. A cell whose four corners straddle the
// level in a saddle is split by the mean of its corners: when the mean is above
// the level the two high corners are joined. Cells with a corner that has no
// data are left out, so lines end at them; open lines otherwise end on the
// grid's edge.
std::vector<SvgContour> svg_contours(const SvgMap& map, double level);

}  // namespace report
