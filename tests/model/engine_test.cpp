// The fast superposition against the plain loop of DIST and DRAWDN, bit for
// bit in every cell of the grid, on every instruction-set path this processor
// runs and on several thread counts.
#include "model/engine.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/engine_kernels.h"
#include "model/model.h"
#include "model/probe/lanes_probe.h"
#include "textio/textio.h"

namespace {

using model::Aquifer;
using model::DrawdownGrid;

std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}
float from_bits(std::uint32_t b) {
  return std::bit_cast<float>(b);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kU0 = from_bits(model::engine::kU0Bits);

struct WellList {
  std::vector<float> X, Y, Q;
  void add(float x, float y, float q) {
    X.push_back(x);
    Y.push_back(y);
    Q.push_back(q);
  }
  int count() const { return static_cast<int>(X.size()); }
};

// The plain loop: well after well, I outer, J inner.
void plain(const Aquifer& a, const WellList& w, int NX, int NY, DrawdownGrid& DRAW) {
  for (int k = 0; k < w.count(); ++k) {
    const auto k_ = static_cast<std::size_t>(k);
    for (int I = 1; I <= NX; ++I) {
      for (int J = 1; J <= NY; ++J) {
        float R = 0.0F;
        model::DIST(a.DX, I, J, w.X[k_], w.Y[k_], R);
        model::DRAWDN(a.T, a.S, a.TDAYS, w.Q[k_], I, J, R, a.IDISP, DRAW,
                      model::WellFunction::series, a.units);
      }
    }
  }
}

// Cells outside the block hold a marker that nothing may change; inside it
// they start cleared, or from earlier sums.
std::unique_ptr<DrawdownGrid> start_grid(int NX, int NY, bool earlier_sums) {
  auto grid = std::make_unique<DrawdownGrid>();
  std::mt19937 random(7);
  for (int J = 1; J <= DrawdownGrid::kSize; ++J) {
    for (int I = 1; I <= DrawdownGrid::kSize; ++I) {
      const bool inside = I <= NX && J <= NY;
      grid->cell(I, J) = !inside        ? -0.0F
                         : earlier_sums ? static_cast<float>(random() % 2001) * 0.01F - 10.0F
                                        : 0.0F;
    }
  }
  return grid;
}

// Index of the first cell whose bits differ, or -1.
int first_difference(const DrawdownGrid& a, const DrawdownGrid& b) {
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    if (bits(a.cells[i]) != bits(b.cells[i])) return static_cast<int>(i);
  }
  return -1;
}

enum class Layout : std::uint8_t { fractional, whole, listed };

