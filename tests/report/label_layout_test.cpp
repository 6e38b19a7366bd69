// Where the map's labels go, over random layouts: crowds of marks, points
// beyond the grid, long names. Each label either touches its own mark and
// stands clearly nearer it than any other, or is joined to it by a leader that
// crosses no other mark and no label; no two labels overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "report/svg_pieces.h"

namespace {

using namespace report::svg;
using report::SvgBox;
using report::SvgMap;
using report::SvgPixel;
using svgtest::Grid;

// The edges count as inside, so a point exactly on the border is held.
bool holds(const SvgBox& b, SvgPixel p) {
  return p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1;
}

// In each direction at most one difference is positive, and the 0.0 covers spans that overlap.
// Boxes that touch or overlap therefore give 0; boxes 3 apart across and 4 apart down give 5.
double gap(const SvgBox& a, const SvgBox& b) {
  const double dx = std::max({0.0, a.x0 - b.x1, b.x0 - a.x1});
  const double dy = std::max({0.0, a.y0 - b.y1, b.y0 - a.y1});
  return std::hypot(dx, dy);
}

// Whether the segment from p to q passes through the inside of box b
// (clipped against its four sides).
bool crosses(SvgPixel p, SvgPixel q, const SvgBox& b) {
  // The stretch from t0 to t1, in fractions of the segment, is what still lies within the sides
  // handled so far.
  double t0 = 0, t1 = 1;
  const double dx = q.x - p.x, dy = q.y - p.y;
  // Each pair {a, r} states one side as a * t <= r, where r is the room left at p.
  const double edges[4][2] = {
      {-dx, p.x - b.x0}, {dx, b.x1 - p.x}, {-dy, p.y - b.y0}, {dy, b.y1 - p.y}};
  for (const auto& [a, r] : edges) {
    // The segment runs parallel to this side, so p alone decides. With r == 0 it runs along the
    // side, which does not count as crossing.
    if (a == 0) {
      if (r <= 0) return false;
      continue;
    }
    // A negative a means the segment enters across this side, a positive one that it leaves. From
    // x = 0 to 10 through a box from 4 to 6, the left side gives t0 = 0.4 and the right side t1 =
    // 0.6.
    const double t = r / a;
    if (a < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
  }
  // A touch at a corner leaves a stretch of no length and a miss a negative one; neither is a
  // crossing.
  return t1 - t0 > 1e-9;
}

// A label with the mark it belongs to. Wells and observations both become this, so one loop can
// check them all.
struct Placed {
  SvgBox own;
  SvgPixel centre;
  bool beyond;
  Label label;
};

std::string random_name(std::mt19937& rng) {
  static const char* const kWords[] = {
      "well", "Mill Creek",      "school", "OW", "P", "wetland", "receptor north east of the field",
      "B",    "Brunnen S\u00FCd"};
  std::uniform_int_distribution<int> word(0, std::size(kWords) - 1), count(1, 3);
  std::string name;
  for (int k = count(rng); k > 0; --k)
    name += std::string(name.empty() ? "" : " ") + kWords[word(rng)];
  return name;
}

TEST(LabelLayout, EveryLabelIsAtItsOwnMarkOrLedToItAndNoneOverlap) {
  // The fixed seed repeats the same layouts from run to run. Adding, removing or reordering a draw
  // below changes every later layout.
  std::mt19937 rng(20270102);
  int placed_total = 0, leaders = 0, beyond_placed = 0;
  for (int layout = 0; layout < 300; ++layout) {
    SCOPED_TRACE("layout " + std::to_string(layout));
    Grid g;
    std::uniform_int_distribution<int> size(5, 150);
    const int nx = size(rng), ny = size(rng);
    SvgMap m = svgtest::make_map(g, nx, ny);
    // A cluster where marks crowd, and scatter over and beyond the grid.
    std::uniform_real_distribution<double> unit(0, 1);
    const double cx = unit(rng) * nx, cy = unit(rng) * ny, spread = 1 + unit(rng) * 6;
    std::normal_distribution<double> near(0, spread);
    const int wells = std::uniform_int_distribution<int>(0, 14)(rng);
    for (int k = 0; k < wells; ++k) {
      const bool crowd = unit(rng) < 0.6;
      // Braces evaluate their items from left to right, so the draws keep a fixed order; plain
      // function arguments would not promise that.
      m.wells.push_back({static_cast<float>(crowd ? cx + near(rng) : 1 + unit(rng) * nx),
                         static_cast<float>(crowd ? cy + near(rng) : 1 + unit(rng) * ny),
                         unit(rng) < 0.2 ? -1000.0F : 1000.0F});
    }
    const int named = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int k = 0; k < named; ++k) {
      m.scheduled.push_back(
          {random_name(rng),
           {static_cast<float>(cx + near(rng)), static_cast<float>(cy + near(rng)), 1000.0F}});
    }
    const int points = std::uniform_int_distribution<int>(1, 10)(rng);
    for (int k = 0; k < points; ++k) {
      const double r = unit(rng);
      double x = cx + near(rng), y = cy + near(rng);
      if (r < 0.35) {
        // Beyond the grid, some within the map's reach and some far out.
        x = (unit(rng) * 3 - 1) * nx;
        y = (unit(rng) * 3 - 1) * ny;
      }
      m.observations.push_back({random_name(rng), static_cast<float>(x), static_cast<float>(y)});
    }
    const report::SvgField field = report::svg_field(m);
    const Window win = window_of(m, std::max(field.nx, 1), std::max(field.ny, 1));
    const Frame f = frame_of(field, win, 90, 70);
    const std::vector<WellMark> wm = well_marks(m, f);
    const std::vector<ObservationMark> om = observation_marks(m, f);
    const Labels labels = place_labels(f, wm, om);

    // This holds the marks without a label too, since labels and leaders must keep clear of those
    // as well.
    std::vector<SvgBox> marks;
    std::vector<Placed> placed;
    for (const WellMark& w : wm) marks.push_back(w.box);
    for (const ObservationMark& o : om) marks.push_back(o.box);
    // Labels are matched to marks by index below, so a difference in size has to stop the test
    // here.
    ASSERT_EQ(labels.wells.size(), wm.size());
    ASSERT_EQ(labels.observations.size(), om.size());
    for (std::size_t n = 0; n < wm.size(); ++n) {
      // A mark may go without a label; it is then only an obstacle for the others.
      if (labels.wells[n])
        placed.push_back({wm[n].box, {wm[n].x, wm[n].y}, false, *labels.wells[n]});
    }
    for (std::size_t n = 0; n < om.size(); ++n) {
      if (labels.observations[n]) {
        placed.push_back({om[n].box, {om[n].x, om[n].y}, om[n].beyond, *labels.observations[n]});
      }
    }
    for (std::size_t a = 0; a < placed.size(); ++a) {
      const Placed& p = placed[a];
      const Label& l = p.label;
      EXPECT_TRUE(l.box.within(f.plot())) << a;
      // Marks at the mark's own place (its own symbol among them) are its own.
      for (const SvgBox& other : marks) {
        if (holds(other, p.centre)) continue;
        EXPECT_FALSE(l.box.overlaps(other)) << "label " << a << " on a mark";
        if (!l.leader) {
          // A label without a leader touches its own mark, so in effect any other mark must be at
          // least 2 away.
          EXPECT_GE(gap(l.box, other), gap(l.box, p.own) + 2)
              << "label " << a << " nearer another mark";
        } else {
          EXPECT_FALSE(crosses(l.from, l.to, other)) << "leader " << a << " crosses a mark";
        }
      }
      if (!l.leader) {
        EXPECT_LT(gap(l.box, p.own), 0.01) << "label " << a << " off its mark without a leader";
      } else {
        ++leaders;
        // Clamping the leader's end into the box gives the box's nearest point, so the distance is
        // 0 when the end lies in or on the label.
        EXPECT_LT(std::hypot(l.to.x - std::clamp(l.to.x, l.box.x0, l.box.x1),
                             l.to.y - std::clamp(l.to.y, l.box.y0, l.box.y1)),
                  0.01)
            << "leader " << a << " ends at its label";
        // The start may also stand just off the mark; the point is passed as a box of no size to
        // measure that.
        EXPECT_TRUE(holds(p.own, l.from) ||
                    gap(p.own, {l.from.x, l.from.y, l.from.x, l.from.y}) < 2)
            << "leader " << a << " starts at its mark";
      }
      if (p.beyond) {
        ++beyond_placed;
        EXPECT_LE(gap(l.box, p.own), 23) << "edge marker " << a << "'s label stands at it";
      }
      for (std::size_t b = 0; b < placed.size(); ++b) {
        if (b == a) continue;
        // Overlap is mutual, so one order of each pair is enough. The leader check below is not,
        // and runs for both orders.
        if (b > a) {
          EXPECT_FALSE(l.box.overlaps(placed[b].label.box)) << a << " and " << b;
        }
        if (l.leader) {
          EXPECT_FALSE(crosses(l.from, l.to, placed[b].label.box))
              << "leader " << a << " crosses label " << b;
        }
      }
    }
    // The checks above see only labels that were placed, so without the totals a layout that
    // placed none would pass.
    placed_total += static_cast<int>(placed.size());
  }
  // The layouts exercise every kind of place.
  EXPECT_GT(placed_total, 1000);
  EXPECT_GT(leaders, 50);
  EXPECT_GT(beyond_placed, 50);
}

}  // namespace
