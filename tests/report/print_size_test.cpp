// The figures as a client's report prints them, 6.5 in wide: the text's
// sizes, and the colour bar over the values that the nodes take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "model/run.h"
#include "report/report.h"
#include "report/scale.h"
#include "report/svg.h"
#include "report/svg_text.h"
#include "support/tools.h"

namespace {

using namespace svgtest;

// Every font size of the document, its own included, against its width.
void expect_eight_points(const std::string& svg) {
  // Pixel sizes are judged relative to this width, since the whole figure is scaled to fit the
  // page.
  const double width = std::stod(attribute(element(svg, "svg"), "width"));
  int sizes = 0;
  const std::string key = "font-size=\"";
  // Resuming one character past each match visits every occurrence once, and stod stops by itself
  // at the closing quote.
  for (auto at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) {
    const double size = std::stod(svg.substr(at + key.size()));
    // 468 is 6.5 in at 72 points an inch, so the left side is the printed size in points: 12 px in
    // a figure 702 px wide gives 12 * 468 / 702 = 8, which just passes.
    EXPECT_GE(size * 468 / width, 8.0) << size << " px in a figure " << width << " px wide";
    ++sizes;
  }
  // Without this, a document in which the search finds no size at all would pass unchecked.
  EXPECT_GT(sizes, 0);
}

TEST(PrintSize, MapTextIsEightPointsAtLeast) {
  const char* const kLongTitle =
      "Well field north of the river, ten days of pumping at the planned rates of the wells";
  struct Case {
    const char* name;
    // A plain function pointer holds both river_field and the lambdas, which must therefore
    // capture nothing.
    SvgMap (*make)(Grid&);
  };
  const Case cases[] = {
      {"map_axes_crs_title",
       [](Grid& g) {
         SvgMap m = well_field(g);
         m.map_axes = true;
         m.XLL = 12500000;
         m.YLL = 10650000;
         m.crs_name = "NAD_1983_StatePlane_California_III_FIPS_0403_Feet";
         m.observations = {{"far north farmhouse well", 50, 400}, {"OW-1", 50, 51}};
         return m;
       }},
      {"long_strip",
       [](Grid& g) {
         add_bump(g, 300, 2, 150, 1, 4, 30);
         return make_map(g, 300, 2, {{150, 1, 10000}});
       }},
      {"tenths",
       [](Grid& g) {
         SvgMap m = well_field(g);
         m.IDISP = 2;
         return m;
       }},
      {"river", river_field},
      {"one_node",
       [](Grid& g) {
         g.at(1, 1) = 3;
         return make_map(g, 1, 1, {{1, 1, 5000}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new grid for each case, so no values carry over from the one before.
    Grid g;
    SvgMap m = c.make(g);
    // Set after make, so that it replaces any title the case brought along.
    m.title = kLongTitle;
    expect_eight_points(report::svg_map(m));
  }
}

TEST(PrintSize, HydrographTextIsEightPointsAtLeast) {
  model::Run run;
  run.NX = run.NY = 100;
  run.T = 50000;
  run.S = 0.001F;
  run.times = {0.1F, 1, 10};
  for (int p = 0; p < 9; ++p) {
    run.points.push_back(
        {"observation well by the old county road number " + std::to_string(p), 1, 1, 0, 0});
    // Drawdowns lie point by point with the times innermost: point 4 at the third time is element
    // 4 * 3 + 2 = 14, with the value 40. Point 0 stays at zero throughout.
    for (const float t : run.times) run.point_drawdowns.push_back(t * static_cast<float>(p));
  }
  report::Settings s;
  s.input_name = "wellfield.txt";
  s.title = "Drawdown against time at the observation wells of the north well field, ten days";
  expect_eight_points(report::hydrograph_svg(run, s));
}

// Drawdown everywhere, 2 ft and more: the bar's top is the least node's
// colour, not that of zero, and its label that value.
TEST(PrintSize, ColourBarSpansTheNodesValues) {
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  Grid g;
  g.fill(2);
  add_bump(g, 60, 60, 30, 30, 20, 8);
  const SvgMap m = make_map(g, 60, 60, {{30, 30, 1000}});
  const report::SvgScale scale = report::svg_scale(field_of(m));
  // The colour and label checks below take 2 as the least value, so they mean nothing unless this
  // holds.
  ASSERT_EQ(scale.data_min, 2.0F);
  const std::string svg = report::svg_map(m);
  const auto labels = texts_of_class(svg, "bar-label");
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), report::svg_significant(2));
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "0"), 0);
  const auto at = svg.find("fill=\"url(#drawdown)\"");
  ASSERT_NE(at, std::string::npos);
  // The piece runs from the tag's opening to just before its fill, so x, y and height are found
  // only if they are written ahead of it.
  const std::string rect = svg.substr(svg.rfind("<rect ", at), at - svg.rfind("<rect ", at));
  const double x = std::stod(attribute(rect, "x")), y = std::stod(attribute(rect, "y"));
  const double h = std::stod(attribute(rect, "height"));
  const Image img = render(svg, "bar_from_two");
  // Image::at checks no bounds, so an empty image must stop the test here.
  ASSERT_GT(img.width, 0);
  // Samples are taken inside the bar, clear of its edges, reading SVG units directly as pixels.
  EXPECT_TRUE(
      near(scale.colour(2), rgb(img.at(static_cast<int>(x + 9), static_cast<int>(y + 1))), 8));
  EXPECT_FALSE(
      near(scale.colour(0), rgb(img.at(static_cast<int>(x + 9), static_cast<int>(y + 2))), 20));
  // The bottom is compared with scale.hi, not data_max, because nodes beyond hi saturate.
  EXPECT_TRUE(near(scale.colour(scale.hi),
                   rgb(img.at(static_cast<int>(x + 9), static_cast<int>(y + h - 1))), 8));
}

}  // namespace
