// Whole documents of the picture, checked by an XML parser and by rendering
// them and reading the pixels back.
#include "report/svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "png_decode.h"
#include "report/contour.h"
#include "report/scale.h"
#include "support/run_program.h"
#include "support/tools.h"

namespace {

using namespace svgtest;
using report::SvgLevels;

// A case is a name and a plain function, so the lambdas in the table must not capture. The maker
// fills the caller's grid and returns a map that refers to it, so the grid has to outlive the call
// that draws the map.
struct DocCase {
  const char* name;
  SvgMap (*make)(Grid&);
};

// Both parameterised tests below run over this table. The names end up in the test names, so they
// must be unique and hold letters, digits and underscores alone. Most rows are degenerate maps,
// for which a well-formed document of the declared size is all that is asked.
const DocCase kDocCases[] = {
    {"well_field", well_field},
    {"one_node",
     [](Grid& g) {
       // With a single node the least and the greatest value are both 3, so the scale gets a range
       // of zero width, and there is no neighbour to run a contour to.
       g.at(1, 1) = 3;
       return make_map(g, 1, 1, {{1, 1, 5000}});
     }},
    {"two_by_one",
     [](Grid& g) {
       // One value above zero and one below on a single row: drawdown and rise both occur, yet the
       // grid has no extent from south to north.
       g.at(1, 1) = 3;
       g.at(2, 1) = -1;
       return make_map(g, 2, 1);
     }},
    {"long_strip",
     [](Grid& g) {
       // 300 nodes by 2, an extreme ratio of width to height for the layout.
       add_bump(g, 300, 2, 150, 1, 4, 30);
       return make_map(g, 300, 2, {{150, 1, 10000}});
     }},
    {"no_nodes",
     [](Grid& g) {
       // The well at node 1, 1 lies off a grid that has no nodes at all.
       return make_map(g, 0, 0, {{1, 1, 100}});
     }},
    {"past_300", [](Grid& g) { return make_map(g, 400, 301); }},
    {"all_no_data",
     [](Grid& g) {
       // With NaN at every node there is no least or greatest value to build a scale from.
       g.fill(kNaN);
       return make_map(g, 20, 10);
     }},
    {"gaps_and_infinities",
     [](Grid& g) {
       SvgMap m = well_field(g);
       // These are set after the map was made and still count, since the map refers to the grid
       // and does not hold its values. The infinities must not stretch the scale into something
       // unprintable, and the NaN and infinite T and S reach the code that writes the settings.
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
       // Of the three wells one is on the grid, one is west of it and one has no x at all.
       SvgMap m = make_map(g, 30, 20, {{10, 10, 1}, {-5, 7, 1}, {kNaN, 3, -1}});
       m.IDISP = 2;
       // Without a spacing the distances in feet all collapse to zero, so ticks and scale bar have
       // nothing to divide by.
       m.DX = 0;
       return m;
     }},
    {"negative_spacing",
     [](Grid& g) {
       add_bump(g, 30, 20, 10, 10, -2, 3);
       SvgMap m = make_map(g, 30, 20, {{10, 10, -1000}});
       // A negative spacing would make distances run backwards along the axes.
       m.DX = -50;
       return m;
     }},
    {"null_values",
     [](Grid& g) {
       SvgMap m = make_map(g, 5, 5);
       // The node counts stay at 5 by 5, so the drawing code has to look at the pointer before it
       // trusts the counts.
       m.grid = nullptr;
       return m;
     }},
    {"observation_names",
     [](Grid& g) {
       SvgMap m = well_field(g);
       // The literals are split after \xBC and \x01 because a hex escape takes in every hex digit
       // that follows: the d of the name and the c of "control" would become part of the escape.
       // The rest covers markup characters, bytes that are not UTF-8, an empty name, and points
       // beyond the grid or without a place.
       m.observations = {{"Brunnen S\xC3\xBC"
                          "d",
                          30, 30},
                         {"A&B <1> \"q\" 'r'", 60, 60},
                         {"bad \xFF\xFE bytes \xC3 and\x01"
                          "control",
                          40, 80},
                         {"\xE4\xBA\x95 7", 105, 50},
                         {"far away", -400, 20},
                         {"", 70, 30},
                         {"no place", kNaN, 5}};
       return m;
     }},
    {"map_axes_interval",
     [](Grid& g) {
       SvgMap m = well_field(g);
       m.map_axes = true;
       // Corner coordinates in the millions give the long tick labels that the axes must find room
       // for.
       m.XLL = 1500000;
       m.YLL = 650000;
       m.contour_interval = 2.5f;
       return m;
     }},
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of DocCase.
// Without it a failing case would be printed as the raw bytes of two pointers.
void PrintTo(const DocCase& c, std::ostream* os) {
  *os << c.name;
}

class SvgDocument : public ::testing::TestWithParam<DocCase> {};

// The string checks come before the tool is asked for, so they run whether or not xmllint is
// installed. The parser then judges the document as a whole.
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
    // Five characters are just enough to compare with "data:"; a reference into the document needs
    // its first character alone.
    const std::string start = svg.substr(at + href.size(), 5);
    EXPECT_TRUE(start.starts_with("#") || start == "data:") << start;
  }
  REQUIRE_TOOL("xmllint", "libxml2-utils");
  testsupport::TempDir dir;
  testsupport::write_file(dir.file("map.svg"), svg);
  // With --noout the parser prints nothing but its complaints. They go to a file beside the map,
  // and that file is read back for the message when the exit status is not zero.
  const std::string command =
      "xmllint --noout '" + dir.file("map.svg") + "' 2>'" + dir.file("err") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << testsupport::read_file(dir.file("err"));
}

