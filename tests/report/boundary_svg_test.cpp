// The picture of a run with straight boundaries: the area beyond them in its
// own tone and out of the colour scale, contours cut at the lines, each line
// across the plot in the style of its kind, and the legend naming them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "png_decode.h"
#include "report/scale.h"
#include "report/svg.h"
#include "support/run_program.h"
#include "support/tools.h"

namespace {

using namespace svgtest;

struct Pt {
  double x, y;
};

struct BoundaryCase {
  const char* name;
  SvgMap (*make)(Grid&);
};

const BoundaryCase kCases[] = {{"river", river_field}, {"corner", corner_field}};

class SvgBoundaries : public ::testing::TestWithParam<BoundaryCase> {};

// Signed distance in nodes beyond line k: above 0 is outside.
double beyond(const model::Boundaries& b, std::size_t k, double x, double y) {
  const model::Boundary& l = b.lines[k];
  const double dx = l.x2 - l.x1, dy = l.y2 - l.y1;
  return -b.inside[k] * (dx * (y - l.y1) - dy * (x - l.x1)) / std::hypot(dx, dy);
}

double most_beyond(const model::Boundaries& b, double x, double y) {
  double d = -1e300;
  for (std::size_t k = 0; k < b.lines.size(); ++k) d = std::max(d, beyond(b, k, x, y));
  return d;
}

// The points of path data as the picture writes it: "M x y" then relative
// "l" pairs, "L" absolute, "z" closing; several subpaths one after another.
std::vector<std::vector<Pt>> subpaths(const std::string& d) {
  std::vector<std::vector<Pt>> out;
  char command = 'M';
  std::vector<double> nums;
  auto flush = [&] {
    for (std::size_t i = 0; i + 1 < nums.size(); i += 2) {
      if (command == 'M' && i == 0) out.push_back({});
      if (out.empty()) return;
      Pt p{nums[i], nums[i + 1]};
      if (command == 'l' && !out.back().empty()) {
        p = {out.back().back().x + p.x, out.back().back().y + p.y};
      }
      out.back().push_back(p);
      if (command == 'M') command = 'L';
    }
    nums.clear();
  };
  for (std::size_t i = 0; i < d.size();) {
    const char c = d[i];
    if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
      flush();
      command = c;
      ++i;
    } else if (c == ' ') {
      ++i;
    } else {
      std::size_t used = 0;
      nums.push_back(std::stod(d.substr(i), &used));
      i += used;
    }
  }
  flush();
  return out;
}

// Every element of the class: its path data.
std::vector<std::string> paths_of_class(const std::string& svg, const std::string& cls) {
  std::vector<std::string> out;
  const std::string mark = "class=\"" + cls + "\"";
  for (auto at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
    const auto start = svg.rfind('<', at);
    out.push_back(attribute(svg.substr(start, svg.find('>', at) - start + 1), "d"));
  }
  return out;
}

// Node units of a pixel.
Pt node_of(const Placement& p, const Pt& px) {
  return {(px.x - p.x0) * p.nx / p.w + 0.5, p.ny + 0.5 - (px.y - p.y0) * p.ny / p.h};
}

TEST_P(SvgBoundaries, ContoursStopAtTheLinesAndReachThem) {
  Grid g;
  const SvgMap m = GetParam().make(g);
  const std::string svg = report::svg_map(m);
  const Placement p = placement(svg, m.NX, m.NY);
  const double px_per_node = p.w / p.nx;
  // Coordinates are written to a tenth of a pixel.
  const double slack = 0.08 / px_per_node;
  std::vector<double> nearest(m.boundaries.lines.size(), 1e300);
  std::size_t points = 0;
  for (const std::string& d : paths_of_class(svg, "contour")) {
    for (const auto& sub : subpaths(d)) {
      for (const Pt& px : sub) {
        const Pt n = node_of(p, px);
        ++points;
        ASSERT_LE(most_beyond(m.boundaries, n.x, n.y), slack) << n.x << ", " << n.y;
        for (std::size_t k = 0; k < nearest.size(); ++k) {
          nearest[k] = std::min(nearest[k], std::fabs(beyond(m.boundaries, k, n.x, n.y)));
        }
      }
    }
  }
  EXPECT_GT(points, 100u);
  // Cut at a wall, which they meet at right angles, not left a node short of
  // it; a river is itself the line of no drawdown.
  for (std::size_t k = 0; k < nearest.size(); ++k) {
    if (m.boundaries.lines[k].kind == model::BoundaryKind::no_flow) {
      EXPECT_LE(nearest[k], slack);
    }
  }
}

