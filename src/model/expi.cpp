#include <cmath>
#include <cstdint>

#include "model/arithmetic.h"
#include "model/model.h"
#include "textio/textio.h"

namespace model {

namespace {

using arith::kGamma;
using arith::kNegligible;
constexpr float kHigh = 34.0F;
constexpr float kLow = 0.0F;
constexpr int kMaxTerms = 10;

// u^n in double from the single-precision u, lowest bit of n first. The base
// is squared only while bits remain, so no square is formed that is not used.
double power_of(float u, int n) {
  double result = 1.0;
  double base = static_cast<double>(u);
  auto bits = static_cast<std::uint32_t>(n);
  for (;;) {
    if ((bits & 1U) != 0U) result *= base;
    bits >>= 1U;
    if (bits == 0U) break;
    base *= base;
  }
  return result;
}

}  // namespace

void EXPI(float U, float& W) {
  textio::ActiveRoutine guard("EXPI", "expi.cpp", __LINE__);
  float factorial = 1.0F;

  // The logarithm is checked before it is taken, as the math library would:
  // the run ends here and W is left untouched.
  if (U == 0.0F) textio::fail_math(textio::MathError::sing);
  if (!(U > 0.0F)) textio::fail_math(textio::MathError::domain);
  float partial =
      static_cast<float>(static_cast<double>(kGamma) - std::log(static_cast<double>(U)));

  for (int n = 1; n <= kMaxTerms; ++n) {
    factorial = static_cast<float>(static_cast<double>(n) * static_cast<double>(factorial));
    const float power = static_cast<float>(power_of(U, n));
    if (!(power > kNegligible)) break;  // also leaves on NaN
    const double sigma = (n % 2 == 1) ? 1.0 : -1.0;
    const float term =
        static_cast<float>(((sigma * static_cast<double>(power)) / static_cast<double>(n)) /
                           static_cast<double>(factorial));
    partial = static_cast<float>(static_cast<double>(term) + static_cast<double>(partial));
  }

  W = partial;
  if (W < kLow || std::isnan(W)) W = kLow;
  if (W > kHigh) W = kHigh;
}

}  // namespace model
