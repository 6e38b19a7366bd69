// Observation points against the grid: a point on a node at TDAYS gets the
// cell's bits, whatever the display mode; a point between nodes at another
// time gets what the plain routines give on a finer grid whose node it is;
// any point at any time gets DIST then DRAWDN well after well. On every
// instruction-set path this processor runs and on several thread counts.
#include "model/points.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "model/arithmetic.h"
#include "model/engine.h"
#include "model/model.h"
#include "textio/textio.h"

namespace {

using model::Aquifer;
using model::DrawdownGrid;
using model::ObservationPoint;
using model::WellTable;

std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every path this processor runs, each on one thread and on several.
struct Setting {
  std::string_view path;
  int threads;
};
std::vector<Setting> settings(std::initializer_list<int> threads = {1, 3}) {
  std::vector<Setting> all;
  for (const std::string_view path : model::engine_paths()) {
    for (const int n : threads) all.push_back({path, n});
  }
  return all;
}

testing::Message operator<<(testing::Message m, const Setting& s) {
  return m << s.path << ", " << s.threads << " threads";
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
    for (const Setting& setting : settings()) {
      ASSERT_TRUE(model::engine_use(setting.path, setting.threads));
      std::vector<float> out(points.size());
      model::point_drawdowns(run % 2 == 0 ? r.aquifer : tenth, *r.wells, r.count, points, times,
                             out);
      for (std::size_t p = 0; p < points.size(); ++p) {
        const int I = static_cast<int>(points[p].x), J = static_cast<int>(points[p].y);
        ASSERT_EQ(bits(out[p]), bits(grid->cell(I, J)))
            << setting << ", run " << run << ", node (" << I << ", " << J << "): " << out[p]
            << " against " << grid->cell(I, J);
      }
    }
  }
  model::engine_use("", 0);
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
    std::vector<float> want;
    for (std::size_t p = 0; p < points.size(); ++p) {
      for (const float t : times)
        want.push_back(finer_grid(r, m, nodes[p].first, nodes[p].second, t));
    }
    for (const Setting& setting : settings()) {
      ASSERT_TRUE(model::engine_use(setting.path, setting.threads));
      std::vector<float> out(points.size() * times.size());
      model::point_drawdowns(r.aquifer, *r.wells, r.count, points, times, out);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t p = i / times.size();
        ASSERT_EQ(bits(out[i]), bits(want[i]))
            << setting << ", run " << run << ", point (" << points[p].x << ", " << points[p].y
            << ") at " << times[i % times.size()] << " days";
      }
    }
  }
  model::engine_use("", 0);
}

// The definition for any point: DIST's distance from the point's position
// (DX times its node units, as a well's), then DRAWDN well after well.
float plain_drawdown(const Aquifer& a, const WellTable& wells, int count, float x, float y, float t,
                     DrawdownGrid& cell) {
  using model::arith::well_position;
  cell.cell(1, 1) = 0.0F;
  for (int k = 0; k < count; ++k) {
    const auto k_ = static_cast<std::size_t>(k);
    const float R = model::arith::distance(well_position(a.DX, x), well_position(a.DX, y),
                                           well_position(a.DX, wells.WX[k_]),
                                           well_position(a.DX, wells.WY[k_]));
    model::DRAWDN(a.T, a.S, t, wells.WQ[k_], 1, 1, R, 1, cell);
  }
  return cell.cell(1, 1);
}

struct Scene {
  RandomRun run;
  std::vector<ObservationPoint> points;
  std::vector<float> times;
};

// Every point at every time, as the definition has them.
std::vector<float> plain_drawdowns(const Scene& s) {
  auto cell = std::make_unique<DrawdownGrid>();
  std::vector<float> want;
  for (const ObservationPoint& p : s.points) {
    for (const float t : s.times) {
      want.push_back(plain_drawdown(s.run.aquifer, *s.run.wells, s.run.count, p.x, p.y, t, *cell));
    }
  }
  return want;
}

// Index of the first result whose bits differ from the definition's, or -1.
long first_difference(const Scene& s, const std::vector<float>& want) {
  std::vector<float> out(want.size(), -1.0F);
  model::point_drawdowns(s.run.aquifer, *s.run.wells, s.run.count, s.points, s.times, out);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (bits(out[i]) != bits(want[i])) return static_cast<long>(i);
  }
  return -1;
}

