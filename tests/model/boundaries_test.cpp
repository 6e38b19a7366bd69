// Straight boundaries by image wells: the images where a hand puts them,
// the conditions they hold on the lines, and the depth a strip is carried to.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/model.h"

namespace {

using model::Boundaries;
using model::Boundary;
using model::BoundaryKind;
using model::Source;

constexpr BoundaryKind kHead = BoundaryKind::constant_head;
constexpr BoundaryKind kWall = BoundaryKind::no_flow;

std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

Boundaries boundaries_of(std::vector<Boundary> lines, std::vector<int> inside,
                         bool parallel = false, std::int64_t depths = 0) {
  Boundaries b;
  b.lines = std::move(lines);
  b.inside = std::move(inside);
  b.parallel = parallel;
  b.depths = depths;
  return b;
}

struct Want {
  float x, y, rate, start;
};

void expect_sources(const std::vector<Source>& got, const std::vector<Want>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(got[k].x, want[k].x) << k;
    EXPECT_EQ(got[k].y, want[k].y) << k;
    EXPECT_EQ(got[k].rate, want[k].rate) << k;
    EXPECT_EQ(got[k].start, want[k].start) << k;
  }
}

// Two wells, the second with two steps: each well's images come right after
// it, every image with all its steps, the rate's sign flipped by each
// constant-head line crossed.
TEST(Images, WhereAHandPutsThemInTheirOrder) {
  const std::vector<Source> wells = {
      {5.0F, 7.0F, 100.0F, 0.0F, 1}, {3.0F, 2.0F, 50.0F, 0.0F, 2}, {3.0F, 2.0F, -50.0F, 4.0F, 2}};
  const Boundary river{kHead, 10.5, 0.0, 10.5, 1.0};  // x = 10.5
  const Boundary fault{kWall, 0.0, 20.5, 1.0, 20.5};  // y = 20.5
  expect_sources(model::with_images(wells, boundaries_of({river}, {1})), {{5, 7, 100, 0},
                                                                          {16, 7, -100, 0},
                                                                          {3, 2, 50, 0},
                                                                          {3, 2, -50, 4},
                                                                          {18, 2, -50, 0},
                                                                          {18, 2, 50, 4}});
  // A corner: A(w), B(w), then w across A and then B.
  expect_sources(model::with_images({wells.data(), 1}, boundaries_of({river, fault}, {1, 1})),
                 {{5, 7, 100, 0}, {16, 7, -100, 0}, {5, 34, 100, 0}, {16, 34, -100, 0}});
  // A strip between x = 0.5 and x = 20.5, two depths: A, B, then AB, BA.
  const Boundary west{kWall, 0.5, 0.0, 0.5, 1.0};
  const Boundary east{kHead, 20.5, 1.0, 20.5, 0.0};
  expect_sources(
      model::with_images({wells.data(), 1}, boundaries_of({west, east}, {1, 1}, true, 2)),
      {{5, 7, 100, 0}, {-4, 7, 100, 0}, {36, 7, -100, 0}, {45, 7, -100, 0}, {-35, 7, -100, 0}});
  EXPECT_EQ(model::images_per_well(boundaries_of({west, east}, {1, 1}, true, 5)), 10U);
}

// A slanted line: the image is the well's position reflected in double and
// rounded once, not rounded after each step.
TEST(Images, ASlantedLineReflectsInDoubleAndRoundsOnce) {
  const Boundary line{kWall, 0.1, 0.3, 7.7, 2.9};
  const std::vector<Source> well = {{3.3F, 5.1F, 1.0F, 0.0F, 1}};
  const std::vector<Source> all = model::with_images(well, boundaries_of({line}, {1}));
  const double X = static_cast<double>(3.3F), Y = static_cast<double>(5.1F);
  const double t = ((X - 0.1) * (7.7 - 0.1) + (Y - 0.3) * (2.9 - 0.3)) /
                   ((7.7 - 0.1) * (7.7 - 0.1) + (2.9 - 0.3) * (2.9 - 0.3));
  const double x = 2.0 * (0.1 + t * (7.7 - 0.1)) - X;
  const double y = 2.0 * (0.3 + t * (2.9 - 0.3)) - Y;
  EXPECT_EQ(bits(all[1].x), bits(static_cast<float>(x)));
  EXPECT_EQ(bits(all[1].y), bits(static_cast<float>(y)));
  // The image lies across the line, as far from it.
  EXPECT_EQ(model::side_of(line, X, Y), -model::side_of(line, x, y));
}

