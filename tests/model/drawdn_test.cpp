#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "model/arithmetic.h"
#include "model/model.h"
#include "support/bits.h"

namespace {

using model::DrawdownGrid;

using testsupport::bits;
using testsupport::from_bits;

std::string digits(float x, int n) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%#.*g", n, static_cast<double>(x));
  return buf;
}

// The example aquifer: one well on node (5, 5) of a 100-foot grid.
constexpr float kT = 10000.0F;
constexpr float kS = 0.0001F;
constexpr float kTdays = 1.0F;
constexpr float kQ = 144000.0F;
constexpr int kDX = 100;

class DrawdnTest : public testing::Test {
 protected:
  std::unique_ptr<DrawdownGrid> grid = std::make_unique<DrawdownGrid>();

  // One well's contribution at a node, added into the grid.
  float add(int I, int J, int idisp = 1, float T = kT, float S = kS, float tdays = kTdays,
            float q = kQ) {
    float R = 0.0F;
    model::DIST(kDX, I, J, 5.0F, 5.0F, R);
    model::DRAWDN(T, S, tdays, q, I, J, R, idisp, *grid);
    return grid->at(I, J);
  }
};

struct NodeCase {
  int I, J;
  float R;
  // Eight significant digits, and the single-precision value they pin.
  const char* u;
  float u_value;
  const char* w;
  float w_value;
  const char* mode1;
  float mode1_value;
  const char* mode2;  // nullptr where no value is given
  float mode2_value;
};

const NodeCase kNodes[] = {
    {5, 5, 1.0F, "1.8702499e-08", 1.8702499E-8F, "17.217392", 17.217392F, "19.729677", 19.729677F,
     "1.9729679", 1.9729679F},
    {6, 5, 100.0F, "0.00018702500", 1.8702500E-4F, "8.0072393", 8.0072393F, "9.1756201", 9.1756201F,
     "0.91756207", 0.91756207F},
    {15, 5, 1000.0F, "0.018702500", 0.018702500F, "3.4204977", 3.4204977F, "3.9196017", 3.9196017F,
     nullptr, 0.0F},
    {5, 105, 10000.0F, "1.8702500", 1.8702500F, "0.058598150", 0.058598150F, "0.067148536",
     0.067148536F, nullptr, 0.0F},
};

TEST_F(DrawdnTest, ExampleNodesBitForBit) {
  auto mode2 = std::make_unique<DrawdownGrid>();
  for (const auto& c : kNodes) {
    SCOPED_TRACE(testing::Message() << "node (" << c.I << ", " << c.J << ")");
    float R = 0.0F;
    model::DIST(kDX, c.I, c.J, 5.0F, 5.0F, R);
    EXPECT_EQ(R, c.R);

    const float u = model::well_argument(kT, kS, kTdays, R);
    EXPECT_EQ(digits(u, 8), c.u);
    EXPECT_EQ(bits(u), bits(c.u_value));

    float W = 0.0F;
    model::EXPI(u, W);
    EXPECT_EQ(digits(W, 8), c.w);
    EXPECT_EQ(bits(W), bits(c.w_value));

    model::DRAWDN(kT, kS, kTdays, kQ, c.I, c.J, R, 1, *grid);
    const float m1 = grid->at(c.I, c.J);
    EXPECT_EQ(digits(m1, 8), c.mode1);
    EXPECT_EQ(bits(m1), bits(c.mode1_value));

    if (c.mode2 == nullptr) continue;
    model::DRAWDN(kT, kS, kTdays, kQ, c.I, c.J, R, 2, *mode2);
    const float m2 = mode2->at(c.I, c.J);
    EXPECT_EQ(digits(m2, 8), c.mode2);
    EXPECT_EQ(bits(m2), bits(c.mode2_value));
  }
}

TEST_F(DrawdnTest, ModeTwoHasItsOwnFormula) {
  // A tenth of the mode-1 value would be 1.9729677.
  EXPECT_EQ(digits(add(5, 5, 2), 9), "1.97296786");
  EXPECT_NE(grid->at(5, 5), 1.9729677F);

  // T / 0.1F is not T * 10: dividing F by T and then by 10, even in double,
  // gives another float for these rates. Bits from an independent evaluation.
  const struct {
    int I, J;
    float q;
    std::uint32_t mode2;
  } cases[] = {
      {6, 5, 1.0F, 0x36d5ceb6},       // 6.37195899e-06, not 6.37195853e-06
      {5, 105, 1000.0F, 0x38439594},  // 4.66309284e-05, not 4.66309248e-05
      {5, 105, 500.0F, 0x37c39594},   // 2.33154642e-05, not 2.33154624e-05
  };
  for (const auto& c : cases) {
    grid->at(c.I, c.J) = 0.0F;
    const float got = add(c.I, c.J, 2, kT, kS, kTdays, c.q);
    EXPECT_EQ(bits(got), c.mode2) << c.I << ", " << c.J << ": " << digits(got, 9);
  }
}

