/*
 * Finds room for labels on a drawing whose occupied boxes are kept in SvgTaken, both as a list and
 * as an index from coarse squares to list positions. svg_take adds a box, and the hit tests look
 * only at boxes filed under the squares a candidate touches. The two searches, beside a mark and
 * along a line, try positions in order of preference and return the first free one. They record
 * nothing, so a label blocks later ones only after svg_take.
 */
#include "report/labels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace report {
namespace {

constexpr double kSquare = 32;  // pixels

// Calls f with the key of each square b touches until f returns true. Floor keeps negative
// coordinates in their own squares: x from -5 to 40 covers columns -1, 0 and 1.
template <typename F>
void each_square(const SvgBox& b, F f) {
  const auto sx0 = static_cast<std::int64_t>(std::floor(b.x0 / kSquare));
  const auto sx1 = static_cast<std::int64_t>(std::floor(b.x1 / kSquare));
  const auto sy0 = static_cast<std::int64_t>(std::floor(b.y0 / kSquare));
  const auto sy1 = static_cast<std::int64_t>(std::floor(b.y1 / kSquare));
  for (auto sy = sy0; sy <= sy1; ++sy) {
    for (auto sx = sx0; sx <= sx1; ++sx) {
      // Squares that shared a key would only bring more boxes to the exact overlap test, not a
      // false hit.
      if (f(sx * 1000003 + sy)) return;
    }
  }
}

bool free(const SvgBox& b, const SvgBox& inside, std::span<const SvgTaken* const> avoid) {
  if (!b.within(inside)) return false;
  return std::none_of(avoid.begin(), avoid.end(),
                      [&](const SvgTaken* t) { return svg_hits(*t, b); });
}

}  // namespace

void svg_take(SvgTaken& taken, const SvgBox& box) {
  taken.boxes.push_back(box);
  each_square(box, [&](std::int64_t key) {
    // The squares hold positions in boxes, so removing or reordering boxes would break the index.
    taken.squares[key].push_back(taken.boxes.size() - 1);
    return false;
  });
}

bool svg_hits(const SvgTaken& taken, const SvgBox& box) {
  bool hit = false;
  each_square(box, [&](std::int64_t key) {
    const auto square = taken.squares.find(key);
    if (square == taken.squares.end()) return false;
    hit = std::any_of(square->second.begin(), square->second.end(),
                      [&](std::size_t k) { return taken.boxes[k].overlaps(box); });
    // Stopping at the first hit also keeps the next square from overwriting it with false.
    return hit;
  });
  return hit;
}

// As svg_hits, but passes over boxes that contain the point mark, edges included.
bool svg_hits_other(const SvgTaken& taken, const SvgBox& box, SvgPixel mark) {
  bool hit = false;
  each_square(box, [&](std::int64_t key) {
    const auto square = taken.squares.find(key);
    if (square == taken.squares.end()) return false;
    hit = std::any_of(square->second.begin(), square->second.end(), [&](std::size_t k) {
      const SvgBox& b = taken.boxes[k];
      const bool holds = mark.x >= b.x0 && mark.x <= b.x1 && mark.y >= b.y0 && mark.y <= b.y1;
      return !holds && b.overlaps(box);
    });
    return hit;
  });
  return hit;
}

// Zero when the boxes touch or overlap; boxes 3 apart across and 4 apart down give 5.
double svg_gap(const SvgBox& a, const SvgBox& b) {
  const double dx = std::max({0.0, a.x0 - b.x1, b.x0 - a.x1});
  const double dy = std::max({0.0, a.y0 - b.y1, b.y0 - a.y1});
  return std::hypot(dx, dy);
}

