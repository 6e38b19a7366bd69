// The model: the grid and the wells, one well at one node (DIST, DRAWDN,
// EXPI), and the superposition of every well over the grid. Every real is
// stored in single precision; each operation between two stores is done in
// double and rounded where the comments say.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "textio/textio.h"

namespace model {

// n floats that start as 0, in memory straight from the system, which gives
// it zeroed: only the pages written are ever touched, so a grid of a few
// nodes costs a page or two, not 350 kB. Copies copy the floats.
class ZeroFloats {
 public:
  explicit ZeroFloats(std::size_t n);
  ZeroFloats(const ZeroFloats& other);
  ZeroFloats& operator=(const ZeroFloats& other);
  ~ZeroFloats();
  std::size_t size() const { return n_; }
  float* data() { return data_; }
  const float* data() const { return data_; }
  void fill(float v) { std::fill_n(data_, n_, v); }
  float& operator[](std::size_t i) { return data_[i]; }
  float operator[](std::size_t i) const { return data_[i]; }

 private:
  std::size_t n_;
  bool mapped_ = false;  // from the system, else from the heap
  float* data_;
};

// 300 by 300 drawdowns in feet, node column I (west to east) and node row J
// (south to north), both 1..300. A row of fixed J is contiguous.
struct DrawdownGrid {
  static constexpr int kSize = 300;
  ZeroFloats cells{static_cast<std::size_t>(kSize) * kSize};
  // Element (I, J); an index outside 1..300 ends the run with report 161
  // before the element is touched.
  float& at(int I, int J) {
    check(I, J);
    return cell(I, J);
  }
  float at(int I, int J) const {
    check(I, J);
    return cell(I, J);
  }
  // Element (I, J) without the check, for callers that have checked.
  float& cell(int I, int J) { return cells[index(I, J)]; }
  float cell(int I, int J) const { return cells[index(I, J)]; }