const model::Aquifer kAquifer{10000.0F, 0.0001F, 2.0F, 100, 1};

std::unique_ptr<model::DrawdownGrid> grid_of(const std::vector<Source>& sources, int NX, int NY) {
  auto grid = std::make_unique<model::DrawdownGrid>();
  model::superpose(kAquifer, sources, model::WellFunction::series, NX, NY, *grid);
  return grid;
}

// On a constant-head line the drawdown is 0 where the image is as far as the
// well; across a no-flow line the field is the mirror of itself.
TEST(Images, HoldTheirLinesConditions) {
  const std::vector<Source> well = {{5.0F, 7.0F, 150000.0F, 0.0F, 1}};
  const auto river =
      grid_of(model::with_images(well, boundaries_of({{kHead, 12, 0, 12, 1}}, {1})), 30, 20);
  for (int J = 1; J <= 20; ++J) EXPECT_EQ(bits(river->cell(12, J)), 0U) << J;
  EXPECT_GT(river->cell(11, 7), 0.0F);
  EXPECT_LT(river->cell(13, 7), 0.0F);  // beyond the river the image's mound
  const auto fault =
      grid_of(model::with_images(well, boundaries_of({{kWall, 12, 0, 12, 1}}, {1})), 30, 20);
  for (int J = 1; J <= 20; ++J) {
    for (int k = 1; k <= 11; ++k) {
      ASSERT_EQ(bits(fault->cell(12 - k, J)), bits(fault->cell(12 + k, J))) << k << ", " << J;
    }
  }
  // More drawdown against the wall than in the open aquifer.
  const auto open = grid_of(well, 30, 20);
  EXPECT_GT(fault->cell(10, 7), open->cell(10, 7));
  EXPECT_LT(river->cell(10, 7), open->cell(10, 7));
}

// Nodes strictly beyond a line are outside; on the line is inside.
TEST(Boundaries, OutsideIsStrictlyBeyond) {
  const Boundaries b = boundaries_of({{kHead, 10, 0, 10, 1}, {kWall, 0, 8, 1, 8}}, {1, -1});
  EXPECT_FALSE(model::outside(b, 5.0, 5.0));
  EXPECT_FALSE(model::outside(b, 10.0, 5.0));
  EXPECT_FALSE(model::outside(b, 5.0, 8.0));
  EXPECT_TRUE(model::outside(b, 10.5, 5.0));
  EXPECT_TRUE(model::outside(b, 5.0, 8.25));
}

// A strip is carried as deep as an image can still come within reach of the
// box, and no deeper; beyond the limit, the depth needed is estimated above it.
TEST(Strip, DepthIsTheLastThatCanReach) {
  const std::vector<Source> well = {{5.0F, 7.0F, 1.0F, 0.0F, 1}};
  Boundaries b = boundaries_of({{kWall, 0.5, 0, 0.5, 1}, {kHead, 20.5, 1, 20.5, 0}}, {1, 1}, true);
  const double reach = 95.0;
  const std::int64_t depth = model::strip_depth(b, well, reach, 1, 20, 1, 20, 10000);
  ASSERT_GT(depth, 2);
  // The images of the last depth: one reaches; of the next: none does.
  const auto nearest_of_depth = [&](std::int64_t n) {
    b.depths = n;
    const std::vector<Source> all = model::with_images(well, b);
    double nearest = 1.0E300;
    for (std::size_t k = all.size() - 2; k < all.size(); ++k) {
      const double x = static_cast<double>(all[k].x);
      nearest = std::min(nearest, x < 1 ? 1 - x : x > 20 ? x - 20 : 0.0);
    }
    return nearest;
  };
  EXPECT_LE(nearest_of_depth(depth), reach);
  EXPECT_GT(nearest_of_depth(depth + 1), reach);
  const std::int64_t needed = model::strip_depth(b, well, 1.0E6, 1, 20, 1, 20, 100);
  EXPECT_GT(needed, 100);
  EXPECT_NEAR(static_cast<double>(needed), 1.0E6 / 20.0, 3.0);
  // Lines that are not a strip need no depth.
  EXPECT_EQ(model::strip_depth(boundaries_of({{kWall, 0.5, 0, 0.5, 1}}, {1}), well, reach, 1, 20, 1,
                               20, 10000),
            0);
}

}  // namespace
