// Observation points against the grid: a point on a node at TDAYS gets the
// cell's bits, whatever the display mode; a point between nodes at another
// time gets what the plain routines give on a finer grid whose node it is.
#include "model/points.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/model.h"

namespace {

using model::Aquifer;
using model::DrawdownGrid;
using model::ObservationPoint;
using model::WellTable;

std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

struct RandomRun {
  Aquifer aquifer{};
  int NX = 0, NY = 0, count = 0;
  std::unique_ptr<WellTable> wells = std::make_unique<WellTable>();
};

// Settings over several decades each; wells on nodes, between them and off
// the grid, pumping and recharging. dx_factor divides DX.
RandomRun random_run(std::mt19937& random, int dx_factor = 1) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto log_uniform = [&](double lo, double hi) {
    return static_cast<float>(lo * std::pow(hi / lo, unit(random)));
  };
  RandomRun r;
  r.aquifer.T = log_uniform(100.0, 1.0e6);
  r.aquifer.S = log_uniform(1.0e-6, 0.3);
  r.aquifer.TDAYS = log_uniform(0.01, 3650.0);
  r.aquifer.DX = dx_factor * static_cast<int>(1 + random() % 500);
  r.aquifer.IDISP = 1;
  r.NX = static_cast<int>(1 + random() % 40);
  r.NY = static_cast<int>(1 + random() % 40);
  r.count = static_cast<int>(1 + random() % 60);
  for (int k = 0; k < r.count; ++k) {
    const auto k_ = static_cast<std::size_t>(k);
    const auto place = [&](int n) {
      const double x = unit(random) * (n + 6) - 3;
      return static_cast<float>(random() % 3 == 0 ? std::round(x) : x);
    };
    r.wells->WX[k_] = place(r.NX);
    r.wells->WY[k_] = place(r.NY);
    r.wells->WQ[k_] = static_cast<float>(static_cast<int>(random() % 400001) - 100000);
  }
  return r;
}

TEST(PointDrawdowns, APointOnANodeAtTdaysIsTheGridsCellBitForBit) {
  std::mt19937 random(20240611);
  for (int run = 0; run < 300; ++run) {
    RandomRun r = random_run(random);
    auto grid = std::make_unique<DrawdownGrid>();
    model::superpose(r.aquifer, *r.wells, r.count, r.NX, r.NY, *grid);

    std::vector<ObservationPoint> points;
    for (int I = 1; I <= r.NX; ++I) {
      for (int J = 1; J <= r.NY; ++J) {
        points.push_back({"", static_cast<float>(I), static_cast<float>(J), 0.0F, 0.0F});
      }
    }
    // A display mode of one tenth changes the grid, never the points.
    Aquifer tenth = r.aquifer;
    tenth.IDISP = 2 + run % 3;
    const float times[] = {r.aquifer.TDAYS};
    std::vector<float> out(points.size());
    model::point_drawdowns(run % 2 == 0 ? r.aquifer : tenth, *r.wells, r.count, points, times, out);
    for (std::size_t p = 0; p < points.size(); ++p) {
      const int I = static_cast<int>(points[p].x), J = static_cast<int>(points[p].y);
      ASSERT_EQ(bits(out[p]), bits(grid->cell(I, J)))
          << "run " << run << ", node (" << I << ", " << J << "): " << out[p] << " against "
          << grid->cell(I, J);
    }
  }
}

// Node k of a grid m times finer, with the wells' node units m times larger,
// lies at x = k / m: DX / m * k and DX * x are the same exact product, and so
// are DX / m * (m * WX) and DX * WX. DIST and DRAWDN there are the definition.
float finer_grid(const RandomRun& r, int m, int k, int l, float t) {
  auto cell = std::make_unique<DrawdownGrid>();
  for (int K = 0; K < r.count; ++K) {
    const auto K_ = static_cast<std::size_t>(K);
    float R = 0.0F;
    model::DIST(r.aquifer.DX / m, k, l, r.wells->WX[K_] * static_cast<float>(m),
                r.wells->WY[K_] * static_cast<float>(m), R);
    model::DRAWDN(r.aquifer.T, r.aquifer.S, t, r.wells->WQ[K_], 1, 1, R, 1, *cell);
  }
  return cell->cell(1, 1);
}

