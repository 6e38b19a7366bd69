// The colour scale: where zero and the ends of the data fall along viridis.
#include "report/scale.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace {

using namespace svgtest;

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
    const auto scale = report::svg_scale(field_of(make_map(g, 3, 1)));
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
  const auto scale = report::svg_scale(field_of(make_map(g, 2, 1)));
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
