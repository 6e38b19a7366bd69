// Sources that start at different times, with either well function: the
// engine and the points against a definition written here from DIST and
// DRAWDN, bit for bit, on every path and several thread counts.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "model/arithmetic.h"
#include "model/engine.h"
#include "model/engine_kernels.h"
#include "model/model.h"
#include "model/points.h"

namespace {

using model::Aquifer;
using model::DrawdownGrid;
using model::Source;
using model::WellFunction;

std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

// The definition: source after source, I outer and J inner, each with its
// elapsed time single(t - start) (t itself for a start of 0), added only
// where that is positive.
void definition(const Aquifer& a, const std::vector<Source>& sources, WellFunction f, int NX,
                int NY, DrawdownGrid& DRAW) {
  for (const Source& s : sources) {
    float t = a.TDAYS;
    if (s.start != 0.0F) {
      t = static_cast<float>(static_cast<double>(a.TDAYS) - static_cast<double>(s.start));
      if (!(t > 0.0F)) continue;
    }
    for (int I = 1; I <= NX; ++I) {
      for (int J = 1; J <= NY; ++J) {
        float R = 0.0F;
        model::DIST(a.DX, I, J, s.x, s.y, R);
        model::DRAWDN(a.T, a.S, t, s.rate, I, J, R, a.IDISP, DRAW, f, a.units);
      }
    }
  }
}

struct Schedule {
  const char* what;
  Aquifer aquifer;
  int NX, NY;
  int wells;
  bool whole;         // wells on nodes, so that tables are built
  int shared_starts;  // starts drawn from this many values (0: any)
};

void PrintTo(const Schedule& c, std::ostream* os) {
  *os << c.what;
}

// Wells with one to four steps each: starts before and after TDAYS, stops,
// recharge, and starts shared among wells.
std::vector<Source> schedule_of(const Schedule& c, std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto unit = [&] { return static_cast<float>(random() % 1000000) / 1.0E6F; };
  std::vector<model::ScheduledWell> wells(static_cast<std::size_t>(c.wells));
  for (model::ScheduledWell& w : wells) {
    w.x = unit() * static_cast<float>(c.NX + 4) - 2.0F;
    w.y = unit() * static_cast<float>(c.NY + 4) - 2.0F;
    if (c.whole) {
      w.x = std::round(w.x);
      w.y = std::round(w.y);
    }
    float start = random() % 3 == 0 ? 0.0F : unit() * c.aquifer.TDAYS;
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < steps; ++k) {
      if (c.shared_starts > 0 && start != 0.0F) {
        start = c.aquifer.TDAYS *
                static_cast<float>(1 + random() % static_cast<unsigned>(c.shared_starts)) /
                static_cast<float>(c.shared_starts + 1);
        if (!w.steps.empty() && !(start > w.steps.back().start)) break;
      }
      const float rate = random() % 5 == 0
                             ? 0.0F
                             : static_cast<float>(static_cast<int>(random() % 100001) - 30000);
      w.steps.push_back({start, rate});
      start = start + unit() * c.aquifer.TDAYS * 0.7F + 1.0E-3F;
    }
  }
  model::WellTable table;
  table.WX[0] = 3.25F;
  table.WY[0] = 4.5F;
  table.WQ[0] = 80000.0F;
  return model::sources_of(table, 1, wells);
}

const Aquifer kAquifer{20000.0F, 0.0002F, 30.0F, 100, 1};
const Aquifer kTenth{5000.0F, 0.001F, 4.0F, 150, 2};
// SI: m2/day, metres, m3/day, and the SI formula's own factors.
const Aquifer kSi{250.0F, 0.0002F, 30.0F, 30, 1, model::Units::si};
const Aquifer kSiTenth{60.0F, 0.001F, 4.0F, 45, 2, model::Units::si};

class SourcesOnTheEngine : public testing::TestWithParam<Schedule> {};

