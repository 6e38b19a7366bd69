// The drawdown picture: its colour scale, its round contour levels, marching
// squares on synthetic fields with known answers, and whole documents checked
// by an XML parser and by rendering them and reading the pixels back.
//
// Set DRAWDOWN_SVG_KEEP to a folder to keep the rendered documents and PNGs.
#include "report/svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "png_decode.h"
#include "support/run_program.h"

namespace {

using report::SvgContour;
using report::SvgLevels;
using report::SvgMap;
using report::SvgRgb;
using report::SvgWell;

constexpr int kStride = 300;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The published viridis map at its ends and its middle.
constexpr SvgRgb kDeepest{68, 1, 84};
constexpr SvgRgb kMiddle{33, 145, 140};
constexpr SvgRgb kHighest{253, 231, 37};
constexpr SvgRgb kGrey{128, 128, 128};

struct Grid {
  std::vector<float> v = std::vector<float>(kStride * kStride, 0.0f);
  float& at(int i, int j) { return v[static_cast<std::size_t>((j - 1) * kStride + (i - 1))]; }
};

SvgMap make_map(const Grid& g, int nx, int ny, std::vector<SvgWell> wells = {}) {
  SvgMap m;
  m.NX = nx;
  m.NY = ny;
  m.DX = 100;
  m.T = 10000;
  m.S = 0.0001f;
  m.TDAYS = 1.5f;
  m.values = g.v.data();
  m.wells = std::move(wells);
  return m;
}

// Adds one well's drawdown after the transient well solution, W(u) = E1(u).
void add_theis(Grid& g, const SvgMap& m, const SvgWell& w) {
  for (int j = 1; j <= m.NY; ++j) {
    for (int i = 1; i <= m.NX; ++i) {
      const double r = std::max(
          1.0, std::hypot(i - static_cast<double>(w.x), j - static_cast<double>(w.y)) * m.DX);
      const double u = 1.87025 * r * r * static_cast<double>(m.S) /
                       (static_cast<double>(m.T) * static_cast<double>(m.TDAYS));
      const double W = u > 160 ? 0 : -std::expint(-u);
      g.at(i, j) += static_cast<float>(static_cast<double>(w.q) * W /
                                       (4 * std::numbers::pi * static_cast<double>(m.T)));
    }
  }
}

// A dozen wells, two of them recharging, on 100 by 100 nodes.
SvgMap well_field(Grid& g) {
  const std::vector<SvgWell> wells = {{22, 70, 120000}, {35, 48, 150000}, {33, 40, 90000},
                                      {60, 25, 140000}, {70, 13, 100000}, {80, 72, 80000},
                                      {74, 86, 110000}, {3, 80, 60000},   {91, 74, 70000},
                                      {42, 59, 130000}, {84, 6, -160000}, {83, 66, -120000}};
  SvgMap m = make_map(g, 100, 100, wells);
  for (const SvgWell& w : wells) add_theis(g, m, w);
  return m;
}

// A smooth bump of height h and width sigma (nodes) centred on node (ci, cj),
// cut to exactly zero beyond four widths.
void add_bump(Grid& g, int nx, int ny, int ci, int cj, double h, double sigma) {
  for (int j = 1; j <= ny; ++j) {
    for (int i = 1; i <= nx; ++i) {
      const double r2 = (i - ci) * (i - ci) + (j - cj) * (j - cj);
      if (r2 > 16 * sigma * sigma) continue;
      g.at(i, j) += static_cast<float>(h * std::exp(-r2 / (2 * sigma * sigma)));
    }
  }
}

::testing::AssertionResult near(SvgRgb want, SvgRgb got, int tolerance) {
  const int d =
      std::max({std::abs(want.r - got.r), std::abs(want.g - got.g), std::abs(want.b - got.b)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "colour (" << int{got.r} << ", " << int{got.g} << ", " << int{got.b}
         << ") is not within " << tolerance << " of (" << int{want.r} << ", " << int{want.g} << ", "
         << int{want.b} << ")";
}

SvgRgb rgb(const std::array<std::uint8_t, 4>& p) {
  return {p[0], p[1], p[2]};
}

bool have_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

void keep(const std::string& name, const std::string& path) {
  const char* folder = std::getenv("DRAWDOWN_SVG_KEEP");
  if (folder == nullptr || *folder == '\0') return;
  std::filesystem::copy_file(path, std::filesystem::path(folder) / name,
                             std::filesystem::copy_options::overwrite_existing);
}

// Renders with rsvg-convert at the document's own size.
svgtest::Image render(const std::string& svg, const std::string& name) {
  testsupport::TempDir dir;
  const std::string in = dir.file(name + ".svg"), out = dir.file(name + ".png");
  testsupport::write_file(in, svg);
  const int status = std::system(
      ("rsvg-convert -o '" + out + "' '" + in + "' 2>'" + dir.file("err") + "'").c_str());
  EXPECT_EQ(status, 0) << testsupport::read_file(dir.file("err"));
  if (status != 0) return {};
  keep(name + ".svg", in);
  keep(name + ".png", out);
  return svgtest::decode_png(testsupport::read_file(out));
}

std::string attribute(const std::string& element, const std::string& name) {
  const auto at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  const auto start = at + name.size() + 3;
  return element.substr(start, element.find('"', start) - start);
}

std::string element(const std::string& svg, const std::string& tag) {
  const auto at = svg.find("<" + tag + " ");
  if (at == std::string::npos) return {};
  return svg.substr(at, svg.find('>', at) - at + 1);
}

// Where the document puts node (I, J): from its raster's box.
struct Placement {
  double x0, y0, w, h;
  int nx, ny;
  double x(double I) const { return x0 + (I - 0.5) * w / nx; }
  double y(double J) const { return y0 + (ny + 0.5 - J) * h / ny; }
};

Placement placement(const std::string& svg, int nx, int ny) {
  const std::string image = element(svg, "image");
  EXPECT_FALSE(image.empty()) << "no raster in the document";
  auto num = [&](const char* a) { return std::stod("0" + attribute(image, a)); };
  return {num("x"), num("y"), num("width"), num("height"), nx, ny};
}

// rsvg-convert smooths an enlarged raster; the pixel whose centre is the node's
// centre still shows the node's own colour.
SvgRgb rendered_at(const svgtest::Image& img, const Placement& p, int I, int J) {
  return rgb(img.at(static_cast<int>(p.x(I)), static_cast<int>(p.y(J))));
}

std::vector<std::string> texts_of_class(const std::string& svg, const std::string& cls) {
  std::vector<std::string> out;
  const std::string mark = "class=\"" + cls + "\">";
  for (auto at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
    const auto start = at + mark.size();
    out.push_back(svg.substr(start, svg.find('<', start) - start));
  }
  return out;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---------------------------------------------------------------- scale

struct ScaleCase {
  const char* name;
  float lo, hi;  // the field runs from lo to hi
  SvgRgb at_zero;
};

// The deepest drawdown always takes the table's dark end and the highest
// mound its bright end; zero moves to whichever end the data leaves free, or
// to the middle.
const ScaleCase kScaleCases[] = {
    {"pumping only", 0.25f, 12.0f, kHighest},
    {"pumping, zero far away", 0.0f, 3.5f, kHighest},
    {"recharge only", -7.5f, -0.5f, kDeepest},
    {"both signs", -3.0f, 20.0f, kMiddle},
    {"both signs, mound deeper", -40.0f, 0.5f, kMiddle},
};

TEST(SvgScale, EndsAndZeroFollowTheSignsOfTheData) {
  for (const ScaleCase& c : kScaleCases) {
    SCOPED_TRACE(c.name);
    Grid g;
    g.at(1, 1) = c.lo;
    g.at(2, 1) = (c.lo + c.hi) / 2;
    g.at(3, 1) = c.hi;
    const auto scale = report::svg_scale(make_map(g, 3, 1));
    EXPECT_EQ(scale.data_min, c.lo);
    EXPECT_EQ(scale.data_max, c.hi);
    EXPECT_TRUE(near(c.at_zero, scale.colour(0.0f), 2));
    if (c.lo < 0) {
      EXPECT_TRUE(near(kHighest, scale.colour(c.lo), 2)) << "highest mound";
    }
    if (c.hi > 0) {
      EXPECT_TRUE(near(kDeepest, scale.colour(c.hi), 2)) << "deepest drawdown";
    }
  }
}

TEST(SvgScale, ColourRunsOneWayAlongTheTableAndIsContinuousAtZero) {
  Grid g;
  g.at(1, 1) = -5;
  g.at(2, 1) = 30;
  const auto scale = report::svg_scale(make_map(g, 2, 1));
  double before = 2;
  for (float v = -5; v <= 30; v += 0.25f) {
    const double p = scale.position(v);
    EXPECT_LT(p, before) << "at " << v;
    before = p;
  }
  EXPECT_NEAR(scale.position(-1e-6f), scale.position(1e-6f), 1e-6);
}

TEST(SvgScale, ValuesThatAreNotFiniteAreNoDataOutsideTheRange) {
  Grid g;
  g.at(1, 1) = kNaN;
  g.at(2, 1) = 2;
  g.at(1, 2) = kInf;
  g.at(2, 2) = -kInf;
  g.at(3, 2) = 5;
  g.at(3, 1) = 3;
  const auto scale = report::svg_scale(make_map(g, 3, 2));
  EXPECT_TRUE(scale.has_gaps);
  EXPECT_EQ(scale.data_min, 2.0f);
  EXPECT_EQ(scale.data_max, 5.0f);
  for (float v : {kNaN, kInf, -kInf}) EXPECT_EQ(scale.colour(v), kGrey);

  Grid empty;
  std::fill(empty.v.begin(), empty.v.end(), kNaN);
  const auto none = report::svg_scale(make_map(empty, 4, 4));
  EXPECT_FALSE(none.has_data);
  EXPECT_EQ(none.lo, 0.0f);
  EXPECT_EQ(none.hi, 0.0f);
}

// ---------------------------------------------------------------- levels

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

bool on_grid_edge(const report::SvgPoint& p) {
  return p.x == std::floor(p.x) || p.y == std::floor(p.y);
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
      const auto lines = report::svg_contours(m, sign * (20 - radius));
      ASSERT_EQ(lines.size(), 1u);
      const SvgContour& ring = lines[0];
      EXPECT_TRUE(ring.closed);
      ASSERT_GE(ring.points.size(), 8u);
      for (const auto& p : ring.points) {
        EXPECT_TRUE(on_grid_edge(p));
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
    const auto lines = report::svg_contours(make_map(g, 2, 2), c.level);
    ASSERT_EQ(lines.size(), 2u);
    std::set<std::pair<int, int>> cut;
    for (const SvgContour& line : lines) {
      ASSERT_EQ(line.points.size(), 2u);
      EXPECT_FALSE(line.closed);
      const auto& a = line.points[0];
      const auto& b = line.points[1];
      const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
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

// Each end of an open line lies on the grid's border or on an edge beside a
// cell that was left out for want of data.
bool is_proper_end(const report::SvgPoint& p, Grid& g, int nx, int ny) {
  auto cell_missing = [&](int i, int j) {
    if (i < 1 || j < 1 || i >= nx || j >= ny) return true;
    for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
      if (!std::isfinite(g.at(i + di, j + dj))) return true;
    }
    return false;
  };
  const int i = static_cast<int>(std::floor(p.x)), j = static_cast<int>(std::floor(p.y));
  if (p.y == j) return cell_missing(i, j) || cell_missing(i, j - 1);  // on an east-west edge
  return cell_missing(i, j) || cell_missing(i - 1, j);
}

TEST(SvgContours, LinesCloseOrEndOnTheBorderOrAtNoData) {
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
    }
    const SvgMap m = make_map(g, nx, ny);
    for (double level : {-4.0, -1.5, -0.25, 0.5, 1.0, 2.5, 4.0, 6.0, 7.5}) {
      SCOPED_TRACE("level " + std::to_string(level));
      std::set<std::pair<double, double>> seen;
      for (const SvgContour& line : report::svg_contours(m, level)) {
        if (line.closed) {
          EXPECT_GE(line.points.size(), 3u);
        } else {
          EXPECT_TRUE(is_proper_end(line.points.front(), g, nx, ny));
          EXPECT_TRUE(is_proper_end(line.points.back(), g, nx, ny));
        }
        for (const auto& p : line.points) {
          EXPECT_TRUE(on_grid_edge(p));
          EXPECT_TRUE(seen.insert({p.x, p.y}).second) << "point used twice: " << p.x << ", " << p.y;
        }
      }
    }
  }
}

TEST(SvgContours, GridsWithoutCellsGiveNoLines) {
  Grid g;
  g.at(1, 1) = 5;
  for (auto [nx, ny] : {std::pair{0, 0}, {1, 1}, {1, 5}, {5, 1}, {-3, 4}}) {
    EXPECT_TRUE(report::svg_contours(make_map(g, nx, ny), 2.5).empty()) << nx << " by " << ny;
  }
  EXPECT_EQ(report::svg_contours(make_map(g, 2, 2), 2.5).size(), 1u);
}

// ---------------------------------------------------------------- documents

struct DocCase {
  const char* name;
  SvgMap (*make)(Grid&);
};

const DocCase kDocCases[] = {
    {"well_field", well_field},
    {"one_node",
     [](Grid& g) {
       g.at(1, 1) = 3;
       return make_map(g, 1, 1, {{1, 1, 5000}});
     }},
    {"two_by_one",
     [](Grid& g) {
       g.at(1, 1) = 3;
       g.at(2, 1) = -1;
       return make_map(g, 2, 1);
     }},
    {"long_strip",
     [](Grid& g) {
       add_bump(g, 300, 2, 150, 1, 4, 30);
       return make_map(g, 300, 2, {{150, 1, 10000}});
     }},
    {"no_nodes",
     [](Grid& g) {
       return make_map(g, 0, 0, {{1, 1, 100}});
     }},
    {"past_300", [](Grid& g) { return make_map(g, 400, 301); }},
    {"all_no_data",
     [](Grid& g) {
       std::fill(g.v.begin(), g.v.end(), kNaN);
       return make_map(g, 20, 10);
     }},
    {"gaps_and_infinities",
     [](Grid& g) {
       SvgMap m = well_field(g);
       g.at(50, 50) = kNaN;
       g.at(22, 70) = kInf;
       g.at(10, 10) = -kInf;
       m.T = kNaN;
       m.S = kInf;
       return m;
     }},
    {"tenths_zero_spacing",
     [](Grid& g) {
       add_bump(g, 30, 20, 10, 10, 2, 3);
       SvgMap m = make_map(g, 30, 20, {{10, 10, 1}, {-5, 7, 1}, {kNaN, 3, -1}});
       m.IDISP = 2;
       m.DX = 0;
       return m;
     }},
    {"negative_spacing",
     [](Grid& g) {
       add_bump(g, 30, 20, 10, 10, -2, 3);
       SvgMap m = make_map(g, 30, 20, {{10, 10, -1000}});
       m.DX = -50;
       return m;
     }},
    {"null_values",
     [](Grid& g) {
       SvgMap m = make_map(g, 5, 5);
       m.values = nullptr;
       return m;
     }},
};

class SvgDocument : public ::testing::TestWithParam<DocCase> {};

TEST_P(SvgDocument, IsSelfContainedWellFormedSvg) {
  Grid g;
  const std::string svg = report::svg_map(GetParam().make(g));
  EXPECT_TRUE(svg.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\""));
  const std::string root = element(svg, "svg");
  EXPECT_EQ(attribute(root, "version"), "1.1");
  EXPECT_FALSE(attribute(root, "viewBox").empty());
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  // Every reference is inside the document or carries its data.
  const std::string href = "xlink:href=\"";
  for (auto at = svg.find(href); at != std::string::npos; at = svg.find(href, at + 1)) {
    const std::string start = svg.substr(at + href.size(), 5);
    EXPECT_TRUE(start.starts_with("#") || start == "data:") << start;
  }
  if (!have_tool("xmllint")) {
    GTEST_SKIP() << "xmllint not found (Debian package libxml2-utils): XML not checked";
  }
  testsupport::TempDir dir;
  testsupport::write_file(dir.file("map.svg"), svg);
  const std::string command =
      "xmllint --noout '" + dir.file("map.svg") + "' 2>'" + dir.file("err") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << testsupport::read_file(dir.file("err"));
}

TEST_P(SvgDocument, RendersWithARealRenderer) {
  if (!have_tool("rsvg-convert")) {
    GTEST_SKIP() << "rsvg-convert not found (Debian package librsvg2-bin): not rendered";
  }
  Grid g;
  const std::string svg = report::svg_map(GetParam().make(g));
  const svgtest::Image img = render(svg, GetParam().name);
  const std::string root = element(svg, "svg");
  EXPECT_EQ(img.width, std::stoi(attribute(root, "width")));
  EXPECT_EQ(img.height, std::stoi(attribute(root, "height")));
}

INSTANTIATE_TEST_SUITE_P(SvgMaps, SvgDocument, ::testing::ValuesIn(kDocCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A pumping cone and a recharge mound on 60 by 60 nodes; the far corner stays
// at exactly zero.
SvgMap cone_and_mound(Grid& g) {
  add_bump(g, 60, 60, 20, 30, 8, 4);
  add_bump(g, 60, 60, 45, 20, -3, 3);
  SvgMap m = make_map(g, 60, 60, {{20, 30, 100000}, {45, 20, -50000}});
  m.DX = 50;
  return m;
}

// Nodes more than two nodes from any well with no contour level between their
// value and their eight neighbours', so that no line, label or symbol covers
// them.
std::vector<std::pair<int, int>> open_nodes(Grid& g, const SvgMap& m) {
  const auto scale = report::svg_scale(m);
  const SvgLevels levels = report::svg_contour_levels(scale.data_min, scale.data_max);
  std::vector<std::pair<int, int>> out;
  for (int j = 2; j < m.NY; j += 3) {
    for (int i = 2; i < m.NX; i += 3) {
      double lo = g.at(i, j), hi = lo;
      for (int dj = -1; dj <= 1; ++dj) {
        for (int di = -1; di <= 1; ++di) {
          lo = std::min(lo, static_cast<double>(g.at(i + di, j + dj)));
          hi = std::max(hi, static_cast<double>(g.at(i + di, j + dj)));
        }
      }
      bool clear = true;
      for (auto k = levels.first; k <= levels.last; ++k) {
        if (levels.value(k) >= lo && levels.value(k) <= hi) clear = false;
      }
      for (const SvgWell& w : m.wells) {
        if (std::hypot(i - static_cast<double>(w.x), j - static_cast<double>(w.y)) < 2)
          clear = false;
      }
      if (clear) out.push_back({i, j});
    }
  }
  return out;
}

TEST(SvgRendering, WellNodesTakeTheEndsOfTheScaleAndFarNodesTheColourOfZero) {
  if (!have_tool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert not found (librsvg2-bin)";
  Grid g;
  const SvgMap m = cone_and_mound(g);
  ASSERT_EQ(g.at(60, 60), 0.0f);
  const std::string svg = report::svg_map(m);
  const svgtest::Image img = render(svg, "cone_and_mound");
  ASSERT_GT(img.width, 0);
  const Placement p = placement(svg, 60, 60);
  EXPECT_TRUE(near(kDeepest, rendered_at(img, p, 20, 30), 3)) << "pumping well";
  EXPECT_TRUE(near(kHighest, rendered_at(img, p, 45, 20), 3)) << "recharge well";
  EXPECT_TRUE(near(kMiddle, rendered_at(img, p, 60, 60), 3)) << "far node";
  // And the colour the scale promises at nodes in between.
  const auto scale = report::svg_scale(m);
  const auto nodes = open_nodes(g, m);
  EXPECT_GE(nodes.size(), 40u);
  for (auto [I, J] : nodes) {
    EXPECT_TRUE(near(scale.colour(g.at(I, J)), rendered_at(img, p, I, J), 3)) << I << ", " << J;
  }
}

TEST(SvgRendering, PumpingOnlyLeavesFarNodesAtTheShallowEnd) {
  if (!have_tool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert not found (librsvg2-bin)";
  Grid g;
  add_bump(g, 40, 30, 12, 18, 6, 3);
  const SvgMap m = make_map(g, 40, 30, {{12, 18, 100000}});
  const std::string svg = report::svg_map(m);
  const svgtest::Image img = render(svg, "pumping_only");
  ASSERT_GT(img.width, 0);
  const Placement p = placement(svg, 40, 30);
  EXPECT_TRUE(near(kDeepest, rendered_at(img, p, 12, 18), 3));
  EXPECT_TRUE(near(kHighest, rendered_at(img, p, 40, 1), 3));
}

TEST(SvgRendering, RealisticWellField) {
  if (!have_tool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert not found (librsvg2-bin)";
  Grid g;
  const SvgMap m = well_field(g);
  const std::string svg = report::svg_map(m);
  const svgtest::Image img = render(svg, "well_field");
  ASSERT_GT(img.width, 0);
  const Placement p = placement(svg, 100, 100);
  const auto scale = report::svg_scale(m);
  // The deepest node is a pumping well's, the highest mound a recharge well's.
  const SvgWell* deepest = &m.wells[0];
  for (const SvgWell& w : m.wells) {
    if (g.at(static_cast<int>(w.x), static_cast<int>(w.y)) == scale.data_max) deepest = &w;
  }
  EXPECT_GT(deepest->q, 0);
  EXPECT_TRUE(near(kDeepest,
                   rendered_at(img, p, static_cast<int>(deepest->x), static_cast<int>(deepest->y)),
                   3));
}

TEST(SvgRaster, HoldsEveryNodesColourNorthRowFirst) {
  Grid g;
  SvgMap m = make_map(g, 300, 300);
  for (const SvgWell& w :
       {SvgWell{40, 250, 150000}, SvgWell{200, 100, 90000}, SvgWell{150, 160, -120000}}) {
    m.wells.push_back(w);
  }
  for (int j = 1; j <= 300; ++j) {
    for (int i = 1; i <= 300; ++i) {
      g.at(i, j) = static_cast<float>(8 * std::exp(-std::hypot(i - 40, j - 250) / 30) +
                                      5 * std::exp(-std::hypot(i - 200, j - 100) / 50) -
                                      6 * std::exp(-std::hypot(i - 150, j - 160) / 20));
    }
  }
  g.at(7, 3) = kNaN;
  g.at(299, 298) = -kInf;
  const std::string svg = report::svg_map(m);
  const std::string href = attribute(element(svg, "image"), "xlink:href");
  const std::string prefix = "data:image/png;base64,";
  ASSERT_TRUE(href.starts_with(prefix));
  const svgtest::Image img =
      svgtest::decode_png(svgtest::base64_decode(href.substr(prefix.size())));
  ASSERT_EQ(img.width, 300);
  ASSERT_EQ(img.height, 300);
  const auto scale = report::svg_scale(m);
  int wrong = 0;
  for (int j = 1; j <= 300; ++j) {
    for (int i = 1; i <= 300; ++i) {
      if (rgb(img.at(i - 1, 300 - j)) != scale.colour(g.at(i, j)) && ++wrong <= 5) {
        ADD_FAILURE() << "node " << i << ", " << j;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(rgb(img.at(6, 297)), kGrey);
}

TEST(SvgSize, FullGridWithAllWellsStaysSmall) {
  // 999 wells on nodes of a 300 by 300 grid; W(u) is tabled by the square of
  // the distance in node units, which is a whole number.
  Grid g;
  SvgMap m = make_map(g, 300, 300);
  std::uint32_t seed = 99;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  for (int w = 0; w < 999; ++w) {
    const float q = next(7) == 0 ? -100000.0f : static_cast<float>(40000 + next(160000));
    m.wells.push_back({static_cast<float>(1 + next(300)), static_cast<float>(1 + next(300)), q});
  }
  std::vector<double> w_of_r2(2 * 300 * 300);
  for (std::size_t r2 = 0; r2 < w_of_r2.size(); ++r2) {
    const double r = std::max(1.0, std::sqrt(static_cast<double>(r2)) * m.DX);
    const double u = 1.87025 * r * r * 1e-4 / (10000 * 1.5);
    w_of_r2[r2] = u > 160 ? 0 : -std::expint(-u) / (4 * std::numbers::pi * 10000);
  }
  for (const SvgWell& w : m.wells) {
    const int wi = static_cast<int>(w.x), wj = static_cast<int>(w.y);
    for (int j = 1; j <= 300; ++j) {
      for (int i = 1; i <= 300; ++i) {
        const auto r2 = static_cast<std::size_t>((i - wi) * (i - wi) + (j - wj) * (j - wj));
        g.at(i, j) += static_cast<float>(static_cast<double>(w.q) * w_of_r2[r2]);
      }
    }
  }
  const std::string svg = report::svg_map(m);
  RecordProperty("bytes", static_cast<int>(svg.size()));
  EXPECT_LT(svg.size(), 512u * 1024u) << svg.size() << " bytes";
  // Every well, and one symbol of each kind in the legend.
  EXPECT_EQ(
      count(svg, "<use xlink:href=\"#pumping\"") + count(svg, "<use xlink:href=\"#recharge\""),
      999u + 2u);
}

TEST(SvgContent, ContourLabelsAreTheRoundLevels) {
  Grid g;
  const SvgMap m = well_field(g);
  const std::string svg = report::svg_map(m);
  const auto scale = report::svg_scale(m);
  const SvgLevels levels = report::svg_contour_levels(scale.data_min, scale.data_max);
  std::set<std::string> allowed;
  for (auto k = levels.first; k <= levels.last; ++k) allowed.insert(levels.label(k));
  const auto labels = texts_of_class(svg, "contour-label");
  EXPECT_GE(labels.size(), 3u);
  for (const std::string& s : labels) EXPECT_TRUE(allowed.contains(s)) << s;
  // One contour path per level that crosses the field, none for others.
  EXPECT_LE(count(svg, "class=\"contour\""), static_cast<std::size_t>(levels.count()));
  EXPECT_GE(count(svg, "class=\"contour\""), 3u);
}

struct TitleCase {
  int IDISP;
  bool tenth;
};

TEST(SvgContent, TitleAndLegendNameTheSettingsAndUnits) {
  for (const TitleCase c :
       {TitleCase{1, false}, TitleCase{0, false}, TitleCase{2, true}, TitleCase{7, true}}) {
    SCOPED_TRACE("IDISP " + std::to_string(c.IDISP));
    Grid g;
    SvgMap m = well_field(g);
    m.IDISP = c.IDISP;
    const std::string svg = report::svg_map(m);
    EXPECT_NE(svg.find("T = 10000 gpd/ft"), std::string::npos);
    EXPECT_NE(svg.find("S = 0.0001"), std::string::npos);
    EXPECT_NE(svg.find("t = 1.5 days"), std::string::npos);
    EXPECT_NE(svg.find("feet"), std::string::npos);
    EXPECT_EQ(svg.find("one tenth") != std::string::npos, c.tenth);
  }
}

TEST(SvgContent, WellsAreMarkedByKindWithALegendEntryEach) {
  Grid g;
  SvgMap m = well_field(g);
  m.wells.push_back({500, 500, 1000});  // off the grid: not drawn
  const std::string svg = report::svg_map(m);
  // Ten pumping and two recharge wells, each kind once more in the legend.
  EXPECT_EQ(count(svg, "<use xlink:href=\"#pumping\""), 11u);
  EXPECT_EQ(count(svg, "<use xlink:href=\"#recharge\""), 3u);
  EXPECT_NE(svg.find(">pumping well<"), std::string::npos);
  EXPECT_NE(svg.find(">recharge well<"), std::string::npos);

  Grid h;
  add_bump(h, 20, 20, 5, 5, 3, 2);
  const std::string pumping_only = report::svg_map(make_map(h, 20, 20, {{5, 5, 100}}));
  EXPECT_EQ(pumping_only.find(">recharge well<"), std::string::npos);
}

TEST(SvgContent, AxisTicksStandAtTheirDistancesInFeet) {
  // 40 by 20 nodes 25 ft apart: node 40 is 1000 ft east, node 20 is 500 ft north.
  Grid g;
  add_bump(g, 40, 20, 10, 10, 2, 3);
  SvgMap m = make_map(g, 40, 20);
  m.DX = 25;
  const std::string svg = report::svg_map(m);
  const Placement p = placement(svg, 40, 20);
  auto tick = [&](const std::string& label, const char* anchor) {
    const auto end = svg.find(" text-anchor=\"" + std::string(anchor) + "\">" + label + "</text>");
    EXPECT_NE(end, std::string::npos) << "no tick " << label;
    if (end == std::string::npos) return std::pair{0.0, 0.0};
    const std::string text = svg.substr(svg.rfind("<text ", end), end - svg.rfind("<text ", end));
    return std::pair{std::stod(attribute(text, "x")), std::stod(attribute(text, "y"))};
  };
  EXPECT_NEAR(tick("1000", "middle").first, p.x(40), 0.01);
  EXPECT_NEAR(tick("200", "middle").first, p.x(8), 0.01);
  EXPECT_NEAR(tick("500", "end").second - 4, p.y(20), 0.01);  // north up: row 20 on top
  EXPECT_NEAR(tick("100", "end").second - 4, p.y(4), 0.01);
}

}  // namespace