// The image has to come out at the size written on the root element. This holds for the degenerate
// maps too, so a width of zero or one that is not a number shows up here.
TEST_P(SvgDocument, RendersWithARealRenderer) {
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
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
  // Positive values are drawdown and negative ones a rise, so this field uses both ramps: 8 at the
  // pumping well on node 20, 30 and -3 at the recharge well on node 45, 20.
  add_bump(g, 60, 60, 20, 30, 8, 4);
  add_bump(g, 60, 60, 45, 20, -3, 3);
  SvgMap m = make_map(g, 60, 60, {{20, 30, 100000}, {45, 20, -50000}});
  m.DX = 50;
  return m;
}

// Nodes more than four nodes from any well with no contour level between their
// value and their eight neighbours', so that no line, label or symbol covers
// them.
std::vector<std::pair<int, int>> open_nodes(Grid& g, const SvgMap& m) {
  // Scale and levels are built here with the same calls on the same map as the tests use, so the
  // nodes are judged against the levels of the picture and not against a second guess at them.
  const auto scale = report::svg_scale(field_of(m));
  const SvgLevels levels = report::svg_picture_levels(scale, m.contour_interval);
  std::vector<std::pair<int, int>> out;
  // Starting at 2 and stopping short of the last node keeps the block of three by three inside the
  // grid. On 60 by 60 nodes this visits 2, 5, ... 59 each way, 400 nodes in all.
  for (int j = 2; j < m.NY; j += 3) {
    for (int i = 2; i < m.NX; i += 3) {
      double lo = static_cast<double>(g.at(i, j)), hi = lo;
      for (int dj = -1; dj <= 1; ++dj) {
        for (int di = -1; di <= 1; ++di) {
          lo = std::min(lo, static_cast<double>(g.at(i + di, j + dj)));
          hi = std::max(hi, static_cast<double>(g.at(i + di, j + dj)));
        }
      }
      bool clear = true;
      for (auto k = levels.first; k <= levels.last; ++k) {
        // Both ends count: with 1.8 to 2.1 around a node, a level at 2 rules it out, and so would
        // one at exactly 1.8 or 2.1, whose line touches the block.
        if (levels.value(k) >= lo && levels.value(k) <= hi) clear = false;
      }
      for (const SvgWell& w : m.wells) {
        // Distances are in nodes. A node exactly four away stays in, and a well whose place is NaN
        // compares false and rules nothing out.
        if (std::hypot(i - static_cast<double>(w.x), j - static_cast<double>(w.y)) < 4)
          clear = false;
      }
      if (clear) out.push_back({i, j});
    }
  }
  return out;
}

TEST(SvgRendering, WellNodesTakeTheEndsOfTheRampsAndFarNodesTheColourOfZero) {
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  Grid g;
  const SvgMap m = cone_and_mound(g);
  // The check of the far node's colour below means something only if the value there is zero and
  // not merely small.
  ASSERT_EQ(g.at(60, 60), 0.0f);
  const std::string svg = report::svg_map(m);
  const svgtest::Image img = render(svg, "cone_and_mound");
  // A picture without pixels ends the test here, before pixels are read from it.
  ASSERT_GT(img.width, 0);
  const Placement p = placement(svg, 60, 60);
  EXPECT_TRUE(near(kDeepest, rendered_at(img, p, 20, 30), 3)) << "pumping well";
  EXPECT_TRUE(near(kHighestRise, rendered_at(img, p, 45, 20), 3)) << "recharge well";
  EXPECT_TRUE(near(kHighest, rendered_at(img, p, 60, 60), 3)) << "far node";
  // And the colour the scale promises at nodes in between.
  const auto scale = report::svg_scale(field_of(m));
  const auto nodes = open_nodes(g, m);
  // Guards the loop below, which would pass without checking anything if the list were empty.
  EXPECT_GE(nodes.size(), 40u);
  for (auto [I, J] : nodes) {
    EXPECT_TRUE(near(scale.colour(g.at(I, J)), rendered_at(img, p, I, J), 3)) << I << ", " << J;
  }
}

// With no negative value in the field the ramp for rises is not needed, and the node far from the
// well must still take the same shallow colour as in the field with both signs.
TEST(SvgRendering, PumpingOnlyLeavesFarNodesAtTheShallowEnd) {
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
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
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  Grid g;
  const SvgMap m = well_field(g);
  const std::string svg = report::svg_map(m);
  const svgtest::Image img = render(svg, "well_field");
  ASSERT_GT(img.width, 0);
  const Placement p = placement(svg, 100, 100);
  const auto scale = report::svg_scale(field_of(m));
  // The deepest node is a pumping well's, the highest mound a recharge well's.
  const SvgWell* deepest = &m.wells[0];
  for (const SvgWell& w : m.wells) {
    // The scale's maximum was taken from these same nodes, so an exact comparison finds the well
    // that sits on it. Every well must lie on the grid, as its place is used as an index
    // unchecked. If none matched, the first well would stay and have to pass the colour check on
    // its own node.
    if (g.at(static_cast<int>(w.x), static_cast<int>(w.y)) == scale.data_max) deepest = &w;
  }
  EXPECT_GT(deepest->q, 0);
  EXPECT_TRUE(near(kDeepest,
                   rendered_at(img, p, static_cast<int>(deepest->x), static_cast<int>(deepest->y)),
                   3));
}

