// Whole documents of the picture, checked by an XML parser and by rendering
// them and reading the pixels back.
#include "report/svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

namespace {

using namespace svgtest;
using report::SvgLevels;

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
       g.fill(kNaN);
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
       m.grid = nullptr;
       return m;
     }},
};

void PrintTo(const DocCase& c, std::ostream* os) {
  *os << c.name;
}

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
  const auto scale = report::svg_scale(field_of(m));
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
  const auto scale = report::svg_scale(field_of(m));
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
  const auto scale = report::svg_scale(field_of(m));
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
  const auto scale = report::svg_scale(field_of(m));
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
  const auto scale = report::svg_scale(field_of(m));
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
