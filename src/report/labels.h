// Where the picture's labels go: the boxes that marks and placed labels take,
// and the search for a free place beside a mark or along a line. Pixels, y
// down.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace report {

struct SvgBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool overlaps(const SvgBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  bool within(const SvgBox& o) const {
    return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1;
  }
};

// Boxes by the squares of a coarse grid they touch, so that a test of overlap
// looks at the neighbourhood only.
struct SvgTaken {
  std::vector<SvgBox> boxes;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> squares;
};

void svg_take(SvgTaken& taken, const SvgBox& box);
bool svg_hits(const SvgTaken& taken, const SvgBox& box);

// A label's place beside a mark: its box, and whether it stands off the mark
// so that a leader must join them.
struct SvgSpot {
  SvgBox box;
  bool leader = false;
};

// The first free place for a w by h label beside the mark's box, inside
// `inside` and clear of every box of `avoid`: touching the mark, the upper
// right first, then further out along the same directions.
std::optional<SvgSpot> svg_spot_beside(const SvgBox& mark, double w, double h, const SvgBox& inside,
                                       std::span<const SvgTaken* const> avoid);

struct SvgPixel {
  double x = 0, y = 0;
};

// A label of width w written along a line: its centre, its angle in degrees
// (never upside down) and the box it takes.
struct SvgLineSpot {
  double x = 0, y = 0, angle = 0;
  SvgBox box;
};

// The middle of the line first, then every 15 px further out to either side;
// none on a line shorter than three labels.
std::optional<SvgLineSpot> svg_spot_along(std::span<const SvgPixel> line, double w,
                                          const SvgBox& inside,
                                          std::span<const SvgTaken* const> avoid);

}  // namespace report