// Decodes the image embedded in the document rather than a rendering of it, so one pixel stands
// for one node and the colours can be compared exactly, with no tolerance.
TEST(SvgRaster, HoldsEveryNodesColourNorthRowFirst) {
  Grid g;
  SvgMap m = make_map(g, 300, 300);
  for (const SvgWell& w :
       {SvgWell{40, 250, 150000}, SvgWell{200, 100, 90000}, SvgWell{150, 160, -120000}}) {
    m.wells.push_back(w);
  }
  for (int j = 1; j <= 300; ++j) {
    for (int i = 1; i <= 300; ++i) {
      // Each term peaks at one of the wells and falls by a factor of e over 30, 50 or 20 nodes. At
      // node 40, 250 the first gives 8, the second about 0.06 and the third next to nothing.
      g.at(i, j) = static_cast<float>(8 * std::exp(-std::hypot(i - 40, j - 250) / 30) +
                                      5 * std::exp(-std::hypot(i - 200, j - 100) / 50) -
                                      6 * std::exp(-std::hypot(i - 150, j - 160) / 20));
    }
  }
  // One node without a value and one infinite one, placed away from the wells, to show how gaps
  // are painted.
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
  const auto scale = report::svg_scale(field_of(m));
  int wrong = 0;
  for (int j = 1; j <= 300; ++j) {
    for (int i = 1; i <= 300; ++i) {
      // Image rows run from the top, so node row 300 is pixel row 0 and node row 1 is pixel row
      // 299. The counter goes up on each mismatch but stops producing messages after five, which
      // keeps a wholly wrong image from printing 90,000 lines.
      if (rgb(img.at(i - 1, 300 - j)) != scale.colour(g.at(i, j)) && ++wrong <= 5) {
        ADD_FAILURE() << "node " << i << ", " << j;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // Node 7, 3 is pixel 6, 297. The loop above compares the image with the scale's own answer, so
  // this fixed colour is what would catch both being wrong alike.
  EXPECT_EQ(rgb(img.at(6, 297)), kGrey);
}

TEST(SvgSize, FullGridWithAllWellsStaysSmall) {
  // 999 wells on nodes of a 300 by 300 grid; W(u) is tabled by the square of
  // the distance in node units, which is a whole number.
  Grid g;
  SvgMap m = make_map(g, 300, 300);
  std::uint32_t seed = 99;
  // A small generator of its own gives the same wells on every platform and run. Unsigned
  // arithmetic wraps by definition, and the low eight bits are dropped because they repeat quickly
  // in generators of this kind. The result lies in 0 to n - 1.
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  for (int w = 0; w < 999; ++w) {
    // About one well in seven recharges; the others pump 40,000 to 199,999.
    const float q = next(7) == 0 ? -100000.0f : static_cast<float>(40000 + next(160000));
    // The braces fix the order of evaluation from left to right, so x is drawn before y with every
    // compiler. Two wells may land on one node, and both still count below.
    m.wells.push_back({static_cast<float>(1 + next(300)), static_cast<float>(1 + next(300)), q});
  }
  // The largest index needed is 299 squared twice, 178,802, which is within the 180,000 entries.
  std::vector<double> w_of_r2(2 * 300 * 300);
  for (std::size_t r2 = 0; r2 < w_of_r2.size(); ++r2) {
    // At the well's own node the distance would be zero and the well function infinite, so the
    // radius is held to at least 1 ft. For five nodes r2 is 25, which at 100 ft a node gives r =
    // 500 and u of about 0.0031.
    const double r = std::max(1.0, std::sqrt(static_cast<double>(r2)) * m.DX);
    const double u = 1.87025 * r * r * 1e-4 / (10000 * 1.5);
    // std::expint(-u) is the negative of E1(u), hence the minus sign. The table holds drawdown per
    // unit of pumping, and the rate is multiplied in further down.
    w_of_r2[r2] = u > 160 ? 0 : -std::expint(-u) / (4 * std::numbers::pi * 10000);
  }
  for (const SvgWell& w : m.wells) {
    const int wi = static_cast<int>(w.x), wj = static_cast<int>(w.y);
    for (int j = 1; j <= 300; ++j) {
      for (int i = 1; i <= 300; ++i) {
        const auto r2 = static_cast<std::size_t>((i - wi) * (i - wi) + (j - wj) * (j - wj));
        // This line runs about 90 million times, once for each well and node, which is why the
        // exponential integral is looked up and not computed here. Drawdowns of several wells add
        // up.
        g.at(i, j) += static_cast<float>(static_cast<double>(w.q) * w_of_r2[r2]);
      }
    }
  }
  const std::string svg = report::svg_map(m);
  RecordProperty("bytes", static_cast<int>(svg.size()));
  // The limit is 512 KiB, or 524,288 bytes, for the whole document with its embedded image.
  EXPECT_LT(svg.size(), 512u * 1024u) << svg.size() << " bytes";
  // Every well, and one symbol of each kind in the legend.
  EXPECT_EQ(
      count(svg, "<use xlink:href=\"#pumping\"") + count(svg, "<use xlink:href=\"#recharge\""),
      999u + 2u);
}

// Where lines cross one row (or column) of pixels: the middles of the runs of
// pixels that differ from the field drawn alone.
std::vector<double> crossings(const svgtest::Image& lines, const svgtest::Image& field, bool row,
                              int at) {
  std::vector<double> middles;
  const int n = row ? lines.width : lines.height;
  int start = -1;
  // The loop goes one step past the last pixel. That step never has ink, so a line reaching the
  // end of the row is still closed and counted.
  for (int k = 0; k <= n; ++k) {
    bool ink = false;
    if (k < n) {
      const auto& a = row ? lines.at(k, at) : lines.at(at, k);
      const auto& b = row ? field.at(k, at) : field.at(at, k);
      // A pixel counts as ink when one of red, green and blue differs by more than 40, which
      // leaves out the faint fringe that smoothing puts beside a line.
      for (std::size_t c = 0; c < 3; ++c) ink = ink || std::abs(a[c] - b[c]) > 40;
    }
    if (ink && start < 0) start = k;
    if (!ink && start >= 0) {
      // k is already the first pixel after the run. Ink on pixels 10 to 12 ends at k = 13 and
      // gives 11; ink on 10 and 11 ends at k = 12 and gives 10.5.
      middles.push_back((start + k - 1) / 2.0);
      start = -1;
    }
  }
  return middles;
}

// The first row is j = 1, the southern one, with the peak of 14.02 at its middle. Values fall off
// equally to either side, so a level leaves the nodes southward twice, once left and once right of
// the well.
SvgMap worked_example(Grid& g) {
  const float rows[2][3] = {{6.69f, 14.02f, 6.69f}, {6.14f, 6.69f, 6.14f}};
  for (int j = 1; j <= 2; ++j) {
    for (int i = 1; i <= 3; ++i) g.at(i, j) = rows[j - 1][i - 1];
  }
  return make_map(g, 3, 2, {{2, 1, 100000}});
}

// The cone's centre is the corner node, so a level forms a quarter ring that leaves the grid once
// to the south and once to the west. The map comes first because the drawdown is worked out from
// its settings.
SvgMap cone_in_a_corner(Grid& g) {
  const SvgWell well{1, 1, 100000};
  SvgMap m = make_map(g, 2, 2, {well});
  add_theis(g, m, well);
  return m;
}

// The outer cells are painted whole, each outer node's colour held out to the
// field's edge, and every line that leaves the outer nodes goes on as far,
// straight: it crosses the row of pixels at the field's edge where it crosses
// one a quarter of a cell out from the nodes.
TEST(SvgRendering, ContoursOfATinyGridRunOnToTheEdgeOfTheField) {
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  struct Case {
    const char* name;
    SvgMap (*make)(Grid&);
    bool south;    // the strip south of the nodes, else the one west of them
    int runs_out;  // lines of each level that cross it
  };
  const Case cases[] = {
      {"worked_south", worked_example, true, 2},
      {"corner_south", cone_in_a_corner, true, 1},
      {"corner_west", cone_in_a_corner, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g;
    const SvgMap m = c.make(g);
    const std::string svg = report::svg_map(m);
    const auto levels = report::svg_picture_levels(report::svg_scale(field_of(m)), 0);
    ASSERT_GE(levels.count(), 3);
    // The picture is rendered twice, with the field alone and with the contours over it, so the
    // difference between the two images is the ink of the lines and nothing else.
    const svgtest::Image field =
        render(only(svg, [](const std::string& line) { return line.starts_with("<image "); }),
               std::string(c.name) + "_field");
    const svgtest::Image lines =
        render(only(svg,
                    [](const std::string& line) {
                      return line.starts_with("<image ") || line.starts_with("<g fill=\"none\"") ||
                             line == "</g>" || line.find("class=\"contour\"") != std::string::npos;
                    }),
               std::string(c.name) + "_lines");
    ASSERT_GT(field.width, 0);
    ASSERT_EQ(lines.width, field.width);
    const Placement p = placement(svg, m.NX, m.NY);
    const double quarter = p.w / m.NX / 4;
    // Pixel rows count downwards, so going south from node row 1 adds to y, while going west from
    // column 1 takes away from x. A quarter of a cell is halfway from the node to the field's
    // edge.
    const int near = static_cast<int>(c.south ? p.y(1) + quarter : p.x(1) - quarter);
    // One or two pixels inside the edge, so the strip read still belongs to the field and not to
    // the frame around it.
    const int edge = static_cast<int>(c.south ? p.y0 + p.h : p.x0) + (c.south ? -2 : 1);
    const auto out = crossings(lines, field, c.south, near);
    const auto at_edge = crossings(lines, field, c.south, edge);
    // For the worked example each level crosses twice, so five levels would make ten crossings; in
    // the corner case they would make five.
    EXPECT_EQ(out.size(), static_cast<std::size_t>(c.runs_out * levels.count()));
    ASSERT_EQ(at_edge.size(), out.size());
    // Lines that run straight out keep their position along the strip, so the crossings pair up in
    // order and may differ by one pixel at most.
    for (std::size_t n = 0; n < out.size(); ++n) EXPECT_NEAR(at_edge[n], out[n], 1.0) << n;
  }
}

TEST(SvgContent, ContourLabelsAreTheRoundLevels) {
  Grid g;
  const SvgMap m = well_field(g);
  const std::string svg = report::svg_map(m);
  const auto scale = report::svg_scale(field_of(m));
  const SvgLevels levels = report::svg_picture_levels(scale, m.contour_interval);
  std::set<std::string> allowed;
  // Levels are numbered by whole numbers, and the set holds their text as the levels themselves
  // write it, so a label is compared by its sign and digits and not just by its value.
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

// The setting decides whether values are shown in feet or in tenths: 0 and 1 give plain feet, 2
// and 7 give tenths. Each pass gets a fresh grid so that nothing of the previous field remains in
// it.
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
    // The two bytes are the UTF-8 division sign. The angle brackets on either side pin down the
    // whole text, so a title that merely contains the word would not do.
    EXPECT_NE(svg.find(">Drawdown" + std::string(c.tenth ? " \xC3\xB7 10" : "") + ", ft<"),
              std::string::npos);
    EXPECT_NE(svg.find("100 ft apart"), std::string::npos);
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
  // A kind of well that does not occur gets no legend entry.
  EXPECT_EQ(pumping_only.find(">recharge well<"), std::string::npos);
}

// Where the document writes an axis label: its x and y.
std::pair<double, double> axis_label(const std::string& svg, const std::string& label,
                                     const char* anchor) {
  // Searches for the end of the element and then goes back to its opening tag, which relies on x
  // and y being written before the anchor. The anchor tells the axes apart, "middle" for the x
  // axis and "end" for the y axis, since both may carry the same number.
  const auto end = svg.find(" text-anchor=\"" + std::string(anchor) + "\" class=\"axis-label\">" +
                            label + "</text>");
  // The fatal assertions need a function that returns nothing, so a missing tick is recorded as a
  // failure and zeros are handed back for the caller's comparison.
  EXPECT_NE(end, std::string::npos) << "no tick " << label;
  if (end == std::string::npos) return {0.0, 0.0};
  const std::string text = svg.substr(svg.rfind("<text ", end), end - svg.rfind("<text ", end));
  return {std::stod(attribute(text, "x")), std::stod(attribute(text, "y"))};
}

TEST(SvgContent, AxisTicksStandAtTheirDistancesInFeet) {
  // 40 by 20 nodes 25 ft apart: node 40 is 1000 ft east, node 20 is 500 ft north.
  Grid g;
  add_bump(g, 40, 20, 10, 10, 2, 3);
  SvgMap m = make_map(g, 40, 20);
  m.DX = 25;
  const std::string svg = report::svg_map(m);
  const Placement p = placement(svg, 40, 20);
  EXPECT_NEAR(axis_label(svg, "1000", "middle").first, p.x(40), 0.01);
  EXPECT_NEAR(axis_label(svg, "200", "middle").first, p.x(8), 0.01);
  // A label on the y axis is written with its baseline 4 below the tick, so that its digits are
  // centred on it; taking 4 away gives the tick's own height.
  EXPECT_NEAR(axis_label(svg, "500", "end").second - 4, p.y(20), 0.01);  // north up
  EXPECT_NEAR(axis_label(svg, "100", "end").second - 4, p.y(4), 0.01);
}

// The grid file's corner at (500000, 1200000), 50 ft cells: node I's cell
// centre at 500000 + (I - 0.5) * 50, so 501000 is node 20.5, the edge between
// cells 20 and 21, and 505000 the east edge of cell 100.
TEST(SvgContent, MapAxesGiveTheGridFilesCoordinates) {
  Grid g;
  add_bump(g, 100, 100, 30, 40, 5, 8);
  SvgMap m = make_map(g, 100, 100);
  m.DX = 50;
  m.map_axes = true;
  m.XLL = 500000;
  m.YLL = 1200000;
  const std::string svg = report::svg_map(m);
  const Placement p = placement(svg, 100, 100);
  EXPECT_NEAR(axis_label(svg, "501,000", "middle").first, p.x(20.5), 0.01);
  EXPECT_NEAR(axis_label(svg, "505,000", "middle").first, p.x(100.5), 0.01);
  // The same sum northwards: 1000 ft above the corner is 20 cells, the edge between rows 20 and
  // 21. The corner itself is at 0.5, half a cell south of the first node.
  EXPECT_NEAR(axis_label(svg, "1,201,000", "end").second - 4, p.y(20.5), 0.01);
  EXPECT_NEAR(axis_label(svg, "1,200,000", "end").second - 4, p.y(0.5), 0.01);
  EXPECT_EQ(texts_of_class(svg, "axis-title"),
            (std::vector<std::string>{"easting, ft", "northing, ft"}));
  // Seven-digit labels and the titles keep clear of each other and of the
  // picture's left edge.
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  const Inks axes = inks(svg, {"axis-label", "axis-title"}, "map_axes_labels");
  for (std::size_t a = 0; a < axes.boxes.size(); ++a) {
    ASSERT_FALSE(axes.boxes[a].empty()) << a;
    EXPECT_GT(axes.boxes[a].x0, 2) << a;
    // Starting after a compares each pair once and never a box with itself.
    for (std::size_t b = a + 1; b < axes.boxes.size(); ++b) {
      EXPECT_FALSE(axes.boxes[a].overlaps(axes.boxes[b])) << a << " and " << b;
    }
  }
}

TEST(SvgContent, ContourIntervalGivesItsMultiples) {
  Grid g;
  SvgMap m = well_field(g);
  m.contour_interval = 5;
  std::string svg = report::svg_map(m);
  const auto labels = texts_of_class(svg, "contour-label");
  EXPECT_GE(labels.size(), 3u);
  for (std::string s : labels) {
    // Negative labels are written with the typographic minus, three bytes in UTF-8, which
    // std::stod cannot read. The loop takes a copy of each label so that it can be swapped for a
    // hyphen.
    if (s.starts_with("\xE2\x88\x92")) s.replace(0, 3, "-");
    EXPECT_EQ(std::fmod(std::stod(s), 5.0), 0.0) << s;
  }
  EXPECT_NE(svg.find(">contour interval 5 ft<"), std::string::npos);
  // Too fine for the map: coarser multiples, and the legend says so.
  m.contour_interval = 0.001f;
  svg = report::svg_map(m);
  EXPECT_LE(count(svg, "class=\"contour\""), 60u);
  EXPECT_NE(svg.find(" (0.001 ft too dense)<"), std::string::npos);
}

// ---------------------------------------------------------------- a figure for a report

// Six pumping and two recharge wells on 200 by 150 nodes 100 ft apart, after
// 30 days: 20 to 70 feet between the wells, over 100 at them, and a rise of a
// few feet on the recharge wells' own nodes only.
SvgMap realistic_field(Grid& g) {
  const std::vector<SvgWell> wells = {{60, 80, 685000},   {85, 95, 616500},   {110, 70, 822000},
                                      {95, 50, 548000},   {130, 100, 753500}, {70, 45, 479500},
                                      {20, 135, -455000}, {180, 20, -409500}};
  SvgMap m = make_map(g, 200, 150, wells);
  m.T = 18000;
  m.S = 0.0002f;
  m.TDAYS = 30;
  // The wells' drawdowns are summed on the grid one after the other. The settings above must be in
  // place by then, as the map is handed in with each well.
  for (const SvgWell& w : wells) add_theis(g, m, w);
  return m;
}

// Red must be the strongest channel, the colour must not be near grey, and red must stand clear of
// the next channel. 200, 80, 60 passes with gaps of 140 and 120; the yellow 220, 200, 60 fails
// because red leads by 20 where more than 33 is needed.
bool reddish(SvgRgb c) {
  const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  return c.r == hi && hi - lo > 0.3 * hi && c.r - std::max(c.g, c.b) > 0.15 * hi;
}

// A rect of the colour bar, by its fill.
std::pair<double, double> bar_part(const std::string& svg, const std::string& fill, double& x) {
  // Returns the top and bottom of the part and sets x to its left side. If there is no such part,
  // the result is a pair of zeros and x keeps its value.
  const auto at = svg.find("fill=\"url(#" + fill + ")\"");
  if (at == std::string::npos) return {0, 0};
  const std::string rect = svg.substr(svg.rfind("<rect ", at), at - svg.rfind("<rect ", at));
  x = std::stod(attribute(rect, "x"));
  const double y = std::stod(attribute(rect, "y"));
  return {y, y + std::stod(attribute(rect, "height"))};
}

TEST(SvgRendering, FieldBetweenTheWellsSpansTheRampAndMoundsShowInReds) {
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  Grid g;
  const SvgMap m = realistic_field(g);
  const auto scale = report::svg_scale(field_of(m));
  ASSERT_LT(scale.data_min, 0);
  ASSERT_GT(scale.data_max, 100);
  EXPECT_TRUE(scale.drawdown_extended());
  // The ramp is spent where the readers look: the 50 ft between 20 and 70 take up over 0.6 of it,
  // although the field goes beyond 100 at the wells.
  EXPECT_GT(scale.fraction(70) - scale.fraction(20), 0.6);
  const std::string svg = report::svg_map(m);
  const Image img = render(svg, "realistic_field");
  ASSERT_GT(img.width, 0);
  const Placement p = placement(svg, 200, 150);
  // Each recharge well's node, and every node that rises, in the reds; no
  // node of drawdown in them.
  for (const SvgWell& w : m.wells) {
    const int I = static_cast<int>(w.x), J = static_cast<int>(w.y);
    if (w.q < 0) {
      ASSERT_LT(g.at(I, J), 0.0f) << "no mound at " << I << ", " << J;
      EXPECT_TRUE(reddish(rendered_at(img, p, I, J))) << "recharge well " << I << ", " << J;
    }
  }
  for (int J = 1; J <= 150; J += 7) {
    for (int I = 1; I <= 200; I += 7) {
      // Checked both ways, so a drawdown in the reds fails as much as a rise without them. This
      // asks the scale; the rendered pixels are checked at the recharge wells above and at the
      // open nodes below.
      EXPECT_EQ(reddish(scale.colour(g.at(I, J))), g.at(I, J) < 0) << I << ", " << J;
    }
  }
  // At three pixels a node, labels cover many nodes: those without them.
  const Image bare = render(only(svg,
                                 [](const std::string& line) {
                                   // Leaders go together with the texts, as a leader can also
                                   // cross a node that is compared.
                                   return !line.starts_with("<text") &&
                                          line.find("class=\"leader\"") == std::string::npos;
                                 }),
                            "realistic_field_bare");
  const auto nodes = open_nodes(g, m);
  EXPECT_GE(nodes.size(), 200u);
  for (auto [I, J] : nodes) {
    EXPECT_TRUE(near(scale.colour(g.at(I, J)), rendered_at(bare, p, I, J), 3)) << I << ", " << J;
  }
  // The bar's lower end has a triangle in the deepest colour; the upper end,
  // which no node passes, none.
  double x = 0;
  const auto [zero, bottom] = bar_part(svg, "drawdown", x);
  const auto [top, rise_bottom] = bar_part(svg, "rise", x);
  ASSERT_GT(bottom, zero);
  // The two parts of the bar meet at zero, the rise above and the drawdown below, with no gap or
  // overlap.
  EXPECT_EQ(rise_bottom, zero);
  // Nine to the right of the bar's left side and four below its end falls inside the triangle. The
  // same step above the top must find white paper.
  EXPECT_TRUE(
      near(kDeepest, rgb(img.at(static_cast<int>(x + 9), static_cast<int>(bottom + 4))), 3));
  EXPECT_TRUE(
      near({255, 255, 255}, rgb(img.at(static_cast<int>(x + 9), static_cast<int>(top - 4))), 3));
}

// The zero line rounds each recharge well's mound of one node, though it
// lies within the well's symbol; a field without a rise has none.
TEST(SvgContent, ZeroLineRoundsEveryMound) {
  // The zero line is known by its stroke width of 1.6. Each closed ring ends its path with one z,
  // so counting that letter within the tag counts the rings.
  Grid g;
  const std::string svg = report::svg_map(realistic_field(g));
  const auto at = svg.find("stroke-width=\"1.6\"");
  ASSERT_NE(at, std::string::npos);
  const std::string zero = svg.substr(at, svg.find('>', at) - at);
  EXPECT_EQ(count(zero, "z"), 2u) << "two rings";
  // A mound whose edge meets nodes at exactly zero, away from any drawdown.
  Grid apart;
  add_bump(apart, 40, 40, 12, 12, -3, 2);
  add_bump(apart, 40, 40, 30, 30, 5, 2);
  const std::string both = report::svg_map(make_map(apart, 40, 40));
  const auto ring = both.find("stroke-width=\"1.6\"");
  ASSERT_NE(ring, std::string::npos);
  const std::string path = both.substr(ring, both.find('>', ring) - ring);
  EXPECT_EQ(count(path, "z"), 1u);
  // Round the mound, not round the drawdown.
  const std::string d = attribute(path, "d");
  // The path opens with M, x, a blank and y; skipping the first character reads x, and what
  // follows the first blank reads y.
  const double x = std::stod(d.substr(1)), y = std::stod(d.substr(d.find(' ') + 1));
  const Placement p = placement(both, 40, 40);
  // The limit is ten cells from the mound's centre. The cone's centre is about 25 cells away, so a
  // ring drawn round the cone would start too far off.
  EXPECT_LT(std::hypot(x - p.x(12), y - p.y(12)), 10 * (p.w / 40)) << d.substr(0, 20);
  Grid h;
  add_bump(h, 40, 30, 12, 18, 6, 3);
  EXPECT_EQ(report::svg_map(make_map(h, 40, 30, {{12, 18, 1000}})).find("stroke-width=\"1.6\""),
            std::string::npos);
}

struct Written {
  std::string text;
  double x = 0, y = 0;
};

std::vector<Written> written(const std::string& svg, const std::string& cls) {
  std::vector<Written> out;
  const std::string mark = "class=\"" + cls + "\">";
  // The closing bracket is part of the mark, so class has to be the last attribute and the text
  // starts right after it. The place is read from the part of the tag before the class.
  for (auto at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
    const std::string tag = svg.substr(svg.rfind("<text ", at), at - svg.rfind("<text ", at));
    const auto start = at + mark.size();
    out.push_back({svg.substr(start, svg.find('<', start) - start), std::stod(attribute(tag, "x")),
                   std::stod(attribute(tag, "y"))});
  }
  return out;
}

TEST(SvgContent, WellsAreNumberedInInputOrderBesideTheirSymbols) {
  Grid g;
  SvgMap m = well_field(g);
  m.wells.push_back({500, 500, 1000});  // 13: off the grid, not drawn
  m.wells.push_back({50, 50, 1000});    // 14
  const std::string svg = report::svg_map(m);
  const Placement p = placement(svg, 100, 100);
  std::set<int> numbers;
  for (const Written& w : written(svg, "well-label")) {
    const int n = std::stoi(w.text);
    EXPECT_TRUE(numbers.insert(n).second) << n << " twice";
    // The number is the well's position in the input, counting wells that are not drawn. Number 13
    // is therefore left out and not given to the next well, and n - 1 is a valid index.
    ASSERT_TRUE(n >= 1 && n <= 14 && n != 13) << n;
    const SvgWell& well = m.wells[static_cast<std::size_t>(n - 1)];
    EXPECT_LT(
        std::hypot(w.x - p.x(static_cast<double>(well.x)), w.y - p.y(static_cast<double>(well.y))),
        25)
        << "well " << n;
  }
  // The loop shows that no number is wrong or repeated; this comparison shows that none is
  // missing.
  EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14}));
  EXPECT_NE(svg.find(">wells numbered in input order<"), std::string::npos);
}

// A crowd: the well field with three more wells beside others, and
// observation points beside wells and beside each other.
SvgMap crowded(Grid& g) {
  SvgMap m = well_field(g);
  for (const SvgWell& w : {SvgWell{23, 71, 1000}, SvgWell{34, 41, 1000}, SvgWell{83, 65, -1000}}) {
    m.wells.push_back(w);
  }
  // The last two points are about two nodes apart, closer than their names are long, so at least
  // one name has to move aside.
  m.observations = {{"OW-1", 24, 69},
                    {"OW-2", 43, 60},
                    {"Brunnen S\xC3\xBC"
                     "d",
                     90, 75},
                    {"P 4", 91, 73}};
  return m;
}

TEST(SvgRendering, NumbersAndNamesNeverSitOnASymbolOrOnEachOther) {
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  Grid g;
  const SvgMap m = crowded(g);
  const std::string svg = report::svg_map(m);
  const Inks labels = inks(svg, {"well-label", "observation-label"}, "crowd_labels");
  // The field's 12 wells and the three added make 15, and with four points there must be 19 boxes.
  // Dropping a label would otherwise be an easy way to avoid every overlap.
  ASSERT_EQ(labels.boxes.size(), m.wells.size() + m.observations.size()) << "all labelled";
  int width = 0;
  const std::vector<bool> symbols = symbol_pixels(svg, "crowd_symbols", width);
  ASSERT_EQ(symbols.size(), labels.inked.size());
  int on_symbols = 0;
  // Symbols are compared pixel by pixel and not by boxes, so a label may come close to a round
  // symbol but not touch it. Both masks must cover the same image, which the assertion above makes
  // sure of.
  for (std::size_t i = 0; i < symbols.size(); ++i) on_symbols += symbols[i] && labels.inked[i];
  EXPECT_EQ(on_symbols, 0) << "label pixels on a symbol";
  for (std::size_t a = 0; a < labels.boxes.size(); ++a) {
    ASSERT_FALSE(labels.boxes[a].empty()) << a;
    for (std::size_t b = a + 1; b < labels.boxes.size(); ++b) {
      EXPECT_FALSE(labels.boxes[a].overlaps(labels.boxes[b])) << a << " and " << b;
    }
  }
}

// Maps whose bars crowd: steep drawdown against a small rise, a deep mound,
// tenths, and a dense interval.
TEST(SvgRendering, ColourBarLabelsNeverOverlap) {
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  struct Case {
    const char* name;
    SvgMap (*make)(Grid&);
  };
  const Case cases[] = {
      {"bar_realistic", realistic_field},
      {"bar_cone_and_mound", cone_and_mound},
      {"bar_deep_mound",
       [](Grid& g) {
         // The usual proportions turned round: a rise of 40 against a drawdown of 0.5, which
         // leaves the drawdown's labels very little of the bar.
         add_bump(g, 50, 50, 20, 20, -40, 5);
         add_bump(g, 50, 50, 35, 35, 0.5, 4);
         return make_map(g, 50, 50, {{20, 20, -1000}, {35, 35, 100}});
       }},
      {"bar_tenths",
       [](Grid& g) {
         SvgMap m = well_field(g);
         m.IDISP = 2;
         return m;
       }},
      {"bar_dense",
       [](Grid& g) {
         SvgMap m = realistic_field(g);
         // One foot on a field of more than 100 ft gives far more levels than the bar has room to
         // label.
         m.contour_interval = 1;
         return m;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g;
    const std::string svg = report::svg_map(c.make(g));
    const Inks bar = inks(svg, {"bar-label"}, c.name);
    ASSERT_GE(bar.boxes.size(), 3u);
    for (std::size_t a = 0; a < bar.boxes.size(); ++a) {
      ASSERT_FALSE(bar.boxes[a].empty()) << a;
      for (std::size_t b = a + 1; b < bar.boxes.size(); ++b) {
        EXPECT_FALSE(bar.boxes[a].overlaps(bar.boxes[b])) << a << " and " << b;
      }
    }
  }
}

TEST(SvgContent, ObservationPointsAreMarkedAndNamedOnOrBeyondTheMap) {
  Grid g;
  SvgMap m = well_field(g);
  m.observations = {{"OW-1", 30, 30}, {"east", 103, 50}, {"far", 500, 50}, {"lost", kNaN, 1}};
  const std::string svg = report::svg_map(m);
  // Two of the four points get the symbol, on the grid and just beyond it. The far one gets an
  // arrow instead, and the one without a place is neither marked nor named.
  EXPECT_EQ(count(svg, "<use xlink:href=\"#observation\""), 2u + 1u) << "and the legend's";
  EXPECT_EQ(count(svg, "class=\"beyond\""), 1u);
  EXPECT_EQ(texts_of_class(svg, "observation-label"),
            (std::vector<std::string>{"OW-1", "east", "far"}));
  EXPECT_NE(svg.find(">observation point<"), std::string::npos);
  EXPECT_NE(svg.find(">observation point beyond<"), std::string::npos);
  // The map reaches east to take in the point three nodes beyond the grid,
  // and no further; the point beyond its reach is pointed to from the edge.
  const Placement p = placement(svg, 100, 100);
  // The frame has no class, so it is recognised by the way it is painted; its x and width stand
  // earlier in the same tag.
  const auto frame_at = svg.find(" fill=\"none\" stroke=\"#333\" stroke-width=\"1\"/>");
  ASSERT_NE(frame_at, std::string::npos);
  const std::string frame = svg.substr(svg.rfind("<rect ", frame_at));
  const double right = std::stod(attribute(frame, "x")) + std::stod(attribute(frame, "width"));
  EXPECT_GT(right, p.x(103.5));
  EXPECT_LT(right, p.x(105.5));
  const auto first = svg.find("<use xlink:href=\"#observation\" x=\"");
  EXPECT_NEAR(std::stod(attribute(svg.substr(first, 80), "x")), p.x(30), 0.01);
  // 19 is the length of the text searched for, so the rest begins with the arrow's first x.
  const std::string arrow = svg.substr(svg.find("class=\"beyond\" d=\"M") + 19);
  EXPECT_NEAR(std::stod(arrow), right, 1.0) << "on the east edge";
}

TEST(SvgContent, NamesAreCleanedAndEscaped) {
  Grid g;
  SvgMap m = well_field(g);
  m.observations = {{"Brunnen S\xC3\xBC"
                     "d",
                     30, 30},
                    {"A&B <1>", 60, 60},
                    {"x\xFFy\xC3", 40, 80},
                    {"tab\there", 50, 20}};
  // The names come back as they stand in the document, still escaped. A stray byte and a cut-off
  // sequence each turn into the replacement character, EF BF BD in UTF-8, and the tab into a
  // blank.
  const auto names = texts_of_class(report::svg_map(m), "observation-label");
  EXPECT_EQ(names, (std::vector<std::string>{"Brunnen S\xC3\xBC"
                                             "d",
                                             "A&amp;B &lt;1&gt;", "x\xEF\xBF\xBDy\xEF\xBF\xBD",
                                             "tab here"}));
}

}  // namespace

namespace {

// The bar's length on the page is the length its label says, at the plot's
// scale, for grids and spacings that give bars of each round kind.
TEST(SvgContent, ScaleBarIsAsLongAsItsLabelSays) {
  struct Case {
    int nx, DX;
    const char* label;
  };
  for (const Case c : {Case{100, 100, "2000 ft"}, Case{100, 50, "1000 ft"},
                       Case{300, 1000, "50,000 ft"}, Case{20, 3, "10 ft"}}) {
    SCOPED_TRACE(c.label);
    Grid g;
    SvgMap m = make_map(g, c.nx, c.nx);
    m.DX = c.DX;
    const std::string svg = report::svg_map(m);
    const auto bar = svg.find("class=\"scale-bar\"");
    ASSERT_NE(bar, std::string::npos);
    double width = 0;
    // The bar is made up of several rects whose widths add up to its length. When no rect is left
    // the search gives npos, which is greater than the place of the closing tag, so the loop ends
    // there as well.
    for (auto at = svg.find("<rect ", bar); at < svg.find("</g>", bar);
         at = svg.find("<rect ", at + 1)) {
      width += std::stod(attribute(svg.substr(at, 120), "width"));
    }
    const Placement p = placement(svg, c.nx, c.nx);
    const auto labels = texts_of_class(svg, "scale-label");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[1], c.label);
    std::string digits;
    // Leaves out the thousands comma and the unit, so "50,000 ft" reads as 50000.
    for (const char ch : labels[1]) {
      if (ch >= '0' && ch <= '9') digits += ch;
    }
    // Pixels divided by pixels per node give nodes, and times the spacing give feet. In the first
    // case the bar must span 20 nodes of 100 ft for its 2000 ft, give or take one per cent.
    EXPECT_NEAR(width / (p.w / c.nx) * c.DX, std::stod(digits), 0.01 * std::stod(digits));
  }
  Grid g;
  SvgMap m = make_map(g, 10, 10);
  m.DX = 0;
  EXPECT_EQ(report::svg_map(m).find("scale-bar"), std::string::npos) << "no distance, no bar";
}

}  // namespace
