#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/bits.h"

namespace {

using model::EXPI;

using testsupport::bits;
using testsupport::from_bits;

float expi(float u) {
  float w = -1.0F;
  EXPI(u, w);
  return w;
}

// The value to n significant digits, trailing zeros kept.
std::string digits(float x, int n) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%#.*g", n, static_cast<double>(x));
  return buf;
}

constexpr std::uint32_t kBits160 = 0x43200000;  // 160.0F
// First float from which the truncated sum stays negative: W is 0 from here to 160.
constexpr std::uint32_t kU0 = 0x40756629;  // 3.83436036
// First float at which W reaches 0 at all; between here and kU0 the sum still
// crosses zero back and forth.
constexpr std::uint32_t kFirstZero = 0x407565ab;  // 3.83433032
// Last float that is clamped to 34; the next gives 33.9999962.
constexpr std::uint32_t kLast34 = 0x268aae4b;  // 9.62291579e-16

struct TableCase {
  float u;
  const char* w;       // seven significant digits
  std::uint32_t bits;  // from an independent evaluation of the same roundings
};

TEST(ExpiValues, TableToSevenDigitsAndBits) {
  const TableCase cases[] = {
      {1.0E-15F, "33.96156", 0x4207d8a3}, {1.0E-8F, "17.84346", 0x418ebf6a},
      {1.0E-6F, "13.23830", 0x4153d00f},  {1.0E-4F, "8.633224", 0x410a21b0},
      {0.01F, "4.037930", 0x408136b8},    {0.1F, "1.822924", 0x3fe9558f},
      {0.5F, "0.5597732", 0x3f0f4d4c},    {1.0F, "0.2193836", 0x3e60a616},
      {2.0F, "0.04889610", 0x3d484748},   {3.0F, "0.01272061", 0x3c506a19},
      {3.8F, "0.0006245300", 0x3a23b780},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "u = " << c.u);
    const float w = expi(c.u);
    EXPECT_EQ(digits(w, 7), c.w);
    EXPECT_EQ(bits(w), c.bits) << digits(w, 9);
  }
}

// Each of these u tells the intended roundings apart from a near miss: a power
// not rounded to single, a term not rounded, the power kept in single from the
// previous one, or a logarithm rounded to single before the subtraction. The
// expected bits come from an independent evaluation of the same roundings.
TEST(ExpiValues, RoundingsPinnedBitForBit) {
  const struct {
    std::uint32_t u;
    std::uint32_t w;
  } cases[] = {
      {0x4011273a, 0x3d0ae800},  // 2.2680192 -> 0.0339126587
      {0x401e445a, 0x3cd330ef},  // 2.47292185 -> 0.0257801693
      {0x40527b7e, 0x3c060bba},  // 3.28878736 -> 0.00818150677
      {0x3fc0e71c, 0x3dcab3f1},  // 1.5070529 -> 0.0989760235
      {0x3f9aa139, 0x3e202842},  // 1.20804513 -> 0.156403571
      {0x31a9e92f, 0x4194619c},  // 4.94505725e-09 -> 18.5476608
  };
  for (const auto& c : cases) {
    const float w = expi(from_bits(c.u));
    EXPECT_EQ(bits(w), c.w) << "u bits " << std::hex << c.u << ": got " << digits(w, 9);
  }
}

TEST(ExpiValues, AgreesWithExponentialIntegralForSmallU) {
  const struct {
    float u;
    double e1;  // published to four decimals
  } cases[] = {{1.0E-4F, 8.6332}, {0.01F, 4.0379}, {0.1F, 1.8229}};
  for (const auto& c : cases) {
    EXPECT_NEAR(static_cast<double>(expi(c.u)), c.e1, 0.5E-4) << "u = " << c.u;
  }
}

// Where the series stops (a power at or below 1e-10) never shows in W: the
// terms it leaves out lie far below a quarter of the sum's last place, for
// every float u. So only the value at the threshold itself is pinned.
TEST(ExpiSeries, ThresholdItselfGivesTheLogarithmicPart) {
  EXPECT_EQ(bits(expi(1.0E-10F)), 0x41b396ceU);  // 22.4486351
}

