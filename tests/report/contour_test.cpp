// Round contour levels, and marching squares on synthetic fields with known
// answers.
#include "report/contour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"

namespace {

using namespace svgtest;
using report::SvgContour;
using report::SvgLevels;

struct LevelCase {
  double lo, hi;
  int mantissa, exponent;
  std::int64_t first, last;
};

const LevelCase kLevelCases[] = {
    {0, 10, 1, 0, 1, 9},            // 1 .. 9
    {0.01, 30.8, 2, 0, 1, 15},      // 2 .. 30
    {-10.6, 30.8, 5, 0, -2, 6},     // -10 .. 30
    {0.0012, 0.0093, 1, -3, 2, 9},  // 0.002 .. 0.009
    {1000.01, 1000.02, 1, -3, 1000011, 1000019},
    {-247, 0, 2, 1, -12, -1},  // -240 .. -20; 0 is an end, not a level
    {3, 4.2, 1, -1, 31, 41},   // 3.1 .. 4.1
    {0, 1e6, 1, 5, 1, 9},
};

TEST(SvgLevels, StepForRange) {
  for (const LevelCase& c : kLevelCases) {
    SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi));
    const SvgLevels l = report::svg_contour_levels(c.lo, c.hi);
    EXPECT_EQ(l.mantissa, c.mantissa);
    EXPECT_EQ(l.exponent, c.exponent);
    EXPECT_EQ(l.first, c.first);
    EXPECT_EQ(l.last, c.last);
  }
}

TEST(SvgLevels, NoLevelsForAnEmptyOrBrokenRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (auto [lo, hi] : {std::pair{5.0, 5.0}, {3.0, 2.0}, {nan, 1.0}, {0.0, inf}, {-inf, inf}}) {
    EXPECT_EQ(report::svg_contour_levels(lo, hi).count(), 0) << lo << " .. " << hi;
  }
}

TEST(SvgLevels, EveryRangeGetsAboutEightToFifteenRoundLevelsInside) {
  std::uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  std::int64_t fewest = 100, most = 0;
  for (int n = 0; n < 20000; ++n) {
    const double scale = std::pow(10.0, std::floor(next() * 16) - 8);
    const double lo = (next() * 2 - 1) * scale * 5, hi = lo + (0.001 + next()) * scale;
    const SvgLevels l = report::svg_contour_levels(lo, hi);
    ASSERT_TRUE(l.mantissa == 1 || l.mantissa == 2 || l.mantissa == 5) << lo << " .. " << hi;
    ASSERT_GT(l.value(l.first), lo);
    ASSERT_LE(l.value(l.first - 1), lo);
    ASSERT_LT(l.value(l.last), hi);
    ASSERT_GE(l.value(l.last + 1), hi);
    fewest = std::min(fewest, l.count());
    most = std::max(most, l.count());
  }
  // No step of 1, 2 or 5 fits every span inside 8..15 exactly.
  EXPECT_GE(fewest, 7);
  EXPECT_LE(most, 18);
}

struct LabelCase {
  int mantissa, exponent;
  std::int64_t k;
  const char* label;
};

const LabelCase kLabelCases[] = {
    {5, -1, 3, "1.5"},
    {1, -3, 25, "0.025"},
    {2, 2, -3,
     "\xE2\x88\x92"
     "600"},
    {5, -1, 0, "0"},
    {2, -1, 5, "1.0"},
    {1, 0, -7,
     "\xE2\x88\x92"
     "7"},
    {5, -2, 1, "0.05"},
    {1, -3, 1000011, "1000.011"},
    {2, -2, -1,
     "\xE2\x88\x92"
     "0.02"},
};

TEST(SvgLevels, LabelsAreExactDecimals) {
  for (const LabelCase& c : kLabelCases) {
    const SvgLevels l{c.mantissa, c.exponent, 0, 0};
    EXPECT_EQ(l.label(c.k), c.label);
  }
}

struct IntervalCase {
  double lo, hi;
  float interval;
  std::int64_t mantissa;
  int exponent;
  std::int64_t first, last;
  const char* first_label;
};