TEST_P(SvgBoundaries, ScaleIsSetByTheInsideNodesAlone) {
  Grid g;
  const SvgMap m = GetParam().make(g);
  const report::SvgScale with = report::svg_scale(field_of(m));
  // The same grid with the outside nodes as no data, and no lines.
  Grid holes;
  SvgMap plain = m;
  plain.boundaries = {};
  *holes.cells = *g.cells;
  plain.grid = holes.cells.get();
  int outside = 0;
  for (int j = 1; j <= m.NY; ++j) {
    for (int i = 1; i <= m.NX; ++i) {
      if (most_beyond(m.boundaries, i, j) > 0) {
        holes.at(i, j) = kNaN;
        ++outside;
      }
    }
  }
  ASSERT_GT(outside, 100);
  const report::SvgScale without = report::svg_scale(field_of(plain));
  EXPECT_TRUE(with.has_outside);
  EXPECT_FALSE(with.has_gaps);
  EXPECT_EQ(with.lo, without.lo);
  EXPECT_EQ(with.hi, without.hi);
  EXPECT_EQ(with.data_min, without.data_min);
  EXPECT_EQ(with.data_max, without.data_max);
}

TEST(SvgBoundaries, OutsideOfARiverIsNoRiseOnTheColourBar) {
  Grid g;
  SvgMap m = river_field(g);
  const auto minus = [](const std::string& svg) {
    const auto labels = texts_of_class(svg, "bar-label");
    return std::count_if(labels.begin(), labels.end(), [](const std::string& s) {
      return s.find("\xE2\x88\x92") != std::string::npos;
    });
  };
  const std::string svg = report::svg_map(m);
  EXPECT_EQ(minus(svg), 0);
  EXPECT_EQ(svg.find("url(#rise)\""), std::string::npos);
  EXPECT_EQ(svg.find("the water level rises"), std::string::npos);
  // Beyond the river the images raise the numbers: counted, they would show.
  m.boundaries = {};
  EXPECT_GT(minus(report::svg_map(m)), 0);
}

TEST_P(SvgBoundaries, RasterHasTheOutsideToneOnlyWhollyBeyondALine) {
  Grid g;
  const SvgMap m = GetParam().make(g);
  const std::string svg = report::svg_map(m);
  const std::string href = attribute(element(svg, "image"), "xlink:href");
  const std::string prefix = "data:image/png;base64,";
  ASSERT_TRUE(href.starts_with(prefix));
  const Image img = decode_png(base64_decode(href.substr(prefix.size())));
  ASSERT_EQ(img.width, m.NX);
  const report::SvgScale scale = report::svg_scale(field_of(m));
  int toned = 0, wrong = 0;
  for (int j = 1; j <= m.NY; ++j) {
    for (int i = 1; i <= m.NX; ++i) {
      bool whole = false;  // every corner of the cell beyond one line
      for (std::size_t k = 0; k < m.boundaries.lines.size(); ++k) {
        double least = 1e300;
        for (const double dx : {-0.5, 0.5}) {
          for (const double dy : {-0.5, 0.5}) {
            least = std::min(least, beyond(m.boundaries, k, i + dx, j + dy));
          }
        }
        whole = whole || least > 0;
      }
      const SvgRgb want = whole ? report::kSvgOutside : scale.colour(g.at(i, j));
      toned += whole ? 1 : 0;
      if (rgb(img.at(i - 1, m.NY - j)) != want && ++wrong <= 5) {
        ADD_FAILURE() << "node " << i << ", " << j;
      }
    }
  }
  EXPECT_GT(toned, 100);
  EXPECT_EQ(wrong, 0);
  // No colour of the scale is the outside tone.
  const auto palette = scale.raster_palette();
  EXPECT_EQ(std::count(palette.begin(), palette.end(), report::kSvgOutside), 1);
}

