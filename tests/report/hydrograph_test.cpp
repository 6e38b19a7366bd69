// The hydrograph: rendered and read back pixel by pixel for its lines and
// legend, and read as a document for its axes, notes and escapes.
//
// Set DRAWDOWN_SVG_KEEP to a folder to keep the rendered documents and PNGs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "png_decode.h"
#include "report/report.h"
#include "support/run_program.h"
#include "support/tools.h"

namespace {

using model::ObservationPoint;
using svgtest::count;
using svgtest::render;
using svgtest::texts_of_class;

// The plot's frame, as the document lays it out.
constexpr int kPlotX0 = 90, kPlotX1 = 690, kPlotY0 = 84, kPlotY1 = 444;
// The legend under the plot: two columns, rows of one line at least.
constexpr int kLegendX = 90, kColumn = 300, kLegendY = kPlotY1 + 80, kRow = 26;

struct Rgb {
  int r, g, b;
};
// The palette, in the order of the points.
constexpr Rgb kPalette[] = {{0, 114, 178}, {213, 94, 0},   {0, 158, 115}, {204, 121, 167},
                            {230, 159, 0}, {86, 180, 233}, {0, 0, 0}};

// The names that the figure's title shows.
report::Settings settings() {
  report::Settings named;
  named.input_name = "fields/wellfield.txt";
  named.files["--grid"] = "ARCFILE";
  return named;
}

std::unique_ptr<model::Run> make_run(std::size_t points, const std::vector<float>& times) {
  auto run = std::make_unique<model::Run>();
  run->NX = run->NY = 100;
  run->T = 50000.0F;
  run->S = 0.001F;
  run->TDAYS = 10.0F;
  run->NWELL = 12;
  run->times = times;
  for (std::size_t p = 0; p < points; ++p) {
    run->points.push_back({"point " + std::to_string(p + 1), 1.0F, 1.0F, 0.0F, 0.0F});
    // Drawdown that grows with the logarithm of time, deeper for later points.
    for (const float t : times) {
      const double s = 2.0 * static_cast<double>(p + 1) * (std::log10(static_cast<double>(t)) + 3);
      run->point_drawdowns.push_back(static_cast<float>(s));
    }
  }
  return run;
}

// Equal ratios between neighbours, both ends included; n must be at least 2. From 0.01 to 10 with
// n = 31 there are ten steps to a decade.
std::vector<float> log_times(double from, double to, int n) {
  std::vector<float> t;
  for (int k = 0; k < n; ++k) {
    t.push_back(static_cast<float>(from * std::pow(to / from, static_cast<double>(k) / (n - 1))));
  }
  return t;
}

// Allows 12 per channel for smoothing. Any two palette colours differ by at least 63 in some
// channel, so a pixel matches one of them at most.
bool near(const std::array<std::uint8_t, 4>& p, Rgb c) {
  return std::abs(p[0] - c.r) <= 12 && std::abs(p[1] - c.g) <= 12 && std::abs(p[2] - c.b) <= 12;
}

// The pixels of a colour within a box: how many, and the mean row of the
// leftmost and of the rightmost columns that hold any.
struct Ink {
  int count = 0;
  int first_x = -1, last_x = -1;
  double first_y = 0, last_y = 0;
};

// Both box limits are inclusive. The box is clipped to the image only at the right and bottom, so
// x0 and y0 must not be negative.
Ink ink(const svgtest::Image& img, Rgb c, int x0, int x1, int y0, int y1) {
  Ink out;
  for (int x = x0; x <= x1 && x < img.width; ++x) {
    int n = 0;
    double ys = 0;
    for (int y = y0; y <= y1 && y < img.height; ++y) {
      if (!near(img.at(x, y), c)) continue;
      ++n;
      ys += y;
    }
    if (n == 0) continue;
    out.count += n;
    // The first column with ink is recorded once, while the last is overwritten by each later one.
    // Rows 100, 101 and 102 average to 101, the middle of the stroke.
    if (out.first_x < 0) {
      out.first_x = x;
      out.first_y = ys / n;
    }
    out.last_x = x;
    out.last_y = ys / n;
  }
  return out;
}

TEST(HydrographRendering, EachPointIsALineOfItsOwnColourGoingDownAsTheDrawdownGrows) {
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  const auto run = make_run(7, log_times(0.01, 10, 31));
  const svgtest::Image img = render(report::hydrograph_svg(*run, settings()), "hydrograph-seven");
  ASSERT_GT(img.width, kPlotX1);
  for (std::size_t p = 0; p < std::size(kPalette); ++p) {
    SCOPED_TRACE("point " + std::to_string(p + 1));
    const Ink line = ink(img, kPalette[p], kPlotX0 + 2, kPlotX1 - 2, kPlotY0 + 2, kPlotY1 - 2);
    EXPECT_GT(line.count, 400);
    // From the first time to the last, across the whole time axis.
    EXPECT_LT(line.first_x, kPlotX0 + 12);
    EXPECT_GT(line.last_x, kPlotX1 - 12);
    EXPECT_GT(line.last_y, line.first_y + 20);
    // Its sample in its own column and row.
    const int x = kLegendX + kColumn * static_cast<int>(p % 2);
    const int y = kLegendY + kRow * static_cast<int>(p / 2) + 10;
    const Ink legend = ink(img, kPalette[p], x, x + 28, y, y + kRow);
    EXPECT_GT(legend.count, 10);
  }
  // The deepest curve ends lowest.
  const Ink shallow = ink(img, kPalette[0], kPlotX0, kPlotX1, kPlotY0, kPlotY1);
  const Ink deep = ink(img, kPalette[6], kPlotX0, kPlotX1, kPlotY0, kPlotY1);
  EXPECT_GT(deep.last_y, shallow.last_y + 100);
}

TEST(HydrographRendering, RendersWithAwkwardNamesAndValuesAsValidXml) {
  auto run = make_run(3, {0.5F, 1.0F, 2.0F, 4.0F});
  run->points[0].name =
      "<Br\xC3\xBCnnen & \"S\xC3\xBC"
      "d\" 'A'>";
  run->points[1].name = std::string(80, 'w');
  run->point_drawdowns[5] = std::numeric_limits<float>::quiet_NaN();
  run->point_drawdowns[6] = -std::numeric_limits<float>::infinity();
  const std::string svg = report::hydrograph_svg(*run, settings());
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  const auto names = texts_of_class(svg, "legend-name");
  // A long name is wrapped whole, never cut.
  ASSERT_EQ(names.size(), 5U);
  EXPECT_EQ(names[0],
            "&lt;Br\xC3\xBCnnen &amp; &quot;S\xC3\xBC"
            "d&quot; &apos;A&apos;&gt;");
  EXPECT_EQ(names[1] + names[2] + names[3], std::string(80, 'w'));
  EXPECT_LE(names[1].size(), 34U);
  // The second point's line breaks at its values that are not finite.
  const auto second = svg.find("stroke=\"#d55e00\" d=\"");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(count(svg.substr(second, svg.find('>', second) - second), "M"), 2U);
  REQUIRE_TOOL("xmllint", "libxml2-utils");
  {
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("h.svg"), svg);
    EXPECT_EQ(std::system(("xmllint --noout '" + dir.file("h.svg") + "'").c_str()), 0);
  }
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  EXPECT_GT(render(svg, "hydrograph-awkward").width, 0);
}