TEST_P(SourcesOnTheEngine, EveryCellBitForBitOnEveryPathBothFunctions) {
  const Schedule& c = GetParam();
  for (const WellFunction f : {WellFunction::series, WellFunction::exact}) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      const std::vector<Source> sources = schedule_of(c, seed);
      ASSERT_TRUE(model::superpose_applies(c.aquifer, sources, c.NX, c.NY));
      auto expected = std::make_unique<DrawdownGrid>();
      definition(c.aquifer, sources, f, c.NX, c.NY, *expected);
      for (const std::string_view path : model::engine_paths()) {
        for (const int threads : {1, 3}) {
          SCOPED_TRACE(testing::Message()
                       << (f == WellFunction::exact ? "exact" : "series") << ", seed " << seed
                       << ", " << path << ", " << threads << " threads");
          ASSERT_TRUE(model::engine_use(path, threads));
          auto got = std::make_unique<DrawdownGrid>();
          model::engine_superpose(c.aquifer, sources, f, c.NX, c.NY, *got);
          int differ = 0;
          for (int J = 1; J <= c.NY; ++J) {
            for (int I = 1; I <= c.NX; ++I) {
              if (bits(got->cell(I, J)) == bits(expected->cell(I, J))) continue;
              if (differ++ == 0) {
                ADD_FAILURE() << "(" << I << ", " << J << "): plain " << expected->cell(I, J)
                              << ", engine " << got->cell(I, J);
              }
            }
          }
          EXPECT_EQ(differ, 0);
        }
      }
    }
  }
  model::engine_use("", 0);
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, SourcesOnTheEngine,
    testing::Values(Schedule{"fractional", kAquifer, 41, 29, 12, false, 0},
                    Schedule{"whole_nodes_shared_starts", kAquifer, 40, 33, 30, true, 3},
                    Schedule{"tenths_short_time", kTenth, 23, 37, 9, false, 2},
                    Schedule{"si_fractional", kSi, 41, 29, 12, false, 0},
                    Schedule{"si_whole_nodes_shared_starts", kSi, 40, 33, 30, true, 3},
                    Schedule{"si_tenths_short_time", kSiTenth, 23, 37, 9, false, 2}),
    [](const testing::TestParamInfo<Schedule>& p) { return std::string(p.param.what); });

// Bounded runs: every well's images are sources like any other, so the
// engine still gives the definition's bits. One line, a corner and a strip,
// both kinds, slanted and straight, with schedules and both functions.
TEST(BoundedRuns, EngineGivesTheDefinitionsBits) {
  using model::BoundaryKind;
  const Schedule c{"bounded", kAquifer, 33, 27, 6, false, 2};
  struct Bounded {
    std::vector<model::Boundary> lines;
    bool parallel;
    std::int64_t depths;
  };
  const std::vector<Bounded> cases = {
      {{{BoundaryKind::constant_head, 30.5, 0.0, 31.0, 40.0}}, false, 0},
      {{{BoundaryKind::no_flow, -3.0, 0.0, -3.0, 1.0}, {BoundaryKind::constant_head, 0, 33, 1, 33}},
       false,
       0},
      {{{BoundaryKind::no_flow, 0.0, -4.0, 1.0, -4.0}, {BoundaryKind::no_flow, 0, 34.25, 1, 34.25}},
       true,
       4},
  };
  for (const Bounded& bounded : cases) {
    model::Boundaries b;
    b.lines = bounded.lines;
    b.parallel = bounded.parallel;
    b.depths = bounded.depths;
    for (const WellFunction f : {WellFunction::series, WellFunction::exact}) {
      const std::vector<Source> wells = schedule_of(c, 29);
      for (const model::Boundary& line : b.lines) {
        b.inside.push_back(
            model::side_of(line, static_cast<double>(wells[0].x), static_cast<double>(wells[0].y)));
      }
      const std::vector<Source> sources = model::with_images(wells, b);
      b.inside.clear();
      ASSERT_GT(sources.size(), wells.size());
      auto expected = std::make_unique<DrawdownGrid>();
      definition(c.aquifer, sources, f, c.NX, c.NY, *expected);
      for (const int threads : {1, 3}) {
        ASSERT_TRUE(model::engine_use("", threads));
        auto got = std::make_unique<DrawdownGrid>();
        model::engine_superpose(c.aquifer, sources, f, c.NX, c.NY, *got);
        for (int J = 1; J <= c.NY; ++J) {
          for (int I = 1; I <= c.NX; ++I) {
            ASSERT_EQ(bits(got->cell(I, J)), bits(expected->cell(I, J)))
                << "(" << I << ", " << J << "), " << b.lines.size() << " lines, " << threads
                << " threads";
          }
        }
      }
    }
  }
  model::engine_use("", 0);
}

