// One well at one node: the distance, the well function and the drawdown it
// adds. Every real is stored in single precision; each operation between two
// stores is done in double and rounded where the comments say.
#pragma once

#include <array>

namespace model {

// 300 by 300 drawdowns in feet, node column I (west to east) and node row J
// (south to north), both 1..300. A row of fixed J is contiguous.
struct DrawdownGrid {
  static constexpr int kSize = 300;
  std::array<float, kSize * kSize> cells{};
  // Element (I, J); an index outside 1..300 ends the run with report 161
  // before the element is touched.
  float& at(int I, int J);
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
