// Contour levels at round values and the lines of one level over the nodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/field.h"

namespace report {

// Round levels k * mantissa * 10^exponent for k = first..last.
struct SvgLevels {
  int mantissa = 0;  // 1, 2 or 5; 0 when there is no level at all
  int exponent = 0;
  std::int64_t first = 0, last = -1;

  std::int64_t count() const { return mantissa == 0 ? 0 : last - first + 1; }
  double value(std::int64_t k) const;
  std::string label(std::int64_t k) const;  // exact decimal, U+2212 for the minus
};

// Levels inside (lo, hi), or inside [lo, hi] when inclusive, at a step of 1, 2
// or 5 times a power of ten whose count is nearest to want_min..want_max.
SvgLevels svg_round_levels(double lo, double hi, int want_min, int want_max, bool inclusive);

// Contour levels strictly inside (lo, hi), about 8 to 15 of them.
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

// Marching squares over the nodes. A cell whose four corners straddle the
// level in a saddle is split by the mean of its corners: when the mean is above
// the level the two high corners are joined. Cells with a corner that has no
// data are left out, so lines end at them; open lines otherwise end on the
// grid's edge.
std::vector<SvgContour> svg_contours(const SvgField& field, double level);

}  // namespace report