TEST(PointDrawdowns, APointBetweenNodesAtAnyTimeIsTheNodeOfAFinerGrid) {
  std::mt19937 random(7340);
  for (int run = 0; run < 200; ++run) {
    const int m = 1 << (1 + run % 3);
    const RandomRun r = random_run(random, m);
    std::vector<ObservationPoint> points;
    std::vector<std::pair<int, int>> nodes;
    for (int n = 0; n < 25; ++n) {
      // Inside the grid, beyond it and on the other side of the origin.
      const int k = static_cast<int>(random() % static_cast<unsigned>((r.NX + 8) * m)) - 4 * m;
      const int l = static_cast<int>(random() % static_cast<unsigned>((r.NY + 8) * m)) - 4 * m;
      nodes.emplace_back(k, l);
      points.push_back({"", static_cast<float>(k) / static_cast<float>(m),
                        static_cast<float>(l) / static_cast<float>(m), 0.0F, 0.0F});
    }
    std::vector<float> times = {r.aquifer.TDAYS * 0.001F, r.aquifer.TDAYS * 0.37F, r.aquifer.TDAYS,
                                r.aquifer.TDAYS * 12.5F};
    std::vector<float> out(points.size() * times.size());
    model::point_drawdowns(r.aquifer, *r.wells, r.count, points, times, out);
    for (std::size_t p = 0; p < points.size(); ++p) {
      for (std::size_t t = 0; t < times.size(); ++t) {
        const float want = finer_grid(r, m, nodes[p].first, nodes[p].second, times[t]);
        ASSERT_EQ(bits(out[p * times.size() + t]), bits(want))
            << "run " << run << ", point (" << points[p].x << ", " << points[p].y << ") at "
            << times[t] << " days";
      }
    }
  }
}

TEST(PointDrawdowns, EveryThreadCountGivesTheSameBits) {
  std::mt19937 random(99);
  RandomRun r = random_run(random);
  r.count = 900;
  for (int k = 0; k < r.count; ++k) {
    const auto k_ = static_cast<std::size_t>(k);
    r.wells->WX[k_] = static_cast<float>(random() % 4000) * 0.01F;
    r.wells->WY[k_] = static_cast<float>(random() % 4000) * 0.01F;
    r.wells->WQ[k_] = 5000.0F;
  }
  std::vector<ObservationPoint> points;
  for (int n = 0; n < 97; ++n) {
    points.push_back({"", static_cast<float>(n) * 0.41F, static_cast<float>(n % 13) * 3.1F});
  }
  const float times[] = {0.5F, 1.0F, 30.0F};
  std::vector<std::vector<float>> results;
  for (const char* threads : {"1", "3", "16"}) {
    ::setenv("DRAWDOWN_THREADS", threads, 1);
    results.emplace_back(points.size() * 3);
    model::point_drawdowns(r.aquifer, *r.wells, r.count, points, times, results.back());
  }
  ::unsetenv("DRAWDOWN_THREADS");
  for (std::size_t i = 0; i < results[0].size(); ++i) {
    ASSERT_EQ(bits(results[1][i]), bits(results[0][i])) << i;
    ASSERT_EQ(bits(results[2][i]), bits(results[0][i])) << i;
  }
}

TEST(PointDrawdowns, WithoutWellsEveryPointIsZero) {
  const WellTable wells{};
  const std::vector<ObservationPoint> points = {{"a", 1, 1}, {"b", -5, 7.5F}};
  const float times[] = {1.0F, 2.0F};
  std::vector<float> out(4, 99.0F);
  model::point_drawdowns({1.0E4F, 1.0E-4F, 1.0F, 100, 1}, wells, 0, points, times, out);
  for (const float v : out) EXPECT_EQ(bits(v), 0U);
}

// The first pair in the order point, time, well that meets a math failure
// ends the run with the grid's report, whatever time comes first in the list.
TEST(PointDrawdownsDeathTest, AMathFailureEndsTheRunWithTheGridsReport) {
  auto wells = std::make_unique<WellTable>();
  wells->WX[0] = 1.0F;
  wells->WY[0] = 1.0F;
  wells->WQ[0] = 1000.0F;
  const std::vector<ObservationPoint> points = {{"a", 3, 3}};
  struct Case {
    const char* what;
    float T, S;
    std::vector<float> times;
    const char* report;
  };
  const Case cases[] = {
      {"a negative T at a positive time", -1.0E4F, 1.0E-4F, {0.5F, 1.0F}, "- log: DOMAIN error"},
      {"no storage", 1.0E4F, 0.0F, {1.0F}, "- log: SING error"},
  };
  for (const Case& c : cases) {
    std::vector<float> out(c.times.size());
    EXPECT_EXIT(model::point_drawdowns({c.T, c.S, -1.0F, 100, 1}, *wells, 1, points, c.times, out),
                testing::ExitedWithCode(3), c.report)
        << c.what;
  }
}

}  // namespace