struct Case {
  const char* what;
  Aquifer aquifer;
  int NX, NY;
  Layout layout;
  int wells;                       // random wells, spread over the grid and a little beyond
  std::vector<float> listed = {};  // X, Y, Q triples, after the random ones
  bool earlier_sums = false;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

WellList wells_of(const Case& c) {
  WellList w;
  std::mt19937 random(static_cast<std::uint32_t>(c.NX * 1000 + c.NY + c.wells));
  const auto coordinate = [&](int n) {
    const float span = static_cast<float>(n + 4);
    const float x = static_cast<float>(random() % 1000000) / 1000000.0F * span - 2.0F;
    return c.layout == Layout::whole ? std::round(x) : x;
  };
  for (int k = 0; k < c.wells; ++k) {
    const float q = static_cast<float>(static_cast<int>(random() % 100001) - 50000);
    w.add(coordinate(c.NX), coordinate(c.NY), q);
  }
  for (std::size_t i = 0; i + 2 < c.listed.size(); i += 3) {
    w.add(c.listed[i], c.listed[i + 1], c.listed[i + 2]);
  }
  return w;
}

constexpr Aquifer kWide{10000.0F, 0.0001F, 365.0F, 100, 1};  // every node in reach
constexpr Aquifer kNarrow{10000.0F, 0.0001F, 1.0F, 100, 1};  // about 143 nodes
constexpr Aquifer kClose{500.0F, 0.002F, 0.5F, 100, 1};      // a few nodes
constexpr Aquifer kTiny{1.0E5F, 1.0E-9F, 1000.0F, 1, 1};     // u below 1e-10: no term
// SI, m2/day and metres: every node, about 41 nodes, a few nodes in reach.
constexpr Aquifer kWideSi{150.0F, 0.0001F, 365.0F, 30, 1, model::Units::si};
constexpr Aquifer kNarrowSi{100.0F, 0.0001F, 0.1F, 30, 1, model::Units::si};
constexpr Aquifer kCloseSi{50.0F, 0.002F, 0.5F, 30, 1, model::Units::si};

Aquifer with(Aquifer a, int IDISP) {
  a.IDISP = IDISP;
  return a;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"fractional, whole grid in reach", kWide, 40, 37, Layout::fractional, 30},
      {"fractional, a tenth (IDISP 2)", with(kWide, 2), 33, 40, Layout::fractional, 20},
      {"fractional, IDISP 0 and 7", with(kNarrow, 7), 50, 20, Layout::fractional, 12},
      {"fractional, small reach", kNarrow, 64, 70, Layout::fractional, 25},
      {"fractional, reach of a few nodes", kClose, 45, 31, Layout::fractional, 40},
      {"whole nodes, small reach (tables)", kNarrow, 60, 57, Layout::whole, 40},
      {"whole nodes, whole grid (tables)", with(kWide, 2), 41, 50, Layout::whole, 30},
      {"whole nodes, a few nodes (tables)", kClose, 52, 47, Layout::whole, 60},
      {"negative T and TDAYS",
       {-10000.0F, 0.0001F, -30.0F, 100, 1},
       30,
       30,
       Layout::fractional,
       15},
      {"negative T and TDAYS, whole nodes",
       {-2000.0F, 0.0003F, -2.0F, 50, 2},
       44,
       39,
       Layout::whole,
       30},
      {"u below the threshold near the wells",
       kTiny,
       20,
       20,
       Layout::fractional,
       8,
       {10.0F, 10.0F, 1000.0F}},
      {"wells on nodes and outside the grid",
       kNarrow,
       31,
       29,
       Layout::listed,
       0,
       {5.0F,    5.0F,   144000.0F, 31.0F, 29.0F, -5000.0F, -40.0F, 10.0F, 9000.0F, 10.0F, 400.0F,
        2000.0F, 1.0E7F, -1.0E7F,   1.0F,  0.0F,  0.0F,     300.0F, 15.5F, 14.5F,   -0.0F}},
      {"NaN and infinite positions, odd rates",
       kNarrow,
       23,
       19,
       Layout::listed,
       0,
       {kNaN, 5.0F, 100.0F, 7.0F, kNaN, -100.0F, kInf,  3.0F, 50.0F,    4.0F, -kInf, 50.0F,
        3.0F, 3.0F, kInf,   9.0F, 9.0F, -kInf,   12.0F, 4.0F, 1.0E-40F, 2.0F, 2.0F,  -1.0E-44F}},
      // Finite rates only, so that a NaN position's one-foot distance shows in
      // every cell, rows away from the well included.
      {"NaN positions among finite rates",
       kNarrow,
       23,
       19,
       Layout::listed,
       0,
       {kNaN, 5.0F, 100.0F, 7.0F, kNaN, -100.0F, 4.0F, 6.0F, 50.0F}},
      {"earlier sums in the block", kWide, 25, 26, Layout::fractional, 10, {}, true},
      {"one column", kWide, 1, 60, Layout::fractional, 20},
      {"one row", kNarrow, 70, 1, Layout::fractional, 20},
      {"one node", kWide, 1, 1, Layout::fractional, 5},
      {"spacing 0", {10000.0F, 0.0001F, 3.0F, 0, 1}, 10, 12, Layout::fractional, 5},
      {"negative spacing", {10000.0F, 0.0001F, 3.0F, -70, 2}, 35, 21, Layout::whole, 12},
      {"node products wrap", {1.0E9F, 1.0E-6F, 10.0F, 100000000, 1}, 30, 4, Layout::fractional, 3},
      {"T = 0: u is infinite", {0.0F, 0.0001F, 3.0F, 100, 1}, 10, 10, Layout::fractional, 3},
      {"nothing in reach", {1.0F, 1.0F, 1.0F, 100, 1}, 10, 10, Layout::fractional, 3},
      {"299 by 300", kWide, 299, 300, Layout::fractional, 2},
      {"300 by 299, whole nodes", kNarrow, 300, 299, Layout::whole, 9},
      {"300 by 300", kNarrow, 300, 300, Layout::fractional, 3},
      {"SI, whole grid in reach", kWideSi, 40, 37, Layout::fractional, 30},
      {"SI, a tenth (IDISP 2)", with(kWideSi, 2), 33, 40, Layout::fractional, 20},
      {"SI, small reach", kNarrowSi, 64, 70, Layout::fractional, 25},
      {"SI, whole nodes, small reach (tables)", kNarrowSi, 60, 57, Layout::whole, 40},
      {"SI, whole nodes, a few nodes (tables)", with(kCloseSi, 2), 52, 47, Layout::whole, 60},
      {"SI, wells on nodes and outside the grid",
       kNarrowSi,
       31,
       29,
       Layout::listed,
       0,
       {5.0F, 5.0F, 500.0F, 31.0F, 29.0F, -20.0F, -40.0F, 10.0F, 30.0F, 1.0F, 0.0F, 0.0F}},
  };
  return all;
}

// NY, NY - 1, ..., 1.
std::vector<int> top_down(int NY) {
  std::vector<int> rows;
  for (int J = NY; J >= 1; --J) rows.push_back(J);
  return rows;
}

class EngineAgainstPlainLoop : public testing::TestWithParam<Case> {};

