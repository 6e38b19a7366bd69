// The observation points' kernel on every instruction-set path against the
// plain routines: DIST's distance from each lane's own position, then DRAWDN
// into a cell holding the lane's earlier sum, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "model/arithmetic.h"
#include "model/engine.h"
#include "model/engine_kernels.h"
#include "model/model.h"

namespace {

using model::Aquifer;
using model::engine::Kernels;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

struct alignas(64) Lanes {
  float v[192];
};

// DRAWDN's share of one well at the lane's distance, added to its sum.
float plain_add(const Aquifer& a, float QW, float xp, float yp, float xw, float yw, float sum,
                model::DrawdownGrid& cell) {
  cell.cell(1, 1) = sum;
  const float R = model::arith::distance(xp, yp, xw, yw);
  model::DRAWDN(a.T, a.S, a.TDAYS, QW, 1, 1, R, a.IDISP, cell, model::WellFunction::series,
                a.units);
  return cell.cell(1, 1);
}

TEST(PointLanes, AddPointsIsDistThenDrawdnOnEveryPath) {
  std::mt19937 random(424242);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto log_uniform = [&](double lo, double hi) {
    return static_cast<float>(lo * std::pow(hi / lo, unit(random)));
  };
  const Kernels* const all[] = {model::engine::scalar_kernels, model::engine::avx2_kernels,
                                model::engine::avx512_kernels, model::engine::neon_kernels};
  std::vector<const Kernels*> paths;
  for (const Kernels* k : all) {
    if (k != nullptr && model::engine_use(k->name, 1)) paths.push_back(k);
  }
  model::engine_use("", 0);
  ASSERT_FALSE(paths.empty());
  int live_lanes = 0, calls = 0;
  auto cell = std::make_unique<model::DrawdownGrid>();
  for (int trial = 0; trial < 2000; ++trial) {
    Aquifer a{};
    a.T = log_uniform(1.0, 1.0e7) * (trial % 7 == 0 ? -1.0F : 1.0F);
    a.S = log_uniform(1.0e-9, 0.5);
    a.DX = 1;
    a.IDISP = trial % 5 == 0 ? 2 : 1;
    a.units = trial % 3 == 1 ? model::Units::si : model::Units::us;
    // Times from u far below the series' threshold at a foot to a reach of
    // a few feet, each with its own run; those with nothing in reach are
    // never asked for.
    std::vector<float> times;
    std::vector<model::engine::Constants> runs;
    const int wanted = static_cast<int>(1 + random() % 10);
    for (int t = 0; t < wanted; ++t) {
      Aquifer at = a;
      at.TDAYS = log_uniform(1.0e-6, 1.0e9) * (a.T < 0.0F ? -1.0F : 1.0F);
      if (!model::superpose_applies(at, 1, 1)) continue;
      const model::engine::Constants run = model::engine::make_constants(at);
      if (run.R0 == 0.0F) continue;
      times.push_back(at.TDAYS);
      runs.push_back(run);
    }
    if (runs.empty()) continue;
    ++calls;
    // The well: anywhere, on a node, or off every finite place.
    float xw = static_cast<float>(unit(random) * 2.0e4 - 1.0e4);
    float yw = static_cast<float>(unit(random) * 2.0e4 - 1.0e4);
    if (trial % 3 == 0) xw = std::round(xw);
    if (trial % 41 == 0) xw = kNaN;
    if (trial % 43 == 0) yw = trial % 2 == 0 ? kInf : -kInf;
    const float rates[] = {
        5000.0F,  -12345.0F,
        0.0F,     -0.0F,
        1.0E-40F, 3.0E38F,
        kNaN,     static_cast<float>(static_cast<int>(random() % 200001) - 100000)};
    const float QW = rates[random() % 8];
    const model::engine::Rate rate = model::engine::make_rate(runs[0], QW);
    // Lanes at fractions of one time's reach in every direction, on the
    // well, and off every finite place.
    const int n = 16 * static_cast<int>(1 + random() % 12);
    const auto m = static_cast<std::size_t>(n);
    Lanes xp{}, yp{};
    std::vector<Lanes> start(runs.size());
    for (std::size_t i = 0; i < m; ++i) {
      const double factors[] = {0.0, 1.0e-6, 0.01, 0.3, 0.9, 0.999, 1.0, 1.001, 1.5, 20.0};
      const double R0 = static_cast<double>(runs[random() % runs.size()].R0);
      const double reach = R0 * factors[random() % 10];
      const double angle = unit(random) * 6.283185307179586;
      const float xc = std::isfinite(xw) ? xw : 0.0F;
      const float yc = std::isfinite(yw) ? yw : 0.0F;
      xp.v[i] = static_cast<float>(static_cast<double>(xc) + reach * std::cos(angle));
      yp.v[i] = static_cast<float>(static_cast<double>(yc) + reach * std::sin(angle));
      switch (random() % 16) {
        case 0:
          xp.v[i] = kNaN;
          break;
        case 1:
          yp.v[i] = kInf;
          break;
        case 2:
          xp.v[i] = -kInf;
          break;
        case 3:
          xp.v[i] = xw, yp.v[i] = yw;
          break;
        default:
          break;
      }
      // Earlier sums of either sign, or none yet; never -0.0.
      for (Lanes& s : start) {
        s.v[i] = random() % 3 == 0 ? 0.0F : static_cast<float>(unit(random) * 200.0 - 100.0);
      }
    }
    for (const Kernels* k : paths) {
      // Each time's sums follow the last, n apart.
      std::vector<float> flat(runs.size() * m + 16, 0.0F);
      float* aligned = flat.data();
      while (reinterpret_cast<std::uintptr_t>(aligned) % 64 != 0) ++aligned;
      for (std::size_t t = 0; t < runs.size(); ++t) {
        std::copy_n(start[t].v, m, aligned + t * m);
      }
      k->add_points(runs.data(), static_cast<int>(runs.size()), rate, xp.v, yp.v, xw, yw, aligned,
                    n);
      for (std::size_t t = 0; t < runs.size(); ++t) {
        Aquifer at = a;
        at.TDAYS = times[t];
        for (std::size_t i = 0; i < m; ++i) {
          const float got = aligned[t * m + i];
          const float want = plain_add(at, QW, xp.v[i], yp.v[i], xw, yw, start[t].v[i], *cell);
          ASSERT_EQ(bits(got), bits(want))
              << k->name << ", trial " << trial << ", time " << times[t] << ", lane " << i
              << " at (" << xp.v[i] << ", " << yp.v[i] << "), well (" << xw << ", " << yw
              << "), QW " << QW << ", T " << a.T << ", S " << a.S << ": " << got << " against "
              << want;
          live_lanes += k == paths.front() && bits(want) != bits(start[t].v[i]);
        }
      }
    }
  }
  EXPECT_GT(calls, 1500);
  EXPECT_GT(live_lanes, 50000) << "too few lanes that change their sum";
}

}  // namespace