TEST_F(DrawdnTest, DisplayModesBelowOneAndAboveTwo) {
  const struct {
    int idisp;
    float expected;
  } cases[] = {{std::numeric_limits<int>::min(), 19.729677F},
               {-5, 19.729677F},
               {0, 19.729677F},
               {1, 19.729677F},
               {2, 1.9729679F},
               {3, 1.9729679F},
               {100, 1.9729679F},
               {std::numeric_limits<int>::max(), 1.9729679F}};
  for (const auto& c : cases) {
    grid->at(5, 5) = 0.0F;
    EXPECT_EQ(bits(add(5, 5, c.idisp)), bits(c.expected)) << "IDISP " << c.idisp;
  }
}

TEST_F(DrawdnTest, SignsOfRateAndAquiferSettings) {
  const struct {
    const char* what;
    float T, tdays, q;
    int idisp;
    float expected;
  } cases[] = {
      {"recharge well", kT, kTdays, -kQ, 1, -9.1756201F},
      {"T and time both negative", -kT, -kTdays, kQ, 1, -9.1756201F},
      {"T and time both negative, mode 2", -kT, -kTdays, kQ, 2, -0.91756207F},
      {"all three negative", -kT, -kTdays, -kQ, 1, 9.1756201F},
  };
  for (const auto& c : cases) {
    grid->at(6, 5) = 0.0F;
    EXPECT_EQ(bits(add(6, 5, c.idisp, c.T, kS, c.tdays, c.q)), bits(c.expected)) << c.what;
  }
}

TEST_F(DrawdnTest, ZeroTransmissivityOrTimeAddsNothing) {
  const struct {
    const char* what;
    float T, tdays;
  } cases[] = {{"T zero", 0.0F, kTdays}, {"time zero", kT, 0.0F}, {"both zero", 0.0F, 0.0F}};
  for (const auto& c : cases) {
    for (const int idisp : {1, 2}) {
      grid->at(5, 5) = 2.5F;
      EXPECT_EQ(add(5, 5, idisp, c.T, kS, c.tdays), 2.5F) << c.what;
    }
  }
}

TEST_F(DrawdnTest, ZeroContributionIsStillAdded) {
  // 0.0 + -0.0 is +0.0: the cell is written even when nothing is added.
  const struct {
    const char* what;
    int I, J;
    float q;
  } cases[] = {{"far node", 5, 200, kQ}, {"zero rate", 6, 5, 0.0F}};
  for (const auto& c : cases) {
    grid->at(c.I, c.J) = -0.0F;
    EXPECT_EQ(bits(add(c.I, c.J, 1, kT, kS, kTdays, c.q)), 0U) << c.what;
  }
}

// The series is 0 long before the cut-off, so only the exact well function
// shows it: E1 is positive up to u of about 99.4, and a cut-off below the last
// u where it is would drop drawdown that the exact function gives.
TEST_F(DrawdnTest, CutOffNeverDropsWhatTheExactFunctionGives) {
  const auto e1_at = [](std::uint32_t s_bits) {
    float W = 0.0F;
    model::E1(model::well_argument(1.0F, from_bits(s_bits), 1.0F, 1.0F), W);
    return W;
  };
  // The largest S (so the largest u) at which E1 is still positive; u grows
  // with S, and E1 falls with u.
  std::uint32_t lo = bits(10.0F), hi = bits(85.0F);
  ASSERT_GT(e1_at(lo), 0.0F);
  ASSERT_EQ(e1_at(hi), 0.0F);
  while (hi - lo > 1) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    (e1_at(mid) > 0.0F ? lo : hi) = mid;
  }
  const float u_last = model::well_argument(1.0F, from_bits(lo), 1.0F, 1.0F);
  ASSERT_GT(u_last, 99.0F);
  ASSERT_LT(u_last, 100.0F);

  // A large rate carries E1's smallest values into the grid.
  constexpr float kHugeQ = 1.0E30F;
  model::DRAWDN(1.0F, from_bits(lo), 1.0F, kHugeQ, 3, 3, 1.0F, 1, *grid,
                model::WellFunction::exact);
  EXPECT_GT(grid->at(3, 3), 0.0F) << "u = " << u_last;
  model::DRAWDN(1.0F, from_bits(hi), 1.0F, kHugeQ, 4, 3, 1.0F, 1, *grid,
                model::WellFunction::exact);
  EXPECT_EQ(bits(grid->at(4, 3)), 0U);
}

TEST_F(DrawdnTest, TouchesOnlyItsOwnCell) {
  for (int J = 1; J <= DrawdownGrid::kSize; ++J) {
    for (int I = 1; I <= DrawdownGrid::kSize; ++I) {
      grid->cell(I, J) = static_cast<float>(I * 1000 + J);
    }
  }
  model::DRAWDN(kT, kS, kTdays, kQ, 6, 5, 100.0F, 1, *grid);
  for (int J = 1; J <= DrawdownGrid::kSize; ++J) {
    for (int I = 1; I <= DrawdownGrid::kSize; ++I) {
      if (I == 6 && J == 5) continue;
      ASSERT_EQ(grid->cell(I, J), static_cast<float>(I * 1000 + J)) << I << ", " << J;
    }
  }
  // 6005 + 9.1756201 rounded to single.
  EXPECT_EQ(grid->cell(6, 5), 6014.17578F);
}