// Every multiple of the interval strictly inside the range, zero included;
// when they would be too many, multiples of 2, 5, 10, ... times it.
const IntervalCase kIntervalCases[] = {
    {0, 121, 10, 1, 1, 1, 12, "10"},
    {-4.4, 80, 5, 5, 0, 0, 15, "0"},
    {0.3, 1.05, 0.1f, 1, -1, 4, 10, "0.4"},
    {0, 30, 2.5f, 25, -1, 1, 11, "2.5"},
    {-3, 30, 0.01f, 1, 0, -2, 29,
     "\xE2\x88\x92"
     "2"},
    {0, 100, 0.01f, 2, 0, 1, 49, "2"},
    {1e5, 2e5, 1e-3f, 2, 3, 51, 99, "102000"},
};

TEST(SvgLevels, GivenIntervalGivesItsMultiples) {
  for (const IntervalCase& c : kIntervalCases) {
    SCOPED_TRACE(std::to_string(c.lo) + " .. " + std::to_string(c.hi) + " every " +
                 std::to_string(c.interval));
    const SvgLevels l = report::svg_contour_levels(c.lo, c.hi, c.interval);
    EXPECT_EQ(l.mantissa, c.mantissa);
    EXPECT_EQ(l.exponent, c.exponent);
    EXPECT_EQ(l.first, c.first);
    EXPECT_EQ(l.last, c.last);
    EXPECT_EQ(l.label(l.first), c.first_label);
    EXPECT_LE(l.count(), 60);
  }
  // Zero, or what is not a positive number, leaves the choice to the data.
  for (float none : {0.0f, -5.0f, kNaN, kInf}) {
    const SvgLevels l = report::svg_contour_levels(0, 10, none);
    EXPECT_EQ(l.mantissa, 1) << none;
    EXPECT_EQ(l.first, 1) << none;
    EXPECT_EQ(l.last, 9) << none;
  }
}

// The worked example peaks at 14.02 on one node: 14 would ring a speck.
// A mound of a thousandth of a foot still gets its zero line.
TEST(SvgLevels, PictureLevelsLeaveOutSpecksButKeepZero) {
  Grid g;
  const float rows[2][3] = {{6.69f, 14.02f, 6.69f}, {6.14f, 6.69f, 6.14f}};
  for (int j = 1; j <= 2; ++j) {
    for (int i = 1; i <= 3; ++i) g.at(i, j) = rows[j - 1][i - 1];
  }
  const SvgLevels worked =
      report::svg_picture_levels(report::svg_scale(field_of(make_map(g, 3, 2))), 0);
  EXPECT_EQ(worked.value(worked.first), 7);
  EXPECT_EQ(worked.value(worked.last), 13);

  Grid h;
  add_bump(h, 30, 30, 10, 10, 50, 4);
  h.at(25, 25) = -0.001f;
  const SvgLevels mound =
      report::svg_picture_levels(report::svg_scale(field_of(make_map(h, 30, 30))), 0);
  EXPECT_EQ(mound.first, 0);
}

// ---------------------------------------------------------------- contours

