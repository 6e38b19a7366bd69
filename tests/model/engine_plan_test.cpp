// Which wells share a table: the classes of at least eight wells a whole
// number of nodes apart with one elapsed time, whatever the order of the wells
// and however many wells of other classes lie between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "model/arithmetic.h"
#include "model/engine_job.h"
#include "model/engine_kernels.h"
#include "model/model.h"

namespace {

using model::engine::Job;

struct PlanWell {
  float x, y;
  int run;
};

// A 60 by 60 grid, two elapsed times, the wells as given; the wells' tables
// after planning.
std::vector<int> tables_of(const std::vector<PlanWell>& given, int& table_count) {
  const model::Aquifer a{10000.0F, 0.0001F, 30.0F, 100, 1};
  Job job;
  job.aquifer = &a;
  job.count = static_cast<int>(given.size());
  job.NX = job.NY = 60;
  const auto n = given.size();
  EXPECT_TRUE(job.xn.allocate(60) && job.yn.allocate(60) && job.wells.allocate(n) &&
              job.WX.allocate(n) && job.WY.allocate(n) && job.runs.allocate(2));
  for (int I = 1; I <= 60; ++I) {
    job.xn[static_cast<std::size_t>(I - 1)] = model::arith::node_position(I, a.DX);
    job.yn[static_cast<std::size_t>(I - 1)] = model::arith::node_position(I, a.DX);
  }
  job.runs[0] = model::engine::make_constants(a);
  model::Aquifer later = a;
  later.TDAYS = 10.0F;
  job.runs[1] = model::engine::make_constants(later);
  for (std::size_t k = 0; k < n; ++k) {
    model::engine::Well& w = job.wells[k];
    w = model::engine::Well{};
    w.run = given[k].run;
    w.xw = model::arith::well_position(a.DX, given[k].x);
    w.yw = model::arith::well_position(a.DX, given[k].y);
    job.WX[k] = given[k].x;
    job.WY[k] = given[k].y;
  }
  model::engine::plan_tables(job);
  table_count = job.table_count;
  std::vector<int> tables;
  for (std::size_t k = 0; k < n; ++k) tables.push_back(job.wells[k].table);
  return tables;
}

// `members` wells of the class at fractions (0.25, 0.5) with run `run`, each
// after `between` wells of fractions of their own.
std::vector<PlanWell> scattered(int members, int between, int other_run_members = 0) {
  std::vector<PlanWell> wells;
  int next = 0;
  const auto other = [&] {
    ++next;
    wells.push_back({static_cast<float>(5 + next % 40) + 0.001F * static_cast<float>(next),
                     static_cast<float>(7 + next % 30) + 0.0007F * static_cast<float>(next), 0});
  };
  for (int m = 0; m < members + other_run_members; ++m) {
    for (int b = 0; b < between; ++b) other();
    wells.push_back({static_cast<float>(50 - m) + 0.25F, static_cast<float>(10 + m) + 0.5F,
                     m < members ? 0 : 1});
  }
  for (int b = 0; b < between; ++b) other();
  return wells;
}

TEST(EnginePlan, TablesForLargeClassesOnly) {
  struct Case {
    const char* what;
    std::vector<PlanWell> wells;
    int tables;
  };
  const std::vector<Case> cases = {
      {"eight scattered among others", scattered(8, 30), 1},
      {"seven scattered among others", scattered(7, 30), 0},
      {"eight after all the others", scattered(8, 0), 1},
      {"four and four of two elapsed times", scattered(4, 10, 4), 0},
      {"eight of one elapsed time and three of another", scattered(8, 10, 3), 1},
      {"none alike", scattered(0, 200), 0},
  };
  for (const Case& c : cases) {
    int table_count = -1;
    const std::vector<int> tables = tables_of(c.wells, table_count);
    EXPECT_EQ(table_count, c.tables) << c.what;
    for (std::size_t k = 0; k < c.wells.size(); ++k) {
      const PlanWell& w = c.wells[k];
      const bool member = w.x - std::floor(w.x) == 0.25F && w.y - std::floor(w.y) == 0.5F &&
                          w.run == 0 && c.tables > 0;
      EXPECT_EQ(tables[k], member ? 0 : -1) << c.what << ", well " << k;
    }
  }
}

}  // namespace