// Wells and points anywhere: on one another, on nodes, far beyond any reach,
// at NaN and infinite positions; rates of zero, either sign, NaN and beyond
// the contribution's shortcut; times from u below the series' threshold at a
// foot to no point in reach at all, in any order.
Scene random_scene(std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Scene s{random_run(random), {}, {}};
  RandomRun& r = s.run;
  if (random() % 4 == 0) r.aquifer.DX = static_cast<int>(random() % 3) - 1;
  const float odd_places[] = {kNaN, kInf, -kInf, 1.0E7F, -3.0E5F, 1.0E30F};
  const float odd_rates[] = {0.0F, -0.0F, kNaN, 1.0E-40F, 3.0E38F, -kInf};
  for (int k = 0; k < r.count; ++k) {
    const auto k_ = static_cast<std::size_t>(k);
    if (random() % 12 == 0) r.wells->WX[k_] = odd_places[random() % 6];
    if (random() % 12 == 0) r.wells->WY[k_] = odd_places[random() % 6];
    if (random() % 8 == 0) r.wells->WQ[k_] = odd_rates[random() % 6];
  }
  const int n = static_cast<int>(1 + random() % 200);
  for (int i = 0; i < n; ++i) {
    ObservationPoint p;
    p.x = static_cast<float>(unit(random) * (r.NX + 40) - 20);
    p.y = static_cast<float>(unit(random) * (r.NY + 40) - 20);
    switch (random() % 10) {
      case 0: {  // on a well
        const auto k = random() % static_cast<unsigned>(r.count);
        p.x = r.wells->WX[k];
        p.y = r.wells->WY[k];
        break;
      }
      case 1:
        p.x = std::round(p.x), p.y = std::round(p.y);
        break;
      case 2:
        p.x = odd_places[random() % 6];
        break;
      case 3:
        p.y = odd_places[random() % 6];
        break;
      default:
        break;
    }
    s.points.push_back(p);
  }
  const int times = static_cast<int>(1 + random() % 6);
  for (int i = 0; i < times; ++i) {
    const double t = 1.0e-7 * std::pow(1.0e17, unit(random));
    s.times.push_back(static_cast<float>(t) * (r.aquifer.T < 0.0F ? -1.0F : 1.0F));
  }
  return s;
}

TEST(PointDrawdowns, AnyPointAtAnyTimeIsDistThenDrawdnWellAfterWell) {
  std::mt19937 random(20240613);
  int nonzero = 0;
  for (int run = 0; run < 150; ++run) {
    const Scene s = random_scene(random);
    bool safe = true;
    for (const float t : s.times) {
      safe = safe && model::well_argument(s.run.aquifer.T, s.run.aquifer.S, t, 1.0F) > 0.0F;
    }
    ASSERT_TRUE(safe) << "run " << run;  // the other times fail: the death test's part
    const std::vector<float> want = plain_drawdowns(s);
    for (const float v : want) nonzero += v != 0.0F;
    for (const Setting& setting : settings()) {
      ASSERT_TRUE(model::engine_use(setting.path, setting.threads));
      const long at = first_difference(s, want);
      ASSERT_EQ(at, -1) << setting << ", run " << run << ", point "
                        << at / static_cast<long>(s.times.size()) << " at "
                        << s.times[static_cast<std::size_t>(at) % s.times.size()] << " days";
    }
  }
  model::engine_use("", 0);
  EXPECT_GT(nonzero, 5000);
}

// Many blocks of points and more of them than threads, each block a share of
// the work on every thread count.
TEST(PointDrawdowns, EveryThreadCountGivesThePlainBits) {
  std::mt19937 random(99);
  Scene s{random_run(random), {}, {0.5F, 1.0F, 30.0F}};
  RandomRun& r = s.run;
  r.count = 900;
  for (int k = 0; k < r.count; ++k) {
    const auto k_ = static_cast<std::size_t>(k);
    r.wells->WX[k_] = static_cast<float>(random() % 4000) * 0.01F;
    r.wells->WY[k_] = static_cast<float>(random() % 4000) * 0.01F;
    r.wells->WQ[k_] = 5000.0F;
  }
  for (int n = 0; n < 997; ++n) {
    s.points.push_back({"", static_cast<float>(n % 89) * 0.41F, static_cast<float>(n % 13) * 3.1F});
  }
  const std::vector<float> want = plain_drawdowns(s);
  for (const Setting& setting : settings({1, 2, 3, 16})) {
    ASSERT_TRUE(model::engine_use(setting.path, setting.threads));
    EXPECT_EQ(first_difference(s, want), -1) << setting;
  }
  model::engine_use("", 0);
}