TEST_P(EngineAgainstPlainLoop, EveryCellBitForBit) {
  const Case& c = GetParam();
  const WellList w = wells_of(c);
  ASSERT_TRUE(model::superpose_applies(c.aquifer, c.NX, c.NY));
  auto expected = start_grid(c.NX, c.NY, c.earlier_sums);
  plain(c.aquifer, w, c.NX, c.NY, *expected);
  for (const std::string_view path : model::engine_paths()) {
    for (const int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << path << ", " << threads << " threads");
      ASSERT_TRUE(model::engine_use(path, threads));
      auto got = start_grid(c.NX, c.NY, c.earlier_sums);
      // Each row handed on must already hold its final sums, and have been
      // formatted before, if at all, once and from those sums.
      const auto final_row = [&](const float* row, int J) {
        for (int I = 1; I <= c.NX; ++I) {
          if (bits(row[I - 1]) != bits(expected->cell(I, J))) return false;
        }
        return true;
      };
      const auto ny = static_cast<std::size_t>(std::max(c.NY, 0)) + 1;
      std::vector<std::vector<float>> formatted(ny, std::vector<float>(300));
      std::vector<std::atomic<int>> format_calls(ny);
      std::vector<int> rows, early, misformatted;
      model::engine_superpose(
          c.aquifer, w.X.data(), w.Y.data(), w.Q.data(), w.count(), c.NX, c.NY, *got,
          [&](std::int32_t J) {
            rows.push_back(J);
            if (!final_row(&got->cell(1, J), J)) early.push_back(J);
            const auto j = static_cast<std::size_t>(J);
            const int calls = format_calls[j].load();
            if (calls > 1 || (calls == 1 && !final_row(formatted[j].data(), J))) {
              misformatted.push_back(J);
            }
          },
          [&](std::int32_t J) {
            const auto j = static_cast<std::size_t>(J);
            for (int I = 1; I <= c.NX; ++I)
              formatted[j][static_cast<std::size_t>(I - 1)] = got->cell(I, J);
            ++format_calls[j];
          });
      EXPECT_EQ(rows, top_down(c.NY));
      EXPECT_TRUE(early.empty()) << "row " << early.front() << " was not final";
      EXPECT_TRUE(misformatted.empty())
          << "row " << misformatted.front() << " formatted twice or before its final sums";
      const int at = first_difference(*expected, *got);
      EXPECT_EQ(at, -1) << "cell I = " << at % 300 + 1 << ", J = " << at / 300 + 1 << ": plain "
                        << expected->cells[static_cast<std::size_t>(std::max(at, 0))] << ", fast "
                        << got->cells[static_cast<std::size_t>(std::max(at, 0))];
    }
  }
  model::engine_use("", 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineAgainstPlainLoop, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (const char ch : std::string(param.param.what)) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

}  // namespace

