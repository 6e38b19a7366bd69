#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "model/model.h"
#include "support/bits.h"

namespace {

using testsupport::bits;
using testsupport::from_bits;

struct DistCase {
  const char* what;
  int DX, I, J;
  float XW, YW;
  std::uint32_t r_bits;
};

TEST(Dist, Distances) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const DistCase cases[] = {
      {"well on the node", 100, 5, 5, 5.0F, 5.0F, 0x3f800000},                     // 1.0
      {"a tenth of a foot away", 100, 5, 5, 5.001F, 5.0F, 0x3f800000},             // 1.0
      {"under a foot, both axes", 1, 1, 1, 0.3F, 0.4F, 0x3f800000},                // 1.0
      {"NaN well position", 100, 5, 5, nan, 5.0F, 0x3f800000},                     // 1.0
      {"NaN on the other axis", 100, 5, 5, 5.0F, nan, 0x3f800000},                 // 1.0
      {"infinite well position", 100, 5, 5, inf, 5.0F, 0x7f800000},                // inf
      {"half-node well", 100, 6, 5, 5.5F, 5.0F, 0x42480000},                       // 50.0
      {"3-4-5 triangle", 100, 8, 9, 5.0F, 5.0F, 0x43fa0000},                       // 500.0
      {"fractional well", 100, 7, 9, 4.7F, 5.3F, 0x43d9d489},                      // 435.660431
      {"fractional well, odd spacing", 3, 2, 7, 1.1F, 2.9F, 0x41497c55},           // 12.5928545
      {"node product rounded to single", 16777217, 1, 0, 0.0F, 0.0F, 0x4b800000},  // 16777216
      // The integer product 50331651 rounds to 50331652; (float)3 * (float)DX
      // would give 50331648.
      {"integer product, then rounded", 16777217, 3, 0, 0.0F, 0.0F, 0x4c400001},
      // 300 * 1e8 wraps in 32 bits to -64771072.
      {"node product wraps", 100000000, 300, 1, 0.0F, 1.0F, 0x4c771500},  // 64771072
  };
  for (const auto& c : cases) {
    float R = -7.0F;
    model::DIST(c.DX, c.I, c.J, c.XW, c.YW, R);
    EXPECT_EQ(bits(R), c.r_bits) << c.what << ": R = " << R;
  }
}

// Each rounding of the well position, the differences and the squares shows
// in R for one of these; left in double, R would be the float in the comment.
// Bits from an independent evaluation of the same roundings.
TEST(Dist, EveryIntermediateIsRoundedToSingle) {
  const DistCase cases[] = {
      {"well position", 7, 168, 278, from_bits(0x4387b453), from_bits(0x432abb75),
       0x44825f0f},  // 1042.97058, not 1042.97046
      {"differences", 7, 188, 50, from_bits(0x412c417e), from_bits(0x4314770c),
       0x44b167d4},  // 1419.24463, not 1419.24475
      {"squares", 25, 224, 155, from_bits(0x42fcb069), from_bits(0x437a0b0b),
       0x4554ec66},  // 3406.7749, not 3406.77515
  };
  for (const auto& c : cases) {
    float R = -7.0F;
    model::DIST(c.DX, c.I, c.J, c.XW, c.YW, R);
    EXPECT_EQ(bits(R), c.r_bits) << c.what << ": R = " << R;
  }
}

}  // namespace
