// Contour levels at round values and the lines of one level over the nodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/field.h"
#include "report/scale.h"

namespace report {

// Levels k * mantissa * 10^exponent for k = first..last.
struct SvgLevels {
  std::int64_t mantissa = 0;  // 0 when there is no level at all
  int exponent = 0;
  std::int64_t first = 0, last = -1;

  std::int64_t count() const { return mantissa == 0 ? 0 : last - first + 1; }
  double value(std::int64_t k) const;
  std::string label(std::int64_t k) const;  // exact decimal, U+2212 for the minus
};

// Levels inside (lo, hi), or inside [lo, hi] when inclusive, at a step of 1, 2
// or 5 times a power of ten whose count is nearest to want_min..want_max.
SvgLevels svg_round_levels(double lo, double hi, int want_min, int want_max, bool inclusive);

// Contour levels strictly inside (lo, hi): about 8 to 15 round ones when
// interval is 0 (or not a positive number), else every multiple of interval,
// or of 2, 5, 10, 20, ... times it where that would give more than max_levels.
SvgLevels svg_contour_levels(double lo, double hi, float interval = 0, int max_levels = 60);

// The picture's levels: inside the stretch of the colour scale that the data
// reach, so that every line has its colour on the bar, and not within a
// hundredth of that span of an extreme that no node passes.
SvgLevels svg_picture_levels(const SvgScale& scale, float interval);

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

// Marching squares over the nodes and on out to the edge of the outer nodes'
// cells, half a spacing beyond them, over which each outer node's value holds
// (so lines there run straight out, and no level appears that no node has).
// A cell whose four corners straddle the level in a saddle is split by the
// mean of its corners: when the mean is above the level the two high corners
// are joined. Cells with a corner that has no data are left out, so lines end
// at them; open lines otherwise end on the field's edge, or on a boundary:
// what lies strictly beyond one is cut away.
std::vector<SvgContour> svg_contours(const SvgField& field, double level);

}  // namespace report
