#include "model/e1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "model/model.h"
#include "support/bits.h"

namespace {

using model::E1;

using testsupport::bits;
using testsupport::from_bits;

float e1(float u) {
  float w = -1.0F;
  E1(u, w);
  return w;
}

struct KnownValue {
  float u;
  const char* e1;  // E1 at the float u itself, to 30 digits
};

// The float nearest each value (strtof rounds to nearest, ties to even), then
// clamped to 34.
constexpr KnownValue kKnown[] = {
    // Published values, and u = 0.1 and 1e-4 as floats.
    {1.0F, "0.219383934395520273677163775460"},
    {0.5F, "0.559773594776160811746795939315"},
    {0.1F, "1.82292394493626255620500924782"},
    {1.0E-4F, "8.63322472983430449933446287279"},
    {10.0F, "4.15696892968532427740285981028e-6"},
    {20.0F, "9.83552529064988169039698710889e-11"},
    {50.0F, "3.78326402955045901869896785402e-24"},
    // Either side of the switch at 1 and of the fits' row boundaries.
    {0x1.000002p0F, "0.219383890540878679171870909613"},
    {1.25F, "0.146413372525910176693258502290"},
    {0x1.fffffep0F, "0.0489005187746733236737326873594"},
    {2.0F, "0.0489005107080611195672398352280"},
    {4.0F, "0.00377935240984890647887486013247"},
    // Where the double value lies too close to a midpoint; at the first it
    // is the midpoint itself, and ties to even would go the wrong way.
    {0x1.97aaaap-30F, "19.7519273757934575450785604916"},
    {0x1.ed6b34p-42F, "27.8787851333618568599591092910"},
    {0x1.a90f9ap-4F, "1.78946119546890416349677388735"},
    {0x1.f4c554p-1F, "0.227632515132427357679083444407"},
    {0x1.0b0358p+3F, "2.56964094660361045699015980716e-5"},
    // Subnormal results from 82.9 on, then the first u whose nearest float
    // is 0: just above and just below 2^-150.
    {0x1.4ba0bep+6F, "1.17549438618303110838026888409e-38"},
    {0x1.4ba0c0p+6F, "1.17548531099431209745578906749e-38"},
    {90.0F, "9.00547405886741103794712052016e-42"},
    {99.0F, "1.01132067912788689356775244659e-45"},
    {0x1.8d7418p+6F, "7.00652267386420093598630555614e-46"},
    {0x1.8d741ap+6F, "7.00646868582382774625560157105e-46"},
    {100.0F, "3.68359776168203218023519262051e-46"},
    {0x1.9ffffep+6F, "6.48972954785504144043393167392e-48"},
    {160.0F, "2.02336191509996798750634622069e-72"},
    // The clamp: the last u whose nearest float is 34 (E1 just below it), the
    // next, and u on both sides of 2^-50, below which E1 is not evaluated.
    {0x1.155c9cp-50F, "33.9999981773640204500495540713"},
    {0x1.155c9ep-50F, "33.9999980673359583429494436025"},
    {0x1p-50F, "34.0801433630957334984335136830"},
    {0x1.fffffep-51F, "34.0801434227003800501809957297"},
    {1.0E-20F, "45.4744862267138587844050687746"},
    {0x1p-149F, "102.701714238530318242561074007"},
};

TEST(E1Values, NearestFloatToKnownValues) {
  for (const auto& c : kKnown) {
    SCOPED_TRACE(testing::Message() << "u = " << c.u << " (" << std::hexfloat << c.u << ")");
    const float expected = std::min(std::strtof(c.e1, nullptr), 34.0F);
    const float w = e1(c.u);
    EXPECT_EQ(bits(w), bits(expected)) << std::hexfloat << w << " for " << expected;
    // The pieces within the bounds that E1's rounding test takes them to.
    const long double known = std::strtold(c.e1, nullptr);
    const auto u = static_cast<double>(c.u);
    EXPECT_LE(std::fabs(static_cast<long double>(model::e1_double(u)) - known),
              static_cast<long double>(model::kE1DoubleError) * known);
    EXPECT_LE(std::fabs(model::e1_long(u) - known), model::kE1LongError * known);
  }
}

TEST(E1Values, ZeroBeyond160) {
  for (const float u : {160.5F, 1.0E4F, std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(bits(e1(u)), 0U) << "u = " << u;  // +0.0, not -0.0
  }
}

// ---- Monotonic decrease -----------------------------------------------------

// W never rises from one float u to the next larger one, over each run.
void expect_non_increasing(const std::vector<std::uint32_t>& sorted_bits) {
  float previous = e1(from_bits(sorted_bits.front()));
  for (const std::uint32_t b : sorted_bits) {
    const float w = e1(from_bits(b));
    ASSERT_TRUE(w >= 0.0F && w <= 34.0F) << std::hex << b;
    ASSERT_LE(w, previous) << "rises at u bits " << std::hex << b;
    previous = w;
  }
}

TEST(E1Monotonic, RandomSampleUpTo160) {
  constexpr std::uint32_t kBits160 = 0x43200000;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::uint32_t> pick(1, kBits160);
  std::vector<std::uint32_t> sample(200000);
  for (auto& b : sample) b = pick(random);
  std::sort(sample.begin(), sample.end());
  expect_non_increasing(sample);
}

// A fit row out of place or off at its ends shows as a step up where one row
// hands over to the next; so does a mismatch between the two sides of 1 and
// the ends of the shortcuts.
TEST(E1Monotonic, EveryFloatAcrossEachHandOver) {
  std::vector<float> edges = {0x1p-50F, 1.0F, 104.0F};
  for (float binade = 1.0F; binade < 160.0F; binade *= 2.0F) {
    for (int k = 1; k <= 4; ++k) {
      const float edge = binade * (1.0F + 0.25F * static_cast<float>(k));
      if (edge <= 160.0F) edges.push_back(edge);
    }
  }
  for (const float edge : edges) {
    std::vector<std::uint32_t> run;
    for (std::uint32_t b = bits(edge) - 2048; b <= bits(edge) + 2048; ++b) run.push_back(b);
    SCOPED_TRACE(testing::Message() << "around " << edge);
    expect_non_increasing(run);
  }
}

// ---- The rounding test ------------------------------------------------------

TEST(E1Midpoint, ReachAgainstTheSpacingOfFloats) {
  constexpr double kRel = 0x1p-49;
  const struct {
    double w;
    bool near;
  } cases[] = {
      {1.0, false},
      {1.0 + 0x1p-24, true},  // midpoint between 1 and the next float
      {1.0 + 0x1p-24 + 0x1p-51, true},
      {1.0 + 0x1p-24 + 0x1p-46, false},
      // Below a power of two the spacing halves.
      {1.0 - 0x1p-25, true},
      {1.0 - 0x1p-25 - 0x1p-46, false},
      {1.0 - 0x1p-24, false},  // a float
      {34.0 + 0x1p-19, true},
      {34.0 - 0x1p-19, true},
      // Subnormal floats are evenly spaced, 2^-149 apart, also below 2^-126.
      {0x1p-150, true},  // between 0 and the smallest subnormal
      {0x1p-150 * (1.0 + 0x1p-40), false},
      {0x1.8p-149, true},
      {0x1p-126 - 0x1p-150, true},
      {0x1p-126 + 0x1p-150, true},
      {0x1p-126 - 0x1p-151, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model::e1_near_midpoint(c.w, kRel), c.near) << std::hexfloat << c.w;
  }
  EXPECT_TRUE(model::e1_near_midpoint(1.0L + 0x1p-24L + 0x1p-61L, 0x1p-58L));
  EXPECT_FALSE(model::e1_near_midpoint(1.0L + 0x1p-24L + 0x1p-55L, 0x1p-58L));
  EXPECT_TRUE(model::e1_near_midpoint(0x1p-150L * (1.0L + 0x1p-60L), 0x1p-58L));
}

// ---- Logarithm failures -----------------------------------------------------

struct BadArgument {
  float u;
  const char* report;  // the two visible lines of the math failure report
};

constexpr const char* kSing = "run-time error M6202: MATH\r?\n- log: SING error";
constexpr const char* kDomain = "run-time error M6201: MATH\r?\n- log: DOMAIN error";

TEST(E1DeathTest, BadArgumentEndsTheRunWithTheMathReport) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const BadArgument cases[] = {
      {0.0F, kSing},    {-0.0F, kSing},
      {-1.0F, kDomain}, {-std::numeric_limits<float>::denorm_min(), kDomain},
      {-inf, kDomain},  {nan, kDomain},
      {-nan, kDomain}};
  for (const auto& c : cases) {
    float w = 0.0F;
    EXPECT_EXIT(E1(c.u, w), testing::ExitedWithCode(3), c.report) << "u = " << c.u;
  }
}

}  // namespace
