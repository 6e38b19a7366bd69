// One well at one node: the distance, the well function and the drawdown it
// adds. Every real is stored in single precision; each operation between two
// stores is done in double and rounded where the comments say.
#pragma once

#include <array>

#include "textio/textio.h"

namespace model {

// 300 by 300 drawdowns in feet, node column I (west to east) and node row J
// (south to north), both 1..300. A row of fixed J is contiguous.
struct DrawdownGrid {
  static constexpr int kSize = 300;
  std::array<float, kSize * kSize> cells{};
  // Element (I, J); an index outside 1..300 ends the run with report 161
  // before the element is touched.
  float& at(int I, int J) {
    if (I < 1 || I > kSize || J < 1 || J > kSize) textio::fail_bounds();
    return cell(I, J);
  }
  // Element (I, J) without the check, for callers that have checked.
  float& cell(int I, int J) { return cells[static_cast<std::size_t>((J - 1) * kSize + (I - 1))]; }
};

// Distance in feet from node (I, J) to the well at (XW, YW) node units, never
// below 1.0 (a NaN distance also becomes 1.0).
void DIST(int DX, int I, int J, float XW, float YW, float& R);

// Adds one well's drawdown at distance R into DRAW(I, J) and touches no other
// cell; one tenth of it (by its own formula) when IDISP is 2 or more.
void DRAWDN(float T, float S, float TDAYS, float QW, int I, int J, float R, int IDISP,
            DrawdownGrid& DRAW);

// The well function's argument u for distance R, as DRAWDN forms it.
float well_argument(float T, float S, float TDAYS, float R);

// Truncated-series well function, clamped to [0, 34]. A zero u ends the run
// with the SING report, a negative or NaN u with the DOMAIN report.
void EXPI(float U, float& W);

// Number of series terms the last EXPI call added (0..10), for tests.
int expi_terms();

}  // namespace model

// ---- Fast superposition -------------------------------------------------
// Every well over the whole block at once, with the same float result in every
// cell as the plain loop of DIST then DRAWDN, node by node and well by well.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace model {

// The run settings that the superposition reads.
struct Aquifer {
  float T, S, TDAYS;
  std::int32_t DX, IDISP;
};

// True when superpose() gives exactly what the plain loop gives for this run:
// the block lies within the grid, and u at R = 1 is positive and not NaN, so no
// node can meet a math failure (u only grows with R).
bool superpose_applies(const Aquifer& aquifer, std::int32_t NX, std::int32_t NY);

// Adds wells 0..count-1 (table order) into every cell of the NX by NY block,
// each cell summed well after well in single precision. A cell that a well
// does not reach is left alone, which equals adding its +0.0 because no cell
// of the block may hold -0.0 (a cleared grid never does: a sum is -0.0 only
// when both terms are). Does nothing when superpose_applies() is false. Runs
// on DRAWDOWN_THREADS threads (default: one per processor, fewer for a small
// run); stops early once textio::interrupt_pending() is true.
//
// finished_row, when given, is called on the calling thread with rows NY,
// NY - 1, ..., 1 in turn, each as soon as every well has been added to it, while
// the other rows are still being summed; after an early stop the rows not yet
// finished are not passed. Should it throw, every helper thread has stopped
// before the exception leaves.
using RowSink = std::function<void(std::int32_t J)>;
void superpose(const Aquifer& aquifer, const float* WX, const float* WY, const float* WQ, int count,
               std::int32_t NX, std::int32_t NY, DrawdownGrid& DRAW,
               const RowSink& finished_row = nullptr);

// Starts in the background the helper threads that superpose() will want for
// a block of this size, so that they are running by the time it is called.
void prepare_superpose(std::int32_t NX, std::int32_t NY, std::int32_t count);

// Instruction-set paths this processor runs, widest first: "avx512", "avx2",
// "scalar".
std::vector<std::string_view> engine_paths();
// Makes later superpose() calls take the named path ("" = widest) and thread
// count (0 = default). False, and nothing changed, for a path not runnable here.
bool engine_use(std::string_view path, int threads = 0);

}  // namespace model