namespace {

// ---- When the fast path applies ------------------------------------------

TEST(SuperposeApplies, ExactlyWhenNoNodeCanFail) {
  const struct {
    const char* what;
    Aquifer aquifer;
    int NX, NY;
    bool applies;
  } cases[] = {
      {"ordinary run", kWide, 300, 300, true},
      {"T and TDAYS both negative", {-1.0E4F, 1.0E-4F, -365.0F, 100, 1}, 10, 10, true},
      {"T = 0: u is infinite, W is 0", {0.0F, 1.0E-4F, 1.0F, 100, 1}, 10, 10, true},
      {"S = 0: SING at the first node", {1.0E4F, 0.0F, 1.0F, 100, 1}, 10, 10, false},
      {"S = 0 and T = 0: NaN u", {0.0F, 0.0F, 1.0F, 100, 1}, 10, 10, false},
      {"S < 0: DOMAIN", {1.0E4F, -1.0E-4F, 1.0F, 100, 1}, 10, 10, false},
      {"TDAYS < 0 alone: DOMAIN", {1.0E4F, 1.0E-4F, -1.0F, 100, 1}, 10, 10, false},
      {"u at R = 1 rounds to 0: SING", {1.0E30F, 1.0E-30F, 1.0E10F, 100, 1}, 10, 10, false},
      {"no node at all", {1.0E4F, 0.0F, 1.0F, 100, 1}, 0, 10, true},
      {"no row at all", {1.0E4F, 0.0F, 1.0F, 100, 1}, 10, -3, true},
      {"beyond the grid", kWide, 301, 10, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model::superpose_applies(c.aquifer, c.NX, c.NY), c.applies) << c.what;
  }
}

// ---- The facts the cut-off rests on --------------------------------------

// u never falls as R grows: every float R from 8192 to 32768 feet (the
// distances of a full grid), every 101st float elsewhere. The slow suite takes
// every float R >= 1.
TEST(CutOff, UNeverFallsAsRGrows) {
  for (const Aquifer& a : {kWide, kNarrow, kClose}) {
    float previous = model::well_argument(a.T, a.S, a.TDAYS, 1.0F);
    for (std::uint32_t b = bits(1.0F) + 1; b <= bits(std::numeric_limits<float>::max());) {
      const float u = model::well_argument(a.T, a.S, a.TDAYS, from_bits(b));
      ASSERT_GE(u, previous) << "R bits " << std::hex << b;
      previous = u;
      const bool dense = a.TDAYS == kWide.TDAYS && b >= bits(8192.0F) && b < bits(32768.0F);
      b += dense ? 1 : 101;
    }
  }
}

float expi(float u) {
  float W = -1.0F;
  model::EXPI(u, W);
  return W;
}

// R0 is the exact reach: u(R0) < u0 <= u(next float), so W is 0 from the next
// float on; and one float lower would not do, since W at R0 is positive for
// some runs (between 3.83433 and u0 the sum crosses zero back and forth).
TEST(CutOff, ReachIsExact) {
  int positive_at_R0 = 0;
  for (int days = 1; days <= 40; ++days) {
    for (const Aquifer& base : {kWide, kNarrow, kClose, kTiny}) {
      Aquifer a = base;
      a.TDAYS = base.TDAYS * static_cast<float>(days);
      const model::engine::Constants run = model::engine::make_constants(a);
      SCOPED_TRACE(testing::Message()
                   << "T " << a.T << ", S " << a.S << ", TDAYS " << a.TDAYS << ": R0 = " << run.R0);
      ASSERT_GE(run.R0, 1.0F);
      const float u_in = model::well_argument(a.T, a.S, a.TDAYS, run.R0);
      const float u_out = model::well_argument(a.T, a.S, a.TDAYS, std::nextafter(run.R0, kInf));
      ASSERT_LT(u_in, kU0);
      ASSERT_GE(u_out, kU0);
      ASSERT_EQ(bits(expi(u_out)), 0U);
      if (expi(u_in) > 0.0F) ++positive_at_R0;
      // The squared distances: dx2 + dy2 up to S0 gives R <= R0, above it R > R0.
      const auto R_of = [](double s) {
        const float R = static_cast<float>(std::sqrt(s));
        return R >= 1.0F ? R : 1.0F;
      };
      ASSERT_LE(R_of(run.S0), run.R0);
      ASSERT_GT(R_of(std::nextafter(run.S0, 1.0E300)), run.R0);
    }
  }
  EXPECT_GT(positive_at_R0, 0);
  // Every float u from u0 to 160 gives W = 0 (every 97th here; all of them in
  // the slow suite).
  for (std::uint32_t b = model::engine::kU0Bits; b <= bits(160.0F); b += 97) {
    ASSERT_EQ(bits(expi(from_bits(b))), 0U) << std::hex << b;
  }
}

// A cell that a well does not reach is left alone; the plain loop adds +0.0
// there. The two agree because a cleared cell never becomes -0.0: a rounded
// sum is -0.0 only when both terms are, and every cell starts at +0.0. On a
// -0.0 cell they would not agree, which is why superpose() asks for none.
TEST(CutOff, UntouchedCellsEqualAddingZero) {
  const Aquifer a = kClose;
  WellList w;
  w.add(3.0F, 3.0F, -0.0F);      // contributes -0.0 everywhere it reaches
  w.add(4.0F, 2.0F, -1.0E-44F);  // contributions that round to -0.0
  w.add(30.0F, 30.0F, 500.0F);   // reaches only the far corner
  auto grid = start_grid(30, 30, false);
  plain(a, w, 30, 30, *grid);
  for (int J = 1; J <= 30; ++J) {
    for (int I = 1; I <= 30; ++I) ASSERT_NE(bits(grid->cell(I, J)), bits(-0.0F)) << I << ", " << J;
  }
  auto minus_zero = start_grid(30, 30, false);
  minus_zero->cell(1, 1) = -0.0F;
  WellList far;
  far.add(30.0F, 30.0F, 500.0F);
  plain(a, far, 30, 30, *minus_zero);
  EXPECT_EQ(bits(minus_zero->cell(1, 1)), bits(0.0F));  // the plain loop's +0.0
}

// ---- The lanes' well function -------------------------------------------

// W of the lanes against EXPI for every 7919th float u in (0, u0), on every
// path; the slow suite takes every float.
TEST(LaneWellFunction, MatchesExpiOnEveryPath) {
  std::vector<float> u;
  for (std::uint32_t b = 1; b < model::engine::kU0Bits; b += 7919) u.push_back(from_bits(b));
  std::vector<float> expected;
  for (const float x : u) expected.push_back(expi(x));
  for (const lanes_probe::Path* k :
       {lanes_probe::scalar, lanes_probe::avx2, lanes_probe::avx512, lanes_probe::neon}) {
    if (k == nullptr || !model::engine_use(k->name, 1)) continue;
    std::vector<float> W(u.size(), -1.0F);
    k->well_function(u.data(), W.data(), static_cast<int>(u.size()));
    for (std::size_t i = 0; i < u.size(); ++i) {
      ASSERT_EQ(bits(W[i]), bits(expected[i])) << k->name << ", u = " << u[i];
    }
  }
  model::engine_use("", 0);
}

// The lanes' logarithm stays well inside the bracket that the log part
// trusts (every float in the slow suite).
TEST(LaneWellFunction, LogErrorWithinItsBound) {
  std::vector<float> u;
  for (std::uint32_t b = 1; b < model::engine::kU0Bits; b += 104729) u.push_back(from_bits(b));
  for (const lanes_probe::Path* k : {lanes_probe::avx2, lanes_probe::avx512, lanes_probe::neon}) {
    if (k == nullptr || !model::engine_use(k->name, 1)) continue;
    std::vector<double> L(u.size());
    k->log(u.data(), L.data(), static_cast<int>(u.size()));
    for (std::size_t i = 0; i < u.size(); ++i) {
      const long double exact = std::log(static_cast<long double>(u[i]));
      ASSERT_LE(std::fabs(static_cast<long double>(L[i]) - exact),
                static_cast<long double>(lanes_probe::log_error_bound))
          << k->name << ", u = " << u[i];
    }
  }
  model::engine_use("", 0);
}

// The observation points' log of u, formed at every time from one log of
// the distance's part, stays within its bound: for random c over the
// range of floats' S / (T * TDAYS) and R that put u below u0, subnormal u
// included (the slow suite takes every float R).
TEST(LaneWellFunction, PointsSharedLogWithinTheBound) {
  std::mt19937 random(2718);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double u0 = static_cast<double>(from_bits(model::engine::kU0Bits));
  int shared_lanes = 0;
  for (const lanes_probe::Path* k : {lanes_probe::avx2, lanes_probe::avx512, lanes_probe::neon}) {
    if (k == nullptr || !model::engine_use(k->name, 1)) continue;
    for (int trial = 0; trial < 200; ++trial) {
      const double c = std::pow(10.0, unit(random) * 80.0 - 70.0);
      // R from 1 up to where u reaches u0.
      const double top = std::max(1.0, std::sqrt(u0 / (c * 1.87025)));
      std::vector<float> R(512);
      for (float& r : R) {
        r = std::max(1.0F, static_cast<float>(std::pow(top, unit(random))));
      }
      std::vector<float> u(R.size());
      std::vector<double> L(R.size());
      std::unique_ptr<bool[]> shared(new bool[R.size()]);
      k->points_log(c, R.data(), u.data(), L.data(), shared.get(), static_cast<int>(R.size()));
      for (std::size_t i = 0; i < R.size(); ++i) {
        if (!(u[i] > 0.0F) || !(u[i] < 160.0F)) continue;
        const long double exact = std::log(static_cast<long double>(u[i]));
        shared_lanes += shared[i];
        ASSERT_LE(std::fabs(static_cast<long double>(L[i]) - exact),
                  static_cast<long double>(shared[i] ? lanes_probe::shared_log_error_bound
                                                     : lanes_probe::log_error_bound))
            << k->name << ", c = " << c << ", R = " << R[i] << ", u = " << u[i];
      }
    }
  }
  model::engine_use("", 0);
  EXPECT_GT(shared_lanes, 50000);
}

// ---- The contribution -------------------------------------------------------

// The table path takes single(W * (q / Tdiv)) when that product lies clear of
// a rounding midpoint of single; every add must still equal the plain
// single((q * W) / Tdiv) added in single. Rates span the shortcut's range and
// beyond it, W runs over a dense sample of its floats.
TEST(Contribution, TableAddEqualsPlainFormula) {
  std::mt19937 random(11);
  std::vector<float> W;
  for (std::uint32_t b = model::engine::kU0Bits; b < bits(34.0F); b += 4099)
    W.push_back(from_bits(b));
  for (std::uint32_t b = bits(0x1p-82F); b < model::engine::kU0Bits; b += 1000003) {
    W.push_back(from_bits(b));
  }
  W.push_back(34.0F);
  W.push_back(0.0F);
  const std::size_t n = W.size();
  W.resize(n + model::engine::kLanePad, 0.0F);  // the kernel's reach past n
  std::vector<float> rates = {1.0F,     -1.0F,   1440.0F, 144000.0F, -5.0E4F,
                              1.0E-30F, 3.0E30F, -0.0F,   kNaN,      kInf};
  for (int k = 0; k < 40; ++k) {
    const int e = static_cast<int>(random() % 60) - 30;
    rates.push_back(std::ldexp(static_cast<float>(random() % 100000) - 50000.0F, e));
  }
  for (const Aquifer& a : {kWide, with(kWide, 2), Aquifer{-0.37F, 0.001F, -2.0F, 10, 1},
                           Aquifer{1.0E-20F, 1.0E-25F, 1.0F, 10, 2}}) {
    const model::engine::Constants run = model::engine::make_constants(a);
    for (const model::engine::Kernels* k :
         {model::engine::scalar_kernels, model::engine::avx2_kernels, model::engine::avx512_kernels,
          model::engine::neon_kernels}) {
      if (k == nullptr || !model::engine_use(k->name, 1)) continue;
      for (const float QW : rates) {
        const model::engine::Rate rate = model::engine::make_rate(run, QW);
        std::vector<float> cells(W.size());
        for (std::size_t i = 0; i < n; ++i) cells[i] = static_cast<float>(random() % 201) - 100.0F;
        const std::vector<float> before = cells;
        k->add_table(run, rate, W.data(), cells.data(), static_cast<int>(n));
        const double q = (static_cast<double>(QW) / 1440.0) * static_cast<double>(114.59156F);
        for (std::size_t i = 0; i < n; ++i) {
          float c = 0.0F;
          if (W[i] != 0.0F) c = static_cast<float>((q * static_cast<double>(W[i])) / run.Tdiv);
          const float expected =
              static_cast<float>(static_cast<double>(c) + static_cast<double>(before[i]));
          ASSERT_EQ(bits(cells[i]), bits(expected))
              << k->name << ", T = " << a.T << ", QW = " << QW << ", W = " << W[i];
        }
      }
    }
  }
  model::engine_use("", 0);
}

// Rates that put (q * W) / Tdiv within a unit of double of a rounding
// midpoint of single, where the shortcut's product and the plain quotient
// round apart often: no float QW gives such q exactly, so they are made here.
TEST(Contribution, TableAddHoldsOnRoundingMidpoints) {
  std::mt19937 random(5);
  int parted = 0;
  for (const Aquifer& a : {kWide, with(kWide, 2), Aquifer{3.0F, 0.0001F, 1.0F, 10, 1}}) {
    const model::engine::Constants run = model::engine::make_constants(a);
    std::vector<float> W, cells;
    std::vector<double> expected;
    std::vector<model::engine::Rate> rates;
    for (int k = 0; k < 4096; ++k) {
      const float w = std::ldexp(1.0F + static_cast<float>(random() % 8388608) * 0x1p-23F,
                                 static_cast<int>(random() % 12) - 6);
      const double midpoint = std::ldexp(static_cast<double>(2 * (random() % 8388608) + 16777217),
                                         static_cast<int>(random() % 40) - 44);
      const double q = midpoint * run.Tdiv / static_cast<double>(w);
      rates.push_back({q, q / run.Tdiv});
      W.push_back(w);
      const double plain = (q * static_cast<double>(w)) / run.Tdiv;
      expected.push_back(plain);
      parted +=
          static_cast<float>(static_cast<double>(w) * (q / run.Tdiv)) != static_cast<float>(plain);
    }
    for (const model::engine::Kernels* k :
         {model::engine::scalar_kernels, model::engine::avx2_kernels, model::engine::avx512_kernels,
          model::engine::neon_kernels}) {
      if (k == nullptr || !model::engine_use(k->name, 1)) continue;
      for (std::size_t i = 0; i < W.size(); ++i) {
        std::vector<float> one(model::engine::kLanePad, 0.0F), cell(one.size(), 0.0F);
        one[0] = W[i];
        k->add_table(run, rates[i], one.data(), cell.data(), 1);
        ASSERT_EQ(bits(cell[0]), bits(static_cast<float>(expected[i])))
            << k->name << ", T = " << a.T << ", W = " << W[i] << ", q = " << rates[i].q;
      }
    }
  }
  model::engine_use("", 0);
  EXPECT_GT(parted, 100) << "too few cases where the two roundings part";
}

// ---- Threads and interrupts -----------------------------------------------

TEST(Superpose, PathsAndThreadChoices) {
  const std::vector<std::string_view> paths = model::engine_paths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.back(), "scalar");
  EXPECT_FALSE(model::engine_use("no such path"));
  EXPECT_FALSE(model::engine_use("scalar", -1));
  EXPECT_TRUE(model::engine_use("", 7));
  EXPECT_TRUE(model::engine_use("", 0));
#if defined(__aarch64__)
  // The lanes every aarch64 processor has come first there; a build that
  // left them out would pass every test above on the scalar lanes alone.
  EXPECT_EQ(paths.front(), "neon");
  EXPECT_EQ(model::engine_kernels().name, std::string_view("neon"));
#endif
}