TEST(HydrographContent, TitleNamesTheAquiferAndTheGrid) {
  const std::string svg = report::hydrograph_svg(*make_run(2, {1.0F, 10.0F}), settings());
  const std::string title =
      svg.substr(svg.find("<title>"), svg.find("</title>") - svg.find("<title>"));
  for (const char* part : {"wellfield.txt", "T = 50000 gpd/ft", "S = 0.001", "ARCFILE"}) {
    EXPECT_NE(title.find(part), std::string::npos) << part << " in " << title;
  }
  EXPECT_EQ(title.find("fields/"), std::string::npos) << "the file's own name, not its folder";
}

// The time axis ends at the last time asked, labelled there when it is no
// decade.
TEST(HydrographContent, DecadesAreLabelledAndEvenlySpaced) {
  struct Case {
    std::vector<float> times;
    std::vector<std::string> decades, last;
  };
  const Case cases[] = {
      {{0.01F, 0.1F, 1.0F, 10.0F, 100.0F}, {"0.01", "0.1", "1", "10", "100"}, {}},
      {{0.365F, 365.0F}, {"0.1", "1", "10", "100"}, {"365"}},
      {{10.0F}, {"1", "10"}, {}},
      {{3.0F, 4.0F}, {"1"}, {"4"}},
      {{0.1F, 30.0F}, {"0.1", "1", "10"}, {"30"}},
  };
  for (const Case& c : cases) {
    const std::string svg = report::hydrograph_svg(*make_run(1, c.times), settings());
    EXPECT_EQ(texts_of_class(svg, "decade"), c.decades) << c.decades.front();
    EXPECT_EQ(texts_of_class(svg, "last-time"), c.last) << c.decades.front();
    // The last time's marker at the plot's right edge.
    const std::string last = "<use xlink:href=\"#marker0\" fill=\"#0072b2\" x=\"";
    const auto at = svg.rfind(last, svg.find("Observation points"));
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(svg.substr(at + last.size())), kPlotX1, 0.02) << c.decades.front();
  }
  // Markers at decades of time stand equally far apart.
  const std::string svg = report::hydrograph_svg(*make_run(1, cases[0].times), settings());
  std::vector<double> xs;
  for (auto at = svg.find("<use xlink:href=\"#marker0\" fill=\"#0072b2\" x=\"");
       at != std::string::npos;
       at = svg.find("<use xlink:href=\"#marker0\" fill=\"#0072b2\" x=\"", at + 1)) {
    xs.push_back(std::stod(svg.substr(svg.find("x=\"", at) + 3)));
  }
  ASSERT_EQ(xs.size(), 6U);  // five in the plot, one in the legend
  for (std::size_t k = 1; k < 5; ++k)
    EXPECT_NEAR(xs[k] - xs[k - 1], (kPlotX1 - kPlotX0) / 4.0, 0.02);
}

TEST(HydrographContent, PointsBeyondThePaletteAreNamedInANote) {
  struct Case {
    std::size_t points;
    std::size_t named;
    const char* tail;  // how the note ends
  };
  for (const Case& c : {Case{10, 3, "point 10"}, Case{150, 100, "and 43 more"}}) {
    const std::string svg = report::hydrograph_svg(*make_run(c.points, {1.0F, 2.0F}), settings());
    EXPECT_EQ(count(svg, "class=\"point-line\""), 7U);
    EXPECT_EQ(texts_of_class(svg, "legend-name").size(), 7U);
    std::string notes;
    for (const std::string& line : texts_of_class(svg, "note")) notes += line;
    for (std::size_t p = 8; p < 8 + c.named; ++p) {
      EXPECT_NE(notes.find("point " + std::to_string(p) + (p + 1 < 8 + c.named ? "," : "")),
                std::string::npos)
          << p;
    }
    EXPECT_TRUE(notes.ends_with(c.tail)) << notes;
    EXPECT_EQ(notes.find("point 7,"), std::string::npos);
  }
}

}  // namespace