TEST_F(DrawdnTest, IdenticalWellsAddTwiceInSingle) {
  for (const auto& c : kNodes) {
    add(c.I, c.J);
    EXPECT_EQ(add(c.I, c.J), 2.0F * c.mode1_value) << c.I << ", " << c.J;
  }
  // On a large value every add rounds: 1e8 + 19.729677 -> 100000016, again ->
  // 100000032; one add of the doubled value would give 100000040.
  grid->at(5, 5) = 1.0E8F;
  add(5, 5);
  EXPECT_EQ(add(5, 5), 100000032.0F);
}

// ---- Failures -----------------------------------------------------------

struct FailureCase {
  const char* what;
  float T, S, tdays;
  const char* report;
};

constexpr const char* kSingReport = "run-time error M6202: MATH\r?\n- log: SING error";
constexpr const char* kDomainReport = "run-time error M6201: MATH\r?\n- log: DOMAIN error";

const FailureCase kFailures[] = {
    {"S zero", kT, 0.0F, kTdays, kSingReport},
    {"S zero, T negative", -kT, 0.0F, kTdays, kSingReport},
    {"S negative", kT, -kS, kTdays, kDomainReport},
    {"T negative", -kT, kS, kTdays, kDomainReport},
    {"time negative", kT, kS, -kTdays, kDomainReport},
    {"S and T zero (NaN u)", 0.0F, 0.0F, kTdays, kDomainReport},
    {"S and time zero (NaN u)", kT, 0.0F, 0.0F, kDomainReport},
    {"T zero, time negative (u is -inf)", 0.0F, kS, -kTdays, kDomainReport},
};

using DrawdnDeathTest = DrawdnTest;

TEST_F(DrawdnDeathTest, BadSettingsEndTheRunWithTheMathReport) {
  for (const auto& c : kFailures) {
    EXPECT_EXIT(add(15, 5, 1, c.T, c.S, c.tdays), testing::ExitedWithCode(3), c.report) << c.what;
  }
}

TEST_F(DrawdnDeathTest, IndexOutsideTheGridEndsTheRun) {
  const struct {
    int I, J;
  } cases[] = {{0, 5}, {301, 5}, {5, 0}, {5, 301}, {-1, -1}, {std::numeric_limits<int>::min(), 1}};
  for (const auto& c : cases) {
    // With T zero nothing would be added; the index is checked all the same.
    for (const float T : {kT, 0.0F}) {
      EXPECT_EXIT(model::DRAWDN(T, kS, kTdays, kQ, c.I, c.J, 100.0F, 1, *grid),
                  testing::ExitedWithCode(161), "")
          << c.I << ", " << c.J;
    }
  }
}

}  // namespace

namespace {

// SI: u = (S / (T t)) (R R / 4) and the contribution (Q k) W / T, k the
// double nearest 1 / (4 pi) (the model's constant is checked to be); one tenth by T / 0.1 as in US
// units. With S = 2^-10, T = 2^8 and t = 1, u is R R 2^-20 exactly, so W is known apart from
// DRAWDN.
TEST(DrawdnSi, TheSiFormulaAndItsTenthsAtExactArguments) {
  const long double quarter_pi = 0.25L / 3.14159265358979323846264338327950288L;
  const double k = model::arith::kSiQFactor;
  for (const double next : {std::nextafter(k, 1.0), std::nextafter(k, 0.0)}) {
    ASSERT_LT(std::fabs(static_cast<long double>(k) - quarter_pi),
              std::fabs(static_cast<long double>(next) - quarter_pi));
  }
  const float S = std::ldexp(1.0F, -10), T = 256.0F, Q = 3000.0F;
  for (const float R : {1.0F, 30.0F, 100.0F, 700.0F, 1900.0F}) {
    const float u = std::ldexp(R * R, -20);
    EXPECT_EQ(bits(model::well_argument(T, S, 1.0F, R, model::Units::si)), bits(u)) << R;
    float W = 0.0F;
    model::EXPI(u, W);
    const double F = (static_cast<double>(Q) * k) * static_cast<double>(W);
    for (const int idisp : {1, 2}) {
      const double divisor =
          idisp == 1 ? static_cast<double>(T) : static_cast<double>(T) / static_cast<double>(0.1F);
      auto grid = std::make_unique<DrawdownGrid>();
      model::DRAWDN(T, S, 1.0F, Q, 2, 3, R, idisp, *grid, model::WellFunction::series,
                    model::Units::si);
      EXPECT_EQ(bits(grid->cell(2, 3)), bits(static_cast<float>(F / divisor)))
          << "R " << R << ", IDISP " << idisp;
    }
  }
}

}  // namespace