// Jobs one after another with helpers parked, woken, wanted and not: a job
// that wants fewer helpers than the last must not be touched by the others,
// and no job may see a claim of the one before.
TEST(Superpose, ManyJobsInARowOnChangingThreadCounts) {
  const Case& c = cases()[3];  // fractional, small reach
  const WellList w = wells_of(c);
  auto expected = start_grid(c.NX, c.NY, false);
  plain(c.aquifer, w, c.NX, c.NY, *expected);
  auto got = start_grid(c.NX, c.NY, false);
  for (int job = 0; job < 60; ++job) {
    const int threads = job % 3 == 0 ? 8 : job % 3 == 1 ? 1 : 3;
    ASSERT_TRUE(model::engine_use("", threads));
    for (int J = 1; J <= c.NY; ++J) {
      for (int I = 1; I <= c.NX; ++I) got->cell(I, J) = 0.0F;
    }
    int rows = 0;
    model::engine_superpose(c.aquifer, w.X.data(), w.Y.data(), w.Q.data(), w.count(), c.NX, c.NY,
                            *got, [&](std::int32_t) { ++rows; });
    ASSERT_EQ(rows, c.NY) << "job " << job;
    ASSERT_EQ(first_difference(*expected, *got), -1)
        << "job " << job << ", " << threads << " threads";
  }
  model::engine_use("", 0);
}