TEST(ExpiClamp, SmallEndIsClampedTo34) {
  const float denorm_min = std::numeric_limits<float>::denorm_min();
  for (const float u :
       {denorm_min, std::numeric_limits<float>::min(), 1.0E-20F, from_bits(kLast34)}) {
    EXPECT_EQ(expi(u), 34.0F) << "u = " << u;
  }
  EXPECT_EQ(digits(expi(from_bits(kLast34 + 1)), 9), "33.9999962");
}

TEST(ExpiClamp, LargeEndIsExactlyZero) {
  for (const float u :
       {from_bits(kU0), 3.84F, 4.0F, 10.0F, 100.0F, std::nextafter(160.0F, 0.0F), 160.0F}) {
    const float w = expi(u);
    EXPECT_EQ(bits(w), 0U) << "u = " << u;  // +0.0, not -0.0
  }
}

TEST(ExpiClamp, OverflowingSumIsClampedToZero) {
  // The series overflows and ends as NaN (inf - inf), which clamps to 0.
  for (const float u :
       {std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(bits(expi(u)), 0U) << "u = " << u;
  }
}

TEST(ExpiClamp, ZeroFromU0OnwardsAndPositiveJustBelow) {
  EXPECT_EQ(digits(from_bits(kU0), 9), "3.83436036");
  EXPECT_GT(expi(from_bits(kU0 - 1)), 0.0F);
  EXPECT_GT(expi(from_bits(kFirstZero - 1)), 0.0F);
  EXPECT_EQ(expi(from_bits(kFirstZero)), 0.0F);
  // Every float in a window around the crossing.
  for (std::uint32_t b = kFirstZero - 4096; b < kFirstZero; ++b) {
    ASSERT_GT(expi(from_bits(b)), 0.0F) << std::hex << b;
  }
  int zeros_before_u0 = 0;
  for (std::uint32_t b = kFirstZero; b < kU0; ++b) {
    const float w = expi(from_bits(b));
    ASSERT_GE(w, 0.0F);
    if (w == 0.0F) ++zeros_before_u0;
  }
  EXPECT_EQ(zeros_before_u0, 64);
  for (std::uint32_t b = kU0; b < kU0 + (1U << 16); ++b) {
    ASSERT_EQ(expi(from_bits(b)), 0.0F) << std::hex << b;
  }
}

TEST(ExpiClamp, SparseSweepStaysInRange) {
  long checked = 0;
  for (std::uint32_t b = 1; b <= kBits160; b += 1000) {
    const float w = expi(from_bits(b));
    ASSERT_TRUE(w >= 0.0F && w <= 34.0F) << std::hex << b;
    if (b <= kLast34) {
      ASSERT_EQ(w, 34.0F) << std::hex << b;
    } else if (b < kFirstZero) {
      ASSERT_TRUE(w > 0.0F && w < 34.0F) << std::hex << b;
    } else if (b >= kU0) {
      ASSERT_EQ(bits(w), 0U) << std::hex << b;
    }
    ++checked;
  }
  EXPECT_GT(checked, 1'000'000);
}

// ---- Logarithm failures ---------------------------------------------------

struct BadArgument {
  float u;
  int exit_code;
  const char* report;  // the two visible lines of the math failure report
};

const BadArgument kSing = {0.0F, 3, "run-time error M6202: MATH\r?\n- log: SING error"};
const BadArgument kDomain = {-1.0F, 3, "run-time error M6201: MATH\r?\n- log: DOMAIN error"};

std::vector<BadArgument> bad_arguments() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  return {kSing,
          {-0.0F, 3, kSing.report},
          kDomain,
          {-std::numeric_limits<float>::denorm_min(), 3, kDomain.report},
          {-inf, 3, kDomain.report},
          {nan, 3, kDomain.report},
          {-nan, 3, kDomain.report}};
}

TEST(ExpiDeathTest, BadArgumentEndsTheRunWithTheMathReport) {
  for (const auto& c : bad_arguments()) {
    float w = 0.0F;
    EXPECT_EXIT(EXPI(c.u, w), testing::ExitedWithCode(c.exit_code), c.report) << "u = " << c.u;
  }
}

}  // namespace
