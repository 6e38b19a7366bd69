/*
 * Adds one well's drawdown at one node to what the grid already holds. DRAWDN gets u from
 * well_argument, turns it into W with E1 or EXPI, and scales W by the rate and T. Calls
 * accumulate, so the grid must hold its starting values before the first one.
 */
#include "model/arithmetic.h"
#include "model/model.h"
#include "textio/textio.h"

namespace model {

namespace {
using arith::kCutOff;
using arith::kTenth;
}  // namespace

// In US units, T = 10000, S = 0.0001, TDAYS = 1 and R = 100 give 1e-8 * 18702.5, so u is about
// 0.000187.
float well_argument(float T, float S, float TDAYS, float R, Units units) {
  const double r2 =
      (static_cast<double>(R) * static_cast<double>(R)) * arith::r2_factor(units == Units::si);
  const double tt = static_cast<double>(T) * static_cast<double>(TDAYS);
  return static_cast<float>((static_cast<double>(S) / tt) * r2);
}

void DRAWDN(float T, float S, float TDAYS, float QW, int I, int J, float R, int IDISP,
            DrawdownGrid& DRAW) {
  DRAWDN(T, S, TDAYS, QW, I, J, R, IDISP, DRAW, WellFunction::series);
}

void DRAWDN(float T, float S, float TDAYS, float QW, int I, int J, float R, int IDISP,
            DrawdownGrid& DRAW, WellFunction function, Units units) {
  textio::ActiveRoutine guard("DRAWDN", "drawdn.cpp", __LINE__);
  const float u = well_argument(T, S, TDAYS, R, units);

  // A NaN u is not above the cut-off and goes to the well function, which
  // reports it.
  float W = 0.0F;
  if (!(u > kCutOff)) {
    if (function == WellFunction::exact) {
      E1(u, W);
    } else {
      EXPI(u, W);
    }
  }

  float contribution = 0.0F;
  if (W != 0.0F) {
    const double F = arith::rate_part(QW, units == Units::si) * static_cast<double>(W);
    if (IDISP <= 1) {
      contribution = static_cast<float>(F / static_cast<double>(T));
    } else {
      // Dividing by T / 0.1 makes the contribution a tenth of the other branch's.
      contribution = static_cast<float>(F / (static_cast<double>(T) / static_cast<double>(kTenth)));
    }
  }

  // Indices are checked for the read and again for the write.
  const float before = DRAW.at(I, J);
  DRAW.at(I, J) =
      static_cast<float>(static_cast<double>(contribution) + static_cast<double>(before));
}

}  // namespace model