// A time at which u at a foot rounds to zero, so that the nearest pairs would
// fail, where every pair lies far enough for none to: DRAWDN itself takes it.
TEST(PointDrawdowns, ATimeThatCouldFailButDoesNotIsThePlainRoutines) {
  Scene s;
  s.run.aquifer = {1.0E6F, 1.0E-40F, 1000.0F, 100, 1};
  s.run.count = 3;
  const float wells[][3] = {{5.0F, 5.0F, 1000.0F}, {30.0F, 2.0F, -400.0F}, {7.5F, 40.0F, 20.0F}};
  for (std::size_t k = 0; k < 3; ++k) {
    s.run.wells->WX[k] = wells[k][0];
    s.run.wells->WY[k] = wells[k][1];
    s.run.wells->WQ[k] = wells[k][2];
  }
  for (int n = 0; n < 70; ++n) {
    s.points.push_back({"", 10.5F + static_cast<float>(n % 7), 12.0F + static_cast<float>(n / 7)});
  }
  s.times = {1000.0F, 0.01F, 2.0E5F};
  ASSERT_FALSE(model::well_argument(1.0E6F, 1.0E-40F, 1000.0F, 1.0F) > 0.0F);
  ASSERT_TRUE(model::well_argument(1.0E6F, 1.0E-40F, 0.01F, 1.0F) > 0.0F);
  const std::vector<float> want = plain_drawdowns(s);
  for (const Setting& setting : settings()) {
    ASSERT_TRUE(model::engine_use(setting.path, setting.threads));
    EXPECT_EQ(first_difference(s, want), -1) << setting;
  }
  model::engine_use("", 0);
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
// ends the run with the grid's report, whatever time comes first in the list
// and whichever times could not fail.
TEST(PointDrawdownsDeathTest, AMathFailureEndsTheRunWithTheGridsReport) {
  auto wells = std::make_unique<WellTable>();
  wells->WX[0] = 1.0F;
  wells->WY[0] = 1.0F;
  wells->WQ[0] = 1000.0F;
  const ObservationPoint near{"near", 3, 3}, on_the_well{"on", 1, 1}, far{"far", kInf, 3};
  struct Case {
    const char* what;
    float T, S;
    std::vector<ObservationPoint> points;
    std::vector<float> times;
    const char* report;
  };
  // No storage: u is 0 at a finite distance (SING), 0 * inf at an infinite
  // one (DOMAIN). S = 1e-40 with T * t = 1e9: u rounds to 0 at a foot only.
  const Case cases[] = {
      {"a negative T at a positive time", -1.0E4F, 1.0E-4F, {near}, {0.5F, 1.0F}, "DOMAIN error"},
      {"no storage", 1.0E4F, 0.0F, {near}, {1.0F}, "SING error"},
      {"a time that cannot fail first", -1.0E4F, 1.0E-4F, {near}, {-2.0F, 1.0F}, "DOMAIN error"},
      {"the point at infinity first", 1.0E4F, 0.0F, {far, near}, {1.0F}, "DOMAIN error"},
      {"the point at infinity second", 1.0E4F, 0.0F, {near, far}, {1.0F}, "SING error"},
      {"u zero at a foot, then negative", 1.0E6F, 1.0E-40F, {on_the_well}, {1000, -1e-3F}, "SING"},
      {"u negative, then zero at a foot",
       1.0E6F,
       1.0E-40F,
       {on_the_well},
       {-1e-3F, 1000},
       "DOMAIN"},
      {"far points first", 1.0E6F, 1.0E-40F, {near, near, on_the_well}, {0.01F, 1000}, "SING"},
  };
  for (const Case& c : cases) {
    for (const Setting& setting : settings({4})) {
      std::vector<float> out(c.points.size() * c.times.size());
      EXPECT_EXIT(
          {
            model::engine_use(setting.path, setting.threads);
            model::point_drawdowns({c.T, c.S, -1.0F, 100, 1}, *wells, 1, c.points, c.times, out);
          },
          testing::ExitedWithCode(3), std::string("- log: ") + c.report)
          << c.what << ", " << setting.path;
    }
  }
}

// An interrupt ends the run with report 200, on the engine's threads as on
// the plain routines' thread (a time that could fail but does not).
TEST(PointDrawdownsDeathTest, AnInterruptEndsTheRunWithReport200) {
  auto wells = std::make_unique<WellTable>();
  wells->WX[0] = 1.0F;
  wells->WY[0] = 1.0F;
  wells->WQ[0] = 1000.0F;
  const std::vector<ObservationPoint> points(300, ObservationPoint{"p", 4.5F, 7.0F});
  for (const float t : {1.0F, 1000.0F}) {
    for (const Setting& setting : settings({1, 4})) {
      std::vector<float> out(points.size());
      const float times[] = {t};
      EXPECT_EXIT(
          {
            textio::start_run();
            model::engine_use(setting.path, setting.threads);
            std::raise(SIGINT);
            model::point_drawdowns({1.0E6F, 1.0E-40F, 1.0F, 100, 1}, *wells, 1, points, times, out);
            std::_Exit(0);
          },
          testing::ExitedWithCode(130), "error \\(200\\): program aborting due to control-C")
          << t << " days, " << setting;
    }
  }
}

}  // namespace