double signed_area(const SvgContour& c) {
  double a = 0;
  for (std::size_t i = 0; i < c.points.size(); ++i) {
    const auto& p = c.points[i];
    const auto& q = c.points[(i + 1) % c.points.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

// On a line of the lattice the lines are traced on: the nodes' rows and
// columns, and the field's edges half a spacing beyond the outer nodes.
bool on_lattice(const report::SvgPoint& p, int nx, int ny) {
  auto line = [](double v, int n) { return v == std::floor(v) || v == 0.5 || v == n + 0.5; };
  return line(p.x, nx) || line(p.y, ny);
}

bool on_border(const report::SvgPoint& p, int nx, int ny) {
  return p.x == 0.5 || p.x == nx + 0.5 || p.y == 0.5 || p.y == ny + 0.5;
}

// The line's crossing of the cell between nodes (1, 1) and (2, 2), in the
// order travelled.
std::pair<report::SvgPoint, report::SvgPoint> through_cell(const SvgContour& line) {
  std::vector<report::SvgPoint> in;
  for (const auto& p : line.points) {
    if (p.x >= 1 && p.x <= 2 && p.y >= 1 && p.y <= 2) in.push_back(p);
  }
  EXPECT_EQ(in.size(), 2u);
  if (in.size() != 2) return {};
  return {in[0], in[1]};
}

TEST(SvgContours, RingAroundAConeFollowsItsCircle) {
  // A cone (or a pit) of slope 1 per node: level L lies on a circle of radius
  // |20 - L| around node (21, 21).
  for (double sign : {1.0, -1.0}) {
    Grid g;
    for (int j = 1; j <= 41; ++j) {
      for (int i = 1; i <= 41; ++i) {
        g.at(i, j) = static_cast<float>(sign * (20 - std::hypot(i - 21, j - 21)));
      }
    }
    const SvgMap m = make_map(g, 41, 41);
    for (double radius : {1.5, 4.25, 9.7, 17.0}) {
      SCOPED_TRACE("sign " + std::to_string(sign) + ", radius " + std::to_string(radius));
      const auto lines = report::svg_contours(field_of(m), sign * (20 - radius));
      ASSERT_EQ(lines.size(), 1u);
      const SvgContour& ring = lines[0];
      EXPECT_TRUE(ring.closed);
      ASSERT_GE(ring.points.size(), 8u);
      for (const auto& p : ring.points) {
        EXPECT_TRUE(on_lattice(p, 41, 41));
        // Linear interpolation between nodes of a cone errs by far less than a cell.
        EXPECT_NEAR(std::hypot(p.x - 21, p.y - 21), radius, 0.05);
      }
      // High ground on the left: round a peak counter-clockwise, a pit clockwise.
      const double area = signed_area(ring);
      EXPECT_GT(sign * area, 0);
      // A polygon with its corners on the circle: a little less than the disc.
      EXPECT_LT(std::fabs(area), std::numbers::pi * (radius + 0.05) * (radius + 0.05));
      EXPECT_GT(std::fabs(area), 0.85 * std::numbers::pi * radius * radius);
    }
  }
}

struct SaddleCase {
  float bl, br, tr, tl;
  double level;
  std::set<std::pair<int, int>> cut_off;  // the corners that the two lines isolate
};

// Corner values 1 and 0 on the diagonals; their mean is 0.5.
const SaddleCase kSaddleCases[] = {
    {1, 0, 1, 0, 0.4, {{2, 1}, {1, 2}}},  // mean above: high corners joined
    {1, 0, 1, 0, 0.6, {{1, 1}, {2, 2}}},  // mean below: high corners apart
    {0, 1, 0, 1, 0.4, {{1, 1}, {2, 2}}},
    {0, 1, 0, 1, 0.6, {{2, 1}, {1, 2}}},
};

TEST(SvgContours, SaddleIsSplitByTheMeanOfItsCorners) {
  for (const SaddleCase& c : kSaddleCases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + ", bl " + std::to_string(c.bl));
    Grid g;
    g.at(1, 1) = c.bl;
    g.at(2, 1) = c.br;
    g.at(2, 2) = c.tr;
    g.at(1, 2) = c.tl;
    const auto lines = report::svg_contours(field_of(make_map(g, 2, 2)), c.level);
    ASSERT_EQ(lines.size(), 2u);
    std::set<std::pair<int, int>> cut;
    for (const SvgContour& line : lines) {
      // Across the cell and on straight to the field's edge at both ends.
      ASSERT_EQ(line.points.size(), 4u);
      EXPECT_FALSE(line.closed);
      EXPECT_TRUE(on_border(line.points.front(), 2, 2) && on_border(line.points.back(), 2, 2));
      const auto [a, b] = through_cell(line);
      double mx = 0, my = 0;
      for (const auto& p : line.points) {
        mx += p.x / 4;
        my += p.y / 4;
      }
      const std::pair<int, int> corner{mx < 1.5 ? 1 : 2, my < 1.5 ? 1 : 2};
      cut.insert(corner);
      // The high side lies to the left of the direction of travel.
      const double cross = (b.x - a.x) * (corner.second - a.y) - (b.y - a.y) * (corner.first - a.x);
      const bool high = static_cast<double>(g.at(corner.first, corner.second)) > c.level;
      EXPECT_EQ(cross > 0, high);
    }
    EXPECT_EQ(cut, c.cut_off);
  }
}

// Each end of an open line lies on the field's edge or on an edge beside a
// cell that was left out for want of data; cells reach half a spacing beyond
// the outer nodes, which lend them their values.
bool is_proper_end(const report::SvgPoint& p, Grid& g, int nx, int ny) {
  if (on_border(p, nx, ny)) return true;
  auto missing = [&](int i, int j) {
    if (i < 0 || j < 0 || i > nx || j > ny) return true;
    for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
      if (!std::isfinite(g.at(std::clamp(i + di, 1, nx), std::clamp(j + dj, 1, ny)))) return true;
    }
    return false;
  };
  const int i = static_cast<int>(std::floor(p.x)), j = static_cast<int>(std::floor(p.y));
  if (p.y == j) return missing(i, j) || missing(i, j - 1);  // on an east-west edge
  return missing(i, j) || missing(i - 1, j);
}

TEST(SvgContours, LinesCloseOrEndOnTheEdgeOrAtNoData) {
  for (bool gaps : {false, true}) {
    SCOPED_TRACE(gaps ? "with gaps" : "complete");
    Grid g;
    const int nx = 60, ny = 45;
    add_bump(g, nx, ny, 15, 20, 8, 6);
    add_bump(g, nx, ny, 40, 30, -5, 4);
    add_bump(g, nx, ny, 52, 8, 6, 9);
    add_bump(g, nx, ny, 30, 5, 3, 2);
    if (gaps) {
      for (int j = 10; j <= 14; ++j) g.at(38, j) = kNaN;
      g.at(15, 20) = kInf;
      g.at(41, 31) = kNaN;
      g.at(60, 20) = kNaN;
    }
    const SvgMap m = make_map(g, nx, ny);
    for (double level : {-4.0, -1.5, -0.25, 0.5, 1.0, 2.5, 4.0, 6.0, 7.5}) {
      SCOPED_TRACE("level " + std::to_string(level));
      std::set<std::pair<double, double>> seen;
      for (const SvgContour& line : report::svg_contours(field_of(m), level)) {
        if (line.closed) {
          EXPECT_GE(line.points.size(), 3u);
        } else {
          EXPECT_TRUE(is_proper_end(line.points.front(), g, nx, ny));
          EXPECT_TRUE(is_proper_end(line.points.back(), g, nx, ny));
        }
        for (const auto& p : line.points) {
          EXPECT_TRUE(on_lattice(p, nx, ny));
          EXPECT_TRUE(seen.insert({p.x, p.y}).second) << "point used twice: " << p.x << ", " << p.y;
        }
      }
    }
  }
}

// The worked example's three by two nodes: every line runs on to the edge of
// the coloured cells, the bottom edge among them, where the well's row is.
TEST(SvgContours, LinesOfATinyGridReachTheEdgeOfItsCells) {
  Grid g;
  const float rows[2][3] = {{6.69f, 14.02f, 6.69f}, {6.14f, 6.69f, 6.14f}};
  for (int j = 1; j <= 2; ++j) {
    for (int i = 1; i <= 3; ++i) g.at(i, j) = rows[j - 1][i - 1];
  }
  for (double level = 7; level <= 14; level += 1) {
    SCOPED_TRACE("level " + std::to_string(level));
    const auto lines = report::svg_contours(field_of(make_map(g, 3, 2)), level);
    ASSERT_EQ(lines.size(), 1u);
    const SvgContour& line = lines[0];
    EXPECT_FALSE(line.closed);
    EXPECT_TRUE(on_border(line.points.front(), 3, 2));
    EXPECT_TRUE(on_border(line.points.back(), 3, 2));
    EXPECT_EQ(line.points.front().y, 0.5);
    EXPECT_EQ(line.points.back().y, 0.5);
  }
}

// Beyond the outer nodes each holds its value out to the field's edge, so a
// line that meets the outer row or column of nodes between two of them runs
// on from there at right angles to the edge, straight to it, and ends there:
// both ends of every open line on the edge, each joined to the point straight
// in from it on the outer nodes.
::testing::AssertionResult runs_out_to_the_edge(const SvgContour& line, int nx, int ny) {
  const auto& pts = line.points;
  auto at = [&](std::size_t k) { return pts[(k + pts.size()) % pts.size()]; };
  auto beside = [&](std::size_t k, report::SvgPoint q) {
    for (std::size_t n : {k - 1, k + 1}) {
      if ((line.closed || n < pts.size()) && at(n).x == q.x && at(n).y == q.y) return true;
    }
    return false;
  };
  auto where = [](report::SvgPoint p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
  };
  for (std::size_t k = 0; k < pts.size(); ++k) {
    const report::SvgPoint p = pts[k];
    const bool end = !line.closed && (k == 0 || k + 1 == pts.size());
    if (end && !on_border(p, nx, ny)) {
      return ::testing::AssertionFailure() << "ends at " << where(p) << " inside the field";
    }
    // Where straight out from the outer nodes, or straight in from the edge, it must go.
    std::vector<report::SvgPoint> next_to;
    const bool between_columns = p.x != std::floor(p.x) && p.x > 1 && p.x < nx;
    const bool between_rows = p.y != std::floor(p.y) && p.y > 1 && p.y < ny;
    if (between_columns && p.y == 1) next_to.push_back({p.x, 0.5});
    if (between_columns && p.y == ny) next_to.push_back({p.x, ny + 0.5});
    if (between_rows && p.x == 1) next_to.push_back({0.5, p.y});
    if (between_rows && p.x == nx) next_to.push_back({nx + 0.5, p.y});
    if (end && p.y == 0.5) next_to.push_back({p.x, 1});
    if (end && p.y == ny + 0.5) next_to.push_back({p.x, static_cast<double>(ny)});
    if (end && p.x == 0.5) next_to.push_back({1, p.y});
    if (end && p.x == nx + 0.5) next_to.push_back({static_cast<double>(nx), p.y});
    for (const report::SvgPoint& q : next_to) {
      if (!beside(k, q)) {
        return ::testing::AssertionFailure() << where(p) << " is not joined to " << where(q);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

struct TinyCase {
  const char* name;
  int nx, ny;
  SvgWell well;
};

// One well's cone on grids of a few nodes, the well on a corner, on an edge
// or between nodes, so that lines meet every side of the outer nodes.
const TinyCase kTinyCases[] = {
    {"worked example's cone", 3, 2, {2, 1, 100000}},
    {"2 by 2, corner", 2, 2, {1, 1, 100000}},
    {"3 by 2, between", 3, 2, {1.5f, 1.3f, 100000}},
    {"2 by 3, west", 2, 3, {1, 2, 100000}},
    {"1 by 6", 1, 6, {1, 2, 100000}},
    {"6 by 1", 6, 1, {5, 1, 100000}},
    {"4 by 4, recharge", 4, 4, {4, 2.5f, -100000}},
};

TEST(SvgContours, LinesMeetingTheOuterNodesRunStraightOnToTheEdge) {
  for (const TinyCase& c : kTinyCases) {
    SCOPED_TRACE(c.name);
    Grid g;
    const SvgMap m = make_map(g, c.nx, c.ny, {c.well});
    add_theis(g, m, c.well);
    float lo = g.at(1, 1), hi = lo;
    for (int j = 1; j <= c.ny; ++j) {
      for (int i = 1; i <= c.nx; ++i) {
        lo = std::min(lo, g.at(i, j));
        hi = std::max(hi, g.at(i, j));
      }
    }
    const SvgLevels levels =
        report::svg_contour_levels(static_cast<double>(lo), static_cast<double>(hi));
    ASSERT_GT(levels.count(), 0);
    for (auto k = levels.first; k <= levels.last; ++k) {
      const auto lines = report::svg_contours(field_of(m), levels.value(k));
      EXPECT_FALSE(lines.empty()) << "level " << levels.value(k);
      for (const SvgContour& line : lines) {
        EXPECT_FALSE(line.closed) << "level " << levels.value(k);
        EXPECT_TRUE(runs_out_to_the_edge(line, c.nx, c.ny)) << "level " << levels.value(k);
      }
    }
  }
  // Small grids of every shape with values that tie with the levels and with
  // each other, and with values that do not.
  std::uint32_t seed = 11;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int n = 0; n < 6000; ++n) {
    const int nx = 1 + static_cast<int>(next() % 6), ny = 1 + static_cast<int>(next() % 6);
    Grid g;
    for (int j = 1; j <= ny; ++j) {
      for (int i = 1; i <= nx; ++i) {
        g.at(i, j) = n % 2 == 0 ? static_cast<float>(next() % 5)
                                : static_cast<float>(next() % 40000) / 10000.0f;
      }
    }
    const SvgMap m = make_map(g, nx, ny);
    for (double level = 0.5; level <= 3.5; level += 0.5) {
      for (const SvgContour& line : report::svg_contours(field_of(m), level)) {
        ASSERT_TRUE(runs_out_to_the_edge(line, nx, ny))
            << nx << " by " << ny << ", grid " << n << ", level " << level;
      }
    }
  }
}

// A single row or column of nodes is a strip of cells: a level between two
// nodes crosses it from edge to edge.
TEST(SvgContours, StripsAreCrossedAndSingleNodesGiveNoLines) {
  Grid g;
  g.at(1, 1) = 5;
  for (auto [nx, ny] : {std::pair{0, 0}, {1, 1}, {-3, 4}, {4, 0}}) {
    EXPECT_TRUE(report::svg_contours(field_of(make_map(g, nx, ny)), 2.5).empty())
        << nx << " by " << ny;
  }
  for (auto [nx, ny] : {std::pair{5, 1}, {1, 5}, {2, 2}}) {
    SCOPED_TRACE(std::to_string(nx) + " by " + std::to_string(ny));
    const auto lines = report::svg_contours(field_of(make_map(g, nx, ny)), 2.5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(on_border(lines[0].points.front(), nx, ny));
    EXPECT_TRUE(on_border(lines[0].points.back(), nx, ny));
    for (const auto& p : lines[0].points) {
      EXPECT_EQ(ny == 1 ? p.x : nx == 1 ? p.y : 1.5, 1.5);
    }
  }
}

// Every pattern of corners above and below the level in one cell: a line
// crosses each side whose corners straddle the level, at its middle, runs
// straight on to the field's edge, and keeps the high corners on its left.
// Saddles are the test above's.
TEST(SvgContours, EveryCornerPatternOfOneCell) {
  const std::pair<int, int> corner[4] = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
  for (int above = 0; above < 16; ++above) {
    if (above == 5 || above == 10) continue;
    SCOPED_TRACE("corners above: " + std::to_string(above));
    Grid g;
    for (int c = 0; c < 4; ++c) {
      g.at(corner[c].first, corner[c].second) = (above >> c) & 1 ? 1.0f : 0.0f;
    }
    // The middles of straddled sides, and the points straight out from them.
    std::set<std::pair<double, double>> want;
    for (int c = 0; c < 4; ++c) {
      const int d = (c + 1) % 4;
      if (((above >> c) & 1) == ((above >> d) & 1)) continue;
      const double x = (corner[c].first + corner[d].first) / 2.0;
      const double y = (corner[c].second + corner[d].second) / 2.0;
      want.insert({x, y});
      if (x == 1 || x == 2) want.insert({x == 1 ? 0.5 : 2.5, y});
      if (y == 1 || y == 2) want.insert({x, y == 1 ? 0.5 : 2.5});
    }
    const auto lines = report::svg_contours(field_of(make_map(g, 2, 2)), 0.5);
    ASSERT_EQ(lines.size(), want.empty() ? 0u : 1u);
    if (lines.empty()) continue;
    const SvgContour& line = lines[0];
    EXPECT_FALSE(line.closed);
    std::set<std::pair<double, double>> got;
    for (const auto& p : line.points) got.insert({p.x, p.y});
    EXPECT_EQ(got, want);
    const auto [a, b] = through_cell(line);
    for (int c = 0; c < 4; ++c) {
      const double cross =
          (b.x - a.x) * (corner[c].second - a.y) - (b.y - a.y) * (corner[c].first - a.x);
      EXPECT_EQ(cross > 0, ((above >> c) & 1) == 1) << "corner " << c;
    }
  }
}

}  // namespace