 private:
  static void check(int I, int J) {
    if (I < 1 || I > kSize || J < 1 || J > kSize) textio::fail_bounds();
  }
  static std::size_t index(int I, int J) {
    return static_cast<std::size_t>((J - 1) * kSize + (I - 1));
  }
};

// The wells in input order, then an all-zero entry; entries 1..1000. An index
// outside them ends the run with report 161.
struct WellTable {
  static constexpr int kSize = 1000;
  std::array<float, kSize> WX{}, WY{}, WQ{};
  static std::size_t index(std::int32_t k) {
    if (k < 1 || k > kSize) textio::fail_bounds();
    return static_cast<std::size_t>(k - 1);
  }
};

// Distance in feet from node (I, J) to the well at (XW, YW) node units, never
// below 1.0 (a NaN distance also becomes 1.0).
void DIST(int DX, int I, int J, float XW, float YW, float& R);

enum class WellFunction : std::uint8_t;

// The run's units: US well hydraulics (T in gallons per day per foot, rates
// in gallons per day, lengths and drawdowns in feet) or SI (T in square
// metres per day, rates in cubic metres per day, lengths and drawdowns in
// metres). Time is in days in both.
enum class Units : std::uint8_t { us, si };

// Adds one well's drawdown at distance R into DRAW(I, J) and touches no other
// cell; one tenth of it (by its own formula) when IDISP is 2 or more. W comes
// from EXPI, or from E1 for the exact well function.
void DRAWDN(float T, float S, float TDAYS, float QW, int I, int J, float R, int IDISP,
            DrawdownGrid& DRAW);
void DRAWDN(float T, float S, float TDAYS, float QW, int I, int J, float R, int IDISP,
            DrawdownGrid& DRAW, WellFunction function, Units units = Units::us);

// The well function's argument u for distance R, as DRAWDN forms it.
float well_argument(float T, float S, float TDAYS, float R, Units units = Units::us);

// Truncated-series well function, clamped to [0, 34]. A zero u ends the run
// with the SING report, a negative or NaN u with the DOMAIN report.
void EXPI(float U, float& W);

// ---- Sources: what the superposition sums -----------------------------------

// The well function W(u): the truncated series of EXPI, or the exponential
// integral E1 itself, rounded to the nearest float.
enum class WellFunction : std::uint8_t { series, exact };

// Exponential integral E1(u) rounded to the nearest float, with the series'
// guards: a zero u ends the run with the SING report, a negative or NaN u
// with the DOMAIN report; W is at most 34.
void E1(float U, float& W);

// One term of the superposition: from `start` days on, the rate at (x, y)
// changes by `rate` gallons per day. A source starting at 0 adds at every
// time with the time itself as its elapsed time, as a well always has; a later
// one only where single(t - start) > 0.
struct Source {
  float x = 0.0F, y = 0.0F;  // node units
  float rate = 0.0F;         // the change of rate, gpd
  float start = 0.0F;        // days
  std::int32_t well = 0;     // the well it belongs to, 1.., for the hooks' K
};

// A well of the wells file: from each step's start on it pumps that step's
// rate (negative: recharge; 0: stopped) until its next step.
struct Step {
  float start = 0.0F;  // days, strictly increasing along a well
  float rate = 0.0F;   // gallons per day
};
struct ScheduledWell {
  std::string name;
  float x = 0.0F, y = 0.0F;               // node units
  float easting = 0.0F, northing = 0.0F;  // map coordinates, for the outputs
  std::vector<Step> steps;
};

// The sources of a run, in the order they are summed: wells 1..count of the
// table (start 0, their rate), then the scheduled wells, each with one source
// a step, whose rate is the step's change single(Q_k - Q_(k-1)), Q_0 = 0.
// Well numbers go on from count + 1.
std::vector<Source> sources_of(const WellTable& wells, std::int32_t count,
                               std::span<const ScheduledWell> scheduled);

// The elapsed time of a source at time t: t itself for a start of 0, else
// single(t - start); it adds only when that is greater than 0.
float elapsed_time(const Source& source, float t);
bool adds_at(const Source& source, float t);

// ---- Straight boundaries by image wells --------------------------------------

// A river or lake in full contact with the aquifer holds its head; a fault or
// valley wall passes no water.
enum class BoundaryKind : std::uint8_t { constant_head, no_flow };

// A straight line through two points in node units, never rounded.
struct Boundary {
  BoundaryKind kind = BoundaryKind::no_flow;
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

// One boundary, two at right angles (a corner) or two parallel (a strip), the
// side of each that holds the wells (+1 or -1, as side_of gives it), and for a
// strip the depths of images carried.
struct Boundaries {
  std::vector<Boundary> lines;
  std::vector<int> inside;
  bool parallel = false;
  std::int64_t depths = 0;
};

// The sign of (x2 - x1)(y - y1) - (y2 - y1)(x - x1) in double: 0 on the line.
int side_of(const Boundary& b, double x, double y);
// (X, Y) reflected across the line, in double.
void reflect(const Boundary& b, double& X, double& Y);
// Strictly beyond some boundary: outside the aquifer. On a line is inside.
bool outside(const Boundaries& b, double x, double y);

// The images of each well: one boundary A gives A(w); a corner A(w), B(w) and
// w across A then B; a strip, depth by depth, the image reflected n times
// alternately starting with A, then the one starting with B.
std::size_t images_per_well(const Boundaries& b);

// The sources with every well's images right after the well's own sources,
// each image with all of them: the well's single position reflected in turn
// in double and rounded once, each rate change times -1 for every
// constant-head line crossed. The sources of a well follow one another.
std::vector<Source> with_images(std::span<const Source> sources, const Boundaries& b);

struct Aquifer;

// The distance in feet beyond which a source of this elapsed time (TDAYS)
// adds exactly nothing with this well function: u there reaches the first u
// from which W is 0. 0 when no node can be reached, or u is no positive number.
float reach_of(const Aquifer& aquifer, WellFunction function);

// For a strip: the depth whose images are the last any of which can come
// within `reach` (node units) of the box [x0, x1] by [y0, y1]; 0 for other
// boundaries. Beyond `most`, an estimate of the depth needed, above `most`.
std::int64_t strip_depth(const Boundaries& b, std::span<const Source> sources, double reach,
                         double x0, double x1, double y0, double y1, std::int64_t most);

// ---- Every well over the grid ---------------------------------------------

// The run settings that the superposition reads.
struct Aquifer {
  float T, S, TDAYS;
  std::int32_t DX, IDISP;
  Units units = Units::us;
};

// What the caller hears while the grid is summed. well_started(K) comes before
// well K is added anywhere, so a failure while adding it keeps its
// place after whatever the caller wrote for it; finished_row(J) comes for
// J = NY, NY - 1, ..., 1, each as soon as every well is in row J. Both come on
// the calling thread. The engine may also call format_row(J) once for a row J
// before it passes it, on any thread and alongside other rows' calls, so that
// finished_row(J) finds the row's output made: format_row may read row J of
// DRAW only, and must not throw. Any of them may be empty.
struct SuperposeHooks {
  std::function<void(std::int32_t K)> well_started;
  std::function<void(std::int32_t J)> finished_row;
  std::function<void(std::int32_t J)> format_row;
  // The block's cells are set to 0 before any well is added; the engine's
  // threads share that with the rest of their preparation.
  bool clear = false;
};

// Sets every cell of the NX by NY block to 0, I outer and J inner: the index
// check stops a block larger than the grid at its first cell outside. A block
// without rows has nothing to clear, however many columns.
void clear_block(std::int32_t NX, std::int32_t NY, DrawdownGrid& DRAW);

// Adds the sources, in their order, into every node of the NX by NY block, I
// outer and J inner, each cell summed source after source in single
// precision: DIST then DRAWDN with the source's elapsed time at TDAYS and its
// rate, node by node; a source that has not started by TDAYS adds nothing.
// well_started(K) comes before the first source of well K. Where the fast
// engine gives the same bits (model/engine.h) it does the work, unless
// DRAWDOWN_ENGINE=plain; otherwise the plain loop does, and meets every
// failure in its place. An interrupt ends the run between rows of the plain
// loop; the engine stops early and passes no further rows.
void superpose(const Aquifer& aquifer, std::span<const Source> sources, WellFunction function,
               std::int32_t NX, std::int32_t NY, DrawdownGrid& DRAW,
               const SuperposeHooks& hooks = {});

// The same for wells 1..count of the table with the series: each a source.
void superpose(const Aquifer& aquifer, const WellTable& wells, std::int32_t count, std::int32_t NX,
               std::int32_t NY, DrawdownGrid& DRAW, const SuperposeHooks& hooks = {});

// Whether superpose() hands this block to the engine, the only path that may
// call format_row.
bool superpose_on_engine(const Aquifer& aquifer, std::span<const Source> sources, std::int32_t NX,
                         std::int32_t NY);

// Whether the process could take `bytes` more memory and still have what the
// rest of a run may want, under its address-space limit: for memory that only
// speeds the run up.
bool memory_to_spare(std::size_t bytes);

// Starts in the background whatever superpose() will want for a block of this
// size, so that it is ready by the time superpose() is called.
void prepare_superpose(std::int32_t NX, std::int32_t NY, std::int32_t count);

// Lets go of what prepare_superpose() started, once the run computes nothing
// more (no grid, no observation points), so that the process ends sooner. A
// later call of either starts it anew.
void release_superpose();

}  // namespace model