std::optional<SvgSpot> svg_spot_beside(const SvgBox& mark, double w, double h, const SvgBox& inside,
                                       std::span<const SvgTaken* const> avoid,
                                       const SvgAccept& accept, double reach) {
  const double cx = (mark.x0 + mark.x1) / 2, cy = (mark.y0 + mark.y1) / 2;
  // Directions in order of preference: upper right, right, lower right, up,
  // down, upper left, left, lower left.
  constexpr std::array<std::array<int, 2>, 8> kWays = {
      {{1, -1}, {1, 0}, {1, 1}, {0, -1}, {0, 1}, {-1, -1}, {-1, 0}, {-1, 1}}};
  for (double off : {0.0, 4.0, 9.0, 15.0, 22.0, 30.0, 40.0, 50.0, 60.0}) {
    if (off > reach) break;
    for (const auto& [dx, dy] : kWays) {
      // A diagonal offset is split between both axes so that the corners end up off apart: 4
      // becomes about 2.83 each way.
      const double d = (dx != 0 && dy != 0) ? off * std::numbers::sqrt2 / 2 : off;
      // Centred above or beside a mark near the edge, a label slides in.
      const double x0 = dx > 0 ? mark.x1 + d
                        : dx < 0
                            ? mark.x0 - d - w
                            : std::clamp(cx - w / 2, inside.x0, std::max(inside.x0, inside.x1 - w));
      // The inner max keeps clamp's bounds in order when the label is larger than inside.
      const double y0 = dy > 0 ? mark.y1 + d
                        : dy < 0
                            ? mark.y0 - d - h
                            : std::clamp(cy - h / 2, inside.y0, std::max(inside.y0, inside.y1 - h));
      const SvgBox b{x0, y0, x0 + w, y0 + h};
      // The flag is also set at offset 0 if sliding in has parted the label from its mark.
      const SvgSpot spot{b, off > 0 || svg_gap(b, mark) > 0};
      if (free(b, inside, avoid) && accept(spot)) return spot;
    }
  }
  return std::nullopt;
}

std::optional<SvgLineSpot> svg_spot_along(std::span<const SvgPixel> p, double w,
                                          const SvgBox& inside,
                                          std::span<const SvgTaken* const> avoid, double least) {
  double length = 0;
  for (std::size_t i = 1; i < p.size(); ++i) {
    length += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
  }
  // The test for an empty line matters when least is 0, since along ends with p.back().
  if (p.empty() || length < least * w) return std::nullopt;
  auto along = [&](double at) {
    double walked = 0;
    for (std::size_t i = 1; i < p.size(); ++i) {
      const double seg = std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
      // Repeated points give a segment of length 0, which must not become a divisor.
      if (walked + seg >= at && seg > 0) {
        const double u = (at - walked) / seg;
        return SvgPixel{p[i - 1].x + u * (p[i].x - p[i - 1].x),
                        p[i - 1].y + u * (p[i].y - p[i - 1].y)};
      }
      walked += seg;
    }
    return p.back();
  };
  // On a short line the label may reach nearer its ends.
  const double keep = length >= 3 * w ? w : w / 2;
  // Steps outward from the middle by turns: 0, 15, -15, 30, -30. A line of 100 with w 40 has keep
  // 20, so it stops there.
  for (double off = 0; std::fabs(off) <= std::max(0.0, length / 2 - keep);
       off = off > 0 ? -off : 15 - off) {
    const double at = length / 2 + off;
    const SvgPixel c = along(at), before = along(at - w / 2), after = along(at + w / 2);
    double angle = std::atan2(after.y - before.y, after.x - before.x) * 180 / std::numbers::pi;
    // Turns text that would stand upside down: 135 degrees becomes -45.
    if (angle > 90) angle -= 180;
    if (angle < -90) angle += 180;
    const double half = w / 2 + 2, rad = angle * std::numbers::pi / 180;
    // Half sizes of the upright box around the tilted label: with w 40, 22 by 8.5 when level and
    // 8.5 by 22 when vertical.
    const double ex = std::fabs(std::cos(rad)) * half + std::fabs(std::sin(rad)) * 8.5;
    const double ey = std::fabs(std::sin(rad)) * half + std::fabs(std::cos(rad)) * 8.5;
    const SvgBox b{c.x - ex, c.y - ey, c.x + ex, c.y + ey};
    if (free(b, inside, avoid)) return SvgLineSpot{c.x, c.y, angle, b};
  }
  return std::nullopt;
}

}  // namespace report