// The points: the same definition at each time, every source with its own
// elapsed time, on the engine and by the plain routines.
TEST(SourcesAtPoints, EveryPointAndTimeIsTheDefinition) {
  for (const Aquifer& aquifer : {kAquifer, kSi}) {
    SCOPED_TRACE(aquifer.units == model::Units::si ? "SI" : "US");
    const Schedule c{"points", aquifer, 30, 30, 10, false, 0};
    std::vector<model::ObservationPoint> points;
    std::mt19937 random(5);
    for (int p = 0; p < 70; ++p) {
      model::ObservationPoint& point = points.emplace_back();
      point.x = static_cast<float>(random() % 3000) / 100.0F;
      point.y = static_cast<float>(random() % 3000) / 100.0F;
    }
    const std::vector<float> times{0.5F, 3.0F, 7.25F, 11.0F, 30.0F, 45.0F, 90.0F, 200.0F, 365.0F};
    for (const WellFunction f : {WellFunction::series, WellFunction::exact}) {
      const std::vector<Source> sources = schedule_of(c, 11);
      std::vector<float> want(points.size() * times.size());
      for (std::size_t k = 0; k < times.size(); ++k) {
        Aquifer at = c.aquifer;
        at.TDAYS = times[k];
        at.IDISP = 1;
        for (std::size_t p = 0; p < points.size(); ++p) {
          DrawdownGrid cell;
          const float xp = model::arith::well_position(at.DX, points[p].x);
          const float yp = model::arith::well_position(at.DX, points[p].y);
          float& sum = cell.cell(1, 1);
          for (const Source& s : sources) {
            float t = times[k];
            if (s.start != 0.0F) {
              t = static_cast<float>(static_cast<double>(times[k]) - static_cast<double>(s.start));
              if (!(t > 0.0F)) continue;
            }
            const float R = model::arith::distance(xp, yp, model::arith::well_position(at.DX, s.x),
                                                   model::arith::well_position(at.DX, s.y));
            model::DRAWDN(at.T, at.S, t, s.rate, 1, 1, R, 1, cell, f, at.units);
          }
          want[p * times.size() + k] = sum;
        }
      }
      for (const int threads : {1, 4}) {
        ASSERT_TRUE(model::engine_use("", threads));
        std::vector<float> got(want.size(), -1.0F);
        model::point_drawdowns(c.aquifer, sources, f, points, times, got);
        int differ = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
          if (bits(got[i]) == bits(want[i])) continue;
          if (differ++ == 0) {
            ADD_FAILURE() << "point " << i / times.size() << " at " << times[i % times.size()]
                          << " days: " << want[i] << " wanted, " << got[i] << " got";
          }
        }
        EXPECT_EQ(differ, 0) << threads << " threads";
      }
    }
  }
  model::engine_use("", 0);
}

