// Where the picture's labels go: the boxes that marks and placed labels take,
// and the search for a free place beside a mark or along a line. Pixels, y
// down.
#pragma once

#include <cstdint>
#include <functional>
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
struct SvgPixel {
  double x = 0, y = 0;
};

// As svg_hits, not counting the boxes that hold the point: a mark's own
// symbol, and those of marks at the same place.
bool svg_hits_other(const SvgTaken& taken, const SvgBox& box, SvgPixel mark);
// The gap between two boxes; 0 when they touch or overlap.
double svg_gap(const SvgBox& a, const SvgBox& b);

// A label's place beside a mark: its box, and whether it stands off the mark
// so that a leader must join them.
struct SvgSpot {
  SvgBox box;
  bool leader = false;
};

// The first free place for a w by h label beside the mark's box, inside
// `inside`, clear of every box of `avoid` and taken by `accept`: touching the
// mark, the upper right first, then further out along the same directions, at
// most `reach` pixels off.
using SvgAccept = std::function<bool(const SvgSpot&)>;
std::optional<SvgSpot> svg_spot_beside(const SvgBox& mark, double w, double h, const SvgBox& inside,
                                       std::span<const SvgTaken* const> avoid,
                                       const SvgAccept& accept, double reach = 60);

// A label of width w written along a line: its centre, its angle in degrees
// (never upside down) and the box it takes.
struct SvgLineSpot {
  double x = 0, y = 0, angle = 0;
  SvgBox box;
};

// The middle of the line first, then every 15 px further out to either side;
// none on a line shorter than `least` labels.
std::optional<SvgLineSpot> svg_spot_along(std::span<const SvgPixel> line, double w,
                                          const SvgBox& inside,
                                          std::span<const SvgTaken* const> avoid, double least = 3);

}  // namespace report