// Asked to clear, the engine sets the block to 0 before any well, whatever
// it held, and leaves the cells around it alone: in bands of rows on the
// threads where there is a job, at once where there is none.
TEST(Superpose, ClearsTheBlockFirstWhenAsked) {
  std::vector<Case> shapes;
  for (const Case& c : cases()) {
    const std::string_view what = c.what;
    if (what == "whole nodes, small reach (tables)" || what == "fractional, small reach" ||
        what == "300 by 299, whole nodes" || what == "one row" || what == "nothing in reach") {
      shapes.push_back(c);
    }
  }
  ASSERT_EQ(shapes.size(), 5U);
  Case no_wells = shapes.front();
  no_wells.what = "no wells";
  no_wells.wells = 0;
  shapes.push_back(no_wells);
  for (const Case& c : shapes) {
    const WellList w = wells_of(c);
    auto expected = start_grid(c.NX, c.NY, false);
    plain(c.aquifer, w, c.NX, c.NY, *expected);
    for (const int threads : {1, 2, 8}) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << threads << " threads");
      ASSERT_TRUE(model::engine_use("", threads));
      auto got = start_grid(c.NX, c.NY, true);
      int rows = 0;
      model::engine_superpose(
          c.aquifer, w.X.data(), w.Y.data(), w.Q.data(), w.count(), c.NX, c.NY, *got,
          [&](std::int32_t) { ++rows; }, nullptr, nullptr, true);
      EXPECT_EQ(rows, c.NY);
      const int at = first_difference(*expected, *got);
      EXPECT_EQ(at, -1) << "cell I = " << at % 300 + 1 << ", J = " << at / 300 + 1;
    }
  }
  model::engine_use("", 0);
}