// So many distinct starts that the constants of their elapsed times are
// made a batch of times at a time: every point and time still the definition.
TEST(SourcesAtPoints, ManyStartsAtManyTimesAreTheDefinition) {
  const Aquifer a{20000.0F, 0.0002F, 30.0F, 100, 1};
  model::ScheduledWell well;
  well.x = 3.5F;
  well.y = 4.25F;
  std::mt19937 random(23);
  float start = 0.0F;
  for (int k = 0; k < 34000; ++k) {
    well.steps.push_back({start, static_cast<float>(static_cast<int>(random() % 2001) - 1000)});
    start = std::nextafter(start + 0.0041F, 1.0E9F);
  }
  const std::vector<Source> sources = model::sources_of(model::WellTable{}, 0, {&well, 1});
  std::vector<model::ObservationPoint> points(3);
  points[1].x = 7.0F;
  points[2].x = 40.0F;
  points[2].y = 9.5F;
  std::vector<float> times;
  for (int k = 1; k <= 19; ++k) times.push_back(7.5F * static_cast<float>(k));
  std::vector<float> got(points.size() * times.size(), -1.0F);
  model::point_drawdowns(a, sources, WellFunction::series, points, times, got);
  for (std::size_t p = 0; p < points.size(); ++p) {
    const float xp = model::arith::well_position(a.DX, points[p].x);
    const float yp = model::arith::well_position(a.DX, points[p].y);
    const float R = model::arith::distance(xp, yp, model::arith::well_position(a.DX, well.x),
                                           model::arith::well_position(a.DX, well.y));
    for (std::size_t k = 0; k < times.size(); ++k) {
      DrawdownGrid cell;
      for (const Source& s : sources) {
        if (!model::adds_at(s, times[k])) continue;
        model::DRAWDN(a.T, a.S, model::elapsed_time(s, times[k]), s.rate, 1, 1, R, 1, cell);
      }
      ASSERT_EQ(bits(got[p * times.size() + k]), bits(cell.cell(1, 1)))
          << "point " << p << " at " << times[k] << " days";
    }
  }
}

// Pump Q from 0 to t1, then stop: at t > t1 the drawdown is Q's contribution
// at t plus -Q's at single(t - t1), summed in that order, in the grid and at
// a point on a node alike; before t1 it is Q's alone.
TEST(Recovery, PumpingThenStoppedIsTheTwoContributionsInOrder) {
  const Aquifer a{10000.0F, 0.0001F, 3.0F, 100, 1};
  model::ScheduledWell well;
  well.x = 5.0F;
  well.y = 5.0F;
  well.steps = {{0.0F, 144000.0F}, {1.25F, 0.0F}};
  const std::vector<Source> sources = model::sources_of(model::WellTable{}, 0, {&well, 1});
  ASSERT_EQ(sources.size(), 2U);
  EXPECT_EQ(sources[1].rate, -144000.0F);
  EXPECT_EQ(sources[1].start, 1.25F);
  for (const WellFunction f : {WellFunction::series, WellFunction::exact}) {
    for (const int I : {5, 6, 9, 40}) {
      float R = 0.0F;
      model::DIST(a.DX, I, 5, well.x, well.y, R);
      DrawdownGrid want;
      model::DRAWDN(a.T, a.S, 3.0F, 144000.0F, 1, 1, R, 1, want, f);
      const float pumping = want.cell(1, 1);
      model::DRAWDN(a.T, a.S, 1.75F, -144000.0F, 1, 1, R, 1, want, f);
      EXPECT_LT(want.cell(1, 1), pumping) << "the water level recovers";

      auto grid = std::make_unique<DrawdownGrid>();
      model::superpose(a, sources, f, 40, 10, *grid);
      EXPECT_EQ(bits(grid->cell(I, 5)), bits(want.cell(1, 1))) << "node " << I;

      model::ObservationPoint point;
      point.x = static_cast<float>(I);
      point.y = 5.0F;
      const std::vector<float> times{1.0F, 3.0F};
      std::vector<float> got(2);
      model::point_drawdowns(a, sources, f, {&point, 1}, times, got);
      DrawdownGrid before;
      model::DRAWDN(a.T, a.S, 1.0F, 144000.0F, 1, 1, R, 1, before, f);
      EXPECT_EQ(bits(got[0]), bits(before.cell(1, 1))) << "node " << I << " before the stop";
      EXPECT_EQ(bits(got[1]), bits(want.cell(1, 1))) << "node " << I << " after the stop";
    }
  }
}