TEST_P(SvgBoundaries, EachLineRunsAcrossThePlotInItsKindsStyle) {
  Grid g;
  const SvgMap m = GetParam().make(g);
  const std::string svg = report::svg_map(m);
  const Placement p = placement(svg, m.NX, m.NY);
  const double slack = 0.02 / (p.w / p.nx);
  std::vector<std::string> lines = paths_of_class(svg, "boundary-constant-head");
  const std::size_t constant_head = lines.size();
  for (const std::string& d : paths_of_class(svg, "boundary-no-flow")) lines.push_back(d);
  ASSERT_EQ(lines.size(), m.boundaries.lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const auto kind =
        k < constant_head ? model::BoundaryKind::constant_head : model::BoundaryKind::no_flow;
    const auto sub = subpaths(lines[k]);
    ASSERT_EQ(sub.size(), 1u);
    ASSERT_EQ(sub[0].size(), 2u);
    // The line of that kind among the run's, which both ends lie on.
    std::size_t on = m.boundaries.lines.size();
    for (std::size_t b = 0; b < m.boundaries.lines.size(); ++b) {
      const Pt a = node_of(p, sub[0][0]), z = node_of(p, sub[0][1]);
      if (m.boundaries.lines[b].kind == kind &&
          std::fabs(beyond(m.boundaries, b, a.x, a.y)) <= slack &&
          std::fabs(beyond(m.boundaries, b, z.x, z.y)) <= slack) {
        on = b;
      }
    }
    EXPECT_LT(on, m.boundaries.lines.size()) << lines[k];
    // From edge to edge of the plot.
    for (const Pt& end : sub[0]) {
      const bool edge = std::fabs(end.x - p.x0) < 0.01 || std::fabs(end.x - p.x0 - p.w) < 0.01 ||
                        std::fabs(end.y - p.y0) < 0.01 || std::fabs(end.y - p.y0 - p.h) < 0.01;
      EXPECT_TRUE(edge) << end.x << ", " << end.y;
    }
  }
  // A wall's hatching stands beyond it, wall by wall in the run's order.
  const auto hatches = paths_of_class(svg, "boundary-hatch");
  std::vector<std::size_t> walls;
  for (std::size_t b = 0; b < m.boundaries.lines.size(); ++b) {
    if (m.boundaries.lines[b].kind == model::BoundaryKind::no_flow) walls.push_back(b);
  }
  ASSERT_EQ(hatches.size(), walls.size());
  for (std::size_t h = 0; h < hatches.size(); ++h) {
    const auto ticks = subpaths(hatches[h]);
    EXPECT_GT(ticks.size(), 20u);
    for (const auto& t : ticks) {
      const Pt a = node_of(p, t.front()), z = node_of(p, t.back());
      EXPECT_LE(std::fabs(beyond(m.boundaries, walls[h], a.x, a.y)), slack);
      EXPECT_GT(beyond(m.boundaries, walls[h], z.x, z.y), 0.3);
    }
  }
}

TEST(SvgBoundaries, LegendNamesTheKindsDrawnAndTheOutside) {
  struct Want {
    const char* name;
    SvgMap (*make)(Grid&);
    bool constant_head, no_flow, outside;
  };
  const Want cases[] = {
      {"river", river_field, true, false, true},
      {"corner", corner_field, false, true, true},
      {"none", well_field, false, false, false},
      // A line that misses the plot is neither drawn nor named; nothing is
      // beyond it here.
      {"missing",
       [](Grid& g) {
         SvgMap m = well_field(g);
         m.boundaries.lines = {{model::BoundaryKind::no_flow, 500, 0, 500, 1}};
         m.boundaries.inside = {1};
         return m;
       },
       false, false, false},
  };
  for (const Want& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g;
    const std::string svg = report::svg_map(c.make(g));
    EXPECT_EQ(count(svg, ">constant head (river, lake)<"), c.constant_head ? 1u : 0u);
    EXPECT_EQ(count(svg, ">no flow (fault, valley wall)<"), c.no_flow ? 1u : 0u);
    EXPECT_EQ(count(svg, ">outside the aquifer<"), c.outside ? 1u : 0u);
    EXPECT_EQ(count(svg, "class=\"outside\"") > 0, c.outside);
  }
}

TEST_P(SvgBoundaries, RendersTheOutsideToneAndTheLines) {
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  Grid g;
  const SvgMap m = GetParam().make(g);
  const std::string svg = report::svg_map(m);
  const Image img = render(svg, std::string("boundary_") + GetParam().name);
  ASSERT_GT(img.width, 0);
  const Placement p = placement(svg, m.NX, m.NY);
  // Nodes beyond a line and clear of every line's strokes show the tone.
  int checked = 0;
  for (int j = 1; j <= m.NY; ++j) {
    for (int i = 1; i <= m.NX; ++i) {
      double nearest = 1e300;
      for (std::size_t k = 0; k < m.boundaries.lines.size(); ++k) {
        nearest = std::min(nearest, std::fabs(beyond(m.boundaries, k, i, j)));
      }
      if (most_beyond(m.boundaries, i, j) <= 0 || nearest < 1.5 || i == 1 || j == m.NY) continue;
      ++checked;
      EXPECT_TRUE(near(report::kSvgOutside, rendered_at(img, p, i, j), 2)) << i << ", " << j;
    }
  }
  EXPECT_GT(checked, 50);
  if (m.boundaries.lines[0].kind == model::BoundaryKind::constant_head) {
    // The river's middle where it crosses the grid's middle row.
    const double y = m.NY / 2.0;
    const model::Boundary& l = m.boundaries.lines[0];
    const double x = l.x1 + (y - l.y1) * (l.x2 - l.x1) / (l.y2 - l.y1);
    const auto px = img.at(static_cast<int>(p.x(x)), static_cast<int>(p.y(y)));
    EXPECT_TRUE(near({21, 101, 192}, rgb(px), 12));
  }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, SvgBoundaries, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