// The plain loop clears the block too when asked, here for want of wells.
TEST(Superpose, PlainLoopClearsTheBlockWhenAsked) {
  const Case& c = cases()[0];
  auto got = start_grid(c.NX, c.NY, true);
  model::SuperposeHooks hooks;
  hooks.clear = true;
  model::superpose(c.aquifer, model::WellTable{}, 0, c.NX, c.NY, *got, hooks);
  EXPECT_EQ(first_difference(*start_grid(c.NX, c.NY, false), *got), -1);
}

// With an interrupt pending, the workers take no block and the grid is left
// as it was; the caller's poll then ends the run.
TEST(Superpose, StopsOnInterrupt) {
  EXPECT_EXIT(
      {
        textio::start_run();
        std::raise(SIGINT);
        WellList w;
        w.add(5.0F, 5.0F, 1000.0F);
        auto grid = start_grid(20, 20, false);
        model::engine_superpose(kWide, w.X.data(), w.Y.data(), w.Q.data(), w.count(), 20, 20,
                                *grid);
        bool untouched = true;
        for (int J = 1; J <= 20; ++J) {
          for (int I = 1; I <= 20; ++I) untouched = untouched && grid->cell(I, J) == 0.0F;
        }
        std::_Exit(untouched ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// An interrupt while rows are handed on: those handed on are the top rows in
// order, each final; a unit begun after the interrupt is never finished, so
// most rows are not handed on.
TEST(Superpose, RowsHandedOnBeforeAnInterruptAreFinal) {
  WellList w;
  for (int k = 0; k < 300; ++k) {
    w.add(1.0F + static_cast<float>(k) * 0.997F, 40.25F + static_cast<float>(k % 13), 1000.0F);
  }
  auto expected = start_grid(300, 300, false);
  plain(kWide, w, 300, 300, *expected);
  for (const int threads : {1, 2}) {
    EXPECT_EXIT(
        {
          textio::start_run();
          model::engine_use("", threads);
          auto grid = start_grid(300, 300, false);
          std::vector<int> rows;
          bool final_rows = true;
          model::engine_superpose(kWide, w.X.data(), w.Y.data(), w.Q.data(), w.count(), 300, 300,
                                  *grid, [&](std::int32_t J) {
                                    rows.push_back(J);
                                    for (int I = 1; I <= 300; ++I) {
                                      final_rows =
                                          final_rows && grid->cell(I, J) == expected->cell(I, J);
                                    }
                                    if (J == 300) std::raise(SIGINT);
                                  });
          const bool prefix = !rows.empty() && rows.size() < 100 &&
                              rows.back() == 301 - static_cast<int>(rows.size());
          std::_Exit(final_rows && prefix ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << threads << " threads";
  }
}

// A sink that throws (a run ended inside a record write, in a process that
// unwinds instead of exiting): the threads are done with the grid before the
// exception leaves, so it may be freed at once.
TEST(Superpose, ThreadsStopBeforeAThrowingSinkReturns) {
  WellList w;
  for (int k = 0; k < 200; ++k) w.add(1.5F + static_cast<float>(k % 290), 150.5F, 1000.0F);
  for (const int threads : {1, 3}) {
    ASSERT_TRUE(model::engine_use("", threads));
    auto grid = start_grid(300, 300, false);
    int passed = 0;
    EXPECT_THROW(model::engine_superpose(kWide, w.X.data(), w.Y.data(), w.Q.data(), w.count(), 300,
                                         300, *grid,
                                         [&](std::int32_t) {
                                           if (++passed == 3) throw std::runtime_error("ended");
                                         }),
                 std::runtime_error);
    EXPECT_EQ(passed, 3);
    grid.reset();  // a thread still at work would now write to freed memory
  }
  model::engine_use("", 0);
}

// What the caller does meanwhile (the wells' report lines) comes before any
// well is added anywhere, though the helpers prepare alongside it, and before
// any row is passed; on each kind of job: tables, direct wells, no reach.
TEST(Superpose, MeanwhileComesBeforeAnyWellIsAdded) {
  WellList tables, direct;
  for (int k = 0; k < 200; ++k) {
    tables.add(1.0F + static_cast<float>(k % 290), 20.0F + static_cast<float>(k % 7), 1000.0F);
    direct.add(1.5F + static_cast<float>(k % 290), 150.25F, 1000.0F);
  }
  for (const WellList* w : {&tables, &direct}) {
    for (const int threads : {1, 4}) {
      ASSERT_TRUE(model::engine_use("", threads));
      auto grid = start_grid(300, 300, false);
      bool untouched = true;
      int calls = 0, rows = 0, rows_before = -1;
      const std::function<void()> meanwhile = [&] {
        ++calls;
        rows_before = rows;
        // Time enough for a helper that did not wait to add its wells.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int J = 1; J <= 300; ++J) {
          for (int I = 1; I <= 300; ++I) untouched = untouched && grid->cell(I, J) == 0.0F;
        }
      };
      model::engine_superpose(
          kWide, w->X.data(), w->Y.data(), w->Q.data(), w->count(), 300, 300, *grid,
          [&](std::int32_t) { ++rows; }, nullptr, meanwhile);
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(rows_before, 0);
      EXPECT_TRUE(untouched) << threads << " threads";
      EXPECT_EQ(rows, 300);
    }
  }
  // Without a job (no node within reach, or no wells) it still comes, first.
  model::Aquifer none = kWide;
  none.S = 1.0E6F;  // u beyond the well function's reach at every node
  auto grid = start_grid(5, 5, false);
  for (const int count : {tables.count(), 0}) {
    int calls = 0, rows_before = -1, rows = 0;
    model::engine_superpose(
        count > 0 ? none : kWide, tables.X.data(), tables.Y.data(), tables.Q.data(), count, 5, 5,
        *grid, [&](std::int32_t) { ++rows; }, nullptr,
        [&] {
          ++calls;
          rows_before = rows;
        });
    EXPECT_EQ(calls, 1) << count << " wells";
    EXPECT_EQ(rows_before, 0) << count << " wells";
    EXPECT_EQ(rows, 5) << count << " wells";
  }
  model::engine_use("", 0);
}

// What the caller does meanwhile throws, early, while the helpers prepare, or
// late, once they wait to add: the exception leaves with no helper at the
// grid, none left waiting, and the next job runs as ever.
TEST(Superpose, ThreadsStopBeforeAThrowingMeanwhileReturns) {
  WellList w;
  for (int k = 0; k < 400; ++k) w.add(1.0F + static_cast<float>(k % 290), 150.0F, 1000.0F);
  auto expected = start_grid(300, 300, false);
  plain(kWide, w, 300, 300, *expected);
  for (const int threads : {1, 3, 8, 8}) {
    ASSERT_TRUE(model::engine_use("", threads));
    auto grid = start_grid(300, 300, false);
    static int job = 0;
    const bool late = ++job % 2 == 0;
    EXPECT_THROW(
        model::engine_superpose(kWide, w.X.data(), w.Y.data(), w.Q.data(), w.count(), 300, 300,
                                *grid, nullptr, nullptr,
                                [late] {
                                  if (late)
                                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                  throw std::runtime_error("ended");
                                }),
        std::runtime_error);
    bool untouched = true;
    for (int J = 1; J <= 300; ++J) {
      for (int I = 1; I <= 300; ++I) untouched = untouched && grid->cell(I, J) == 0.0F;
    }
    EXPECT_TRUE(untouched) << threads << " threads" << (late ? ", late" : "");
    grid.reset();  // a thread still at work would now write to freed memory
    auto again = start_grid(300, 300, false);
    model::engine_superpose(kWide, w.X.data(), w.Y.data(), w.Q.data(), w.count(), 300, 300, *again);
    EXPECT_EQ(first_difference(*expected, *again), -1) << threads << " threads";
  }
  model::engine_use("", 0);
}

}  // namespace