// R0 and S0 are exact for any elapsed time and either function: u(R0) lies
// below the function's reach and the next float's does not (W is 0 there),
// and S0 is the last squared distance whose R rounds within R0. Elapsed
// times, T and S spread over many decades, as a schedule's are.
TEST(Reach, ExactForEveryElapsedTimeAndFunction) {
  std::mt19937 random(17);
  const auto log_uniform = [&](double lo, double hi) {
    const double f = static_cast<double>(random()) / 4294967296.0;
    return static_cast<float>(lo * std::pow(hi / lo, f));
  };
  int cases = 0;
  for (int k = 0; k < 3000; ++k) {
    const Aquifer a{log_uniform(1.0, 1.0E7),
                    log_uniform(1.0E-7, 0.5),
                    log_uniform(1.0E-5, 1.0E5),
                    100,
                    1,
                    k % 2 == 0 ? model::Units::us : model::Units::si};
    for (const WellFunction f : {WellFunction::series, WellFunction::exact}) {
      const model::engine::Constants run = model::engine::make_constants(a, f);
      const auto W = [f](float u) {
        if (u > 160.0F) return 0.0F;
        return f == WellFunction::exact ? model::engine::exact_w(u) : [u] {
          float w = 0.0F;
          model::EXPI(u, w);
          return w;
        }();
      };
      if (run.R0 == 0.0F) {
        ASSERT_EQ(W(model::well_argument(a.T, a.S, a.TDAYS, 1.0F, a.units)), 0.0F);
        continue;
      }
      ++cases;
      const float next = std::nextafter(run.R0, std::numeric_limits<float>::infinity());
      const float u_in = model::well_argument(a.T, a.S, a.TDAYS, run.R0, a.units);
      const float u_out = model::well_argument(a.T, a.S, a.TDAYS, next, a.units);
      SCOPED_TRACE(testing::Message() << "T " << a.T << ", S " << a.S << ", t " << a.TDAYS
                                      << (a.units == model::Units::si ? ", SI" : ", US"));
      // W falls with u for E1, so W > 0 at R0 is u below its first zero; the
      // series crosses zero before its u0, so there u itself is compared.
      if (f == WellFunction::exact) {
        ASSERT_GT(W(u_in), 0.0F);
      } else {
        ASSERT_LT(u_in, std::bit_cast<float>(model::engine::kU0Bits));
        ASSERT_GE(u_out, std::bit_cast<float>(model::engine::kU0Bits));
      }
      ASSERT_EQ(W(u_out), 0.0F);
      const auto R_of = [](double sq) {
        const auto R = static_cast<float>(std::sqrt(sq));
        return R >= 1.0F ? R : 1.0F;
      };
      ASSERT_LE(R_of(run.S0), run.R0);
      ASSERT_GT(R_of(std::nextafter(run.S0, 1.0E300)), run.R0);
    }
  }
  EXPECT_GT(cases, 3000);
}

// Each step's rate is the change from the one before, formed in double and
// rounded once; the input's wells come first, from time 0, numbered on.
TEST(SourcesOf, StepsAreChangesOfRateInOrder) {
  model::WellTable table;
  table.WQ[0] = 100.0F;
  table.WQ[1] = -5.0F;
  model::ScheduledWell a;
  a.steps = {{0.0F, 33554432.0F}, {2.0F, 1.0F}, {3.0F, 0.0F}};
  model::ScheduledWell b;
  b.steps = {{1.0F, -50.0F}};
  const std::vector<model::ScheduledWell> wells{a, b};
  const std::vector<Source> s = model::sources_of(table, 2, wells);
  ASSERT_EQ(s.size(), 6U);
  const std::vector<std::int32_t> well{1, 2, 3, 3, 3, 4};
  const std::vector<float> rate{100.0F, -5.0F, 33554432.0F, -33554432.0F, -1.0F, -50.0F};
  const std::vector<float> start{0.0F, 0.0F, 0.0F, 2.0F, 3.0F, 1.0F};
  for (std::size_t k = 0; k < s.size(); ++k) {
    EXPECT_EQ(s[k].well, well[k]) << k;
    EXPECT_EQ(s[k].rate, rate[k]) << k;
    EXPECT_EQ(s[k].start, start[k]) << k;
  }
  // 1 - 2^25 is no float: it rounds to the even neighbour, not to 1 - 2^25 + 1.
  EXPECT_EQ(bits(s[3].rate), bits(-33554432.0F));
}

}  // namespace
