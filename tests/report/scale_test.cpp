// The colour scale: drawdown along viridis, a rise along the reds, and ends
// that leave the nodes at the wells to saturate.
#include "report/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"

namespace {

using namespace svgtest;

int distance(SvgRgb a, SvgRgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

double luminance(SvgRgb c) {
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

struct ScaleCase {
  const char* name;
  float lo, hi;  // the field runs from lo to hi
};

// Three nodes each: too few for any to saturate.
const ScaleCase kScaleCases[] = {
    {"pumping only", 0.25f, 12.0f},
    {"pumping, zero far away", 0.0f, 3.5f},
    {"recharge only", -7.5f, -0.5f},
    {"both signs", -3.0f, 20.0f},
    {"both signs, mound deeper", -40.0f, 0.5f},
};

TEST(SvgScale, ZeroIsViridisBrightEndAndEachSignRunsToItsDarkEnd) {
  for (const ScaleCase& c : kScaleCases) {
    SCOPED_TRACE(c.name);
    Grid g;
    g.at(1, 1) = c.lo;
    g.at(2, 1) = (c.lo + c.hi) / 2;
    g.at(3, 1) = c.hi;
    const auto scale = report::svg_scale(field_of(make_map(g, 3, 1)));
    EXPECT_EQ(scale.data_min, c.lo);
    EXPECT_EQ(scale.data_max, c.hi);
    EXPECT_FALSE(scale.rise_extended());
    EXPECT_FALSE(scale.drawdown_extended());
    EXPECT_TRUE(near(kHighest, scale.colour(0.0f), 2));
    if (c.hi > 0) {
      EXPECT_TRUE(near(kDeepest, scale.colour(c.hi), 2)) << "deepest drawdown";
    }
    if (c.lo < 0) {
      EXPECT_TRUE(near(kHighestRise, scale.colour(c.lo), 2)) << "highest mound";
      EXPECT_TRUE(near(kSlightRise, scale.colour(c.lo / 1000), 4)) << "slightest rise";
    }
  }
}

// Every colour a rise can take stands apart from every colour of drawdown,
// and each side darkens steadily away from zero.
TEST(SvgScale, RiseAndDrawdownNeverShareAColour) {
  Grid g;
  g.at(1, 1) = -5;
  g.at(2, 1) = 30;
  const auto scale = report::svg_scale(field_of(make_map(g, 2, 1)));
  std::vector<SvgRgb> rise, drawdown;
  for (float v = -5; v <= 30; v += 1.0f / 64) (v < 0 ? rise : drawdown).push_back(scale.colour(v));
  int closest = 255;
  for (SvgRgb a : rise) {
    for (SvgRgb b : drawdown) closest = std::min(closest, distance(a, b));
  }
  EXPECT_GE(closest, 60);
  double before = 1e9;
  for (float v = 0; v <= 30; v += 0.25f) {
    if (v < 30) {
      EXPECT_LT(scale.fraction(v), scale.fraction(v + 0.25f)) << v;
    }
    EXPECT_LE(luminance(scale.colour(v)), before) << "drawdown " << v;
    before = luminance(scale.colour(v));
  }
  before = 1e9;
  for (float v = -1.0f / 64; v >= -5; v -= 0.25f) {
    EXPECT_LE(luminance(scale.colour(v)), before) << "rise " << v;
    before = luminance(scale.colour(v));
  }
}

// The field between the wells at 20 to 70 feet, one node at each well far
// deeper, and a mound of two nodes: the well nodes saturate, the field spans
// most of the ramp, and the mound keeps the dark end of the reds.
TEST(SvgScale, NodesAtTheWellsSaturateAndASmallMoundStaysWhole) {
  Grid g;
  const int nx = 100, ny = 60;
  for (int j = 1; j <= ny; ++j) {
    for (int i = 1; i <= nx; ++i) g.at(i, j) = static_cast<float>(20 + 50.0 * (i - 1) / (nx - 1));
  }
  for (auto [i, j] : {std::pair{10, 10}, {50, 30}, {90, 50}}) g.at(i, j) = 121;
  g.at(20, 50) = -3.7f;
  g.at(80, 10) = -1.5f;
  const auto scale = report::svg_scale(field_of(make_map(g, nx, ny)));
  EXPECT_EQ(scale.data_max, 121.0f);
  EXPECT_TRUE(scale.drawdown_extended());
  EXPECT_LE(scale.hi, 70.0f);
  EXPECT_GT(scale.fraction(70) - scale.fraction(20), 0.6);
  EXPECT_EQ(scale.lo, -3.7f);
  EXPECT_FALSE(scale.rise_extended());
  EXPECT_TRUE(near(kHighestRise, scale.colour(-3.7f), 2));
  EXPECT_TRUE(near(kDeepest, scale.colour(121), 2));
}

// At most half a per cent of a side's nodes lie beyond its end.
TEST(SvgScale, EachEndLeavesAtMostHalfAPerCentBeyondIt) {
  for (int outliers : {0, 1, 5, 30, 31, 200}) {
    SCOPED_TRACE(std::to_string(outliers) + " outliers");
    Grid g;
    const int nx = 100, ny = 60;  // 6000 nodes: 30 may saturate on a side
    int k = 0;
    for (int j = 1; j <= ny; ++j) {
      for (int i = 1; i <= nx; ++i, ++k) {
        const float v = static_cast<float>(1 + k % 97);
        g.at(i, j) = k < outliers ? 500.0f + static_cast<float>(k) : (j % 2 == 0 ? v : -v / 10);
      }
    }
    const auto scale = report::svg_scale(field_of(make_map(g, nx, ny)));
    int above = 0, below = 0, from_hi = 0, from_lo = 0, positive = 0, negative = 0;
    for (int j = 1; j <= ny; ++j) {
      for (int i = 1; i <= nx; ++i) {
        const float v = g.at(i, j);
        positive += v > 0;
        negative += v < 0;
        above += v > scale.hi;
        below += v < scale.lo;
        from_hi += v >= scale.hi;
        from_lo += v <= scale.lo;
      }
    }
    EXPECT_LE(above, positive / 200);
    EXPECT_LE(below, negative / 200);
    // And no further in than that allows.
    EXPECT_GT(from_hi, positive / 200);
    EXPECT_GT(from_lo, negative / 200);
    EXPECT_EQ(scale.drawdown_extended(), above > 0);
    EXPECT_EQ(scale.rise_extended(), below > 0);
  }
}

TEST(SvgScale, ValuesThatAreNotFiniteAreNoDataOutsideTheRange) {
  Grid g;
  g.at(1, 1) = kNaN;
  g.at(2, 1) = 2;
  g.at(1, 2) = kInf;
  g.at(2, 2) = -kInf;
  g.at(3, 2) = 5;
  g.at(3, 1) = 3;
  const auto scale = report::svg_scale(field_of(make_map(g, 3, 2)));
  EXPECT_TRUE(scale.has_gaps);
  EXPECT_EQ(scale.data_min, 2.0f);
  EXPECT_EQ(scale.data_max, 5.0f);
  for (float v : {kNaN, kInf, -kInf}) EXPECT_EQ(scale.colour(v), kGrey);

  Grid empty;
  empty.fill(kNaN);
  const auto none = report::svg_scale(field_of(make_map(empty, 4, 4)));
  EXPECT_FALSE(none.has_data);
  EXPECT_EQ(none.lo, 0.0f);
  EXPECT_EQ(none.hi, 0.0f);
}

}  // namespace
