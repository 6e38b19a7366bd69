// The constants of a run and of a well: the exact reach of every well, found
// by bisection over the floats, and the rate that turns W into a contribution.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/arithmetic.h"
#include "model/e1.h"
#include "model/engine_kernels.h"
#include "model/model.h"

namespace model::engine {
namespace {

using arith::kTenth;

double u_factor(const Aquifer& a) {
  return static_cast<double>(a.S) / (static_cast<double>(a.T) * static_cast<double>(a.TDAYS));
}

float u_at(const Aquifer& a, float R) {
  return well_argument(a.T, a.S, a.TDAYS, R, a.units);
}

// The first float u from which E1 rounds to 0: W falls as u grows.
float exact_u0() {
  static const float u0 = [] {
    std::uint32_t lo = std::bit_cast<std::uint32_t>(1.0F);
    std::uint32_t hi = std::bit_cast<std::uint32_t>(arith::kCutOff);
    while (hi - lo > 1) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      (exact_w(std::bit_cast<float>(mid)) == 0.0F ? hi : lo) = mid;
    }
    return std::bit_cast<float>(hi);
  }();
  return u0;
}

// The last of the bits lo..hi at which within() holds, for a within() that
// holds at lo, not at hi, and never again once it has stopped. A guess a
// few steps off narrows the bisection to a handful of steps: a run with many
// elapsed times (a schedule's at the points' many times) makes many of these.
template <class Bits, class Within>
Bits last_within(Bits lo, Bits hi, Bits guess, const Within& within) {
  constexpr Bits kNear = 8;
  if (guess > lo + kNear && guess < hi - kNear) {
    if (within(guess - kNear)) lo = guess - kNear;
    if (!within(guess + kNear)) hi = guess + kNear;
  }
  while (hi - lo > 1) {
    const Bits mid = lo + (hi - lo) / 2;
    (within(mid) ? lo : hi) = mid;
  }
  return lo;
}

// The largest R >= 1 whose u lies below u0, or 0 when even R = 1 does not:
// u never falls as R grows (S / (T * TDAYS) > 0). Near sqrt(u0 / (c * r2)),
// where u reaches u0.
float reach(const Aquifer& a, float u0) {
  if (!(u_at(a, 1.0F) < u0)) return 0.0F;
  const auto within = [&](std::uint32_t bits) { return u_at(a, std::bit_cast<float>(bits)) < u0; };
  const auto guess = static_cast<float>(
      std::sqrt(static_cast<double>(u0) / (u_factor(a) * arith::r2_factor(a.units == Units::si))));
  const std::uint32_t lo = std::bit_cast<std::uint32_t>(1.0F);
  const std::uint32_t hi = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
  const std::uint32_t near =
      std::isfinite(guess) && guess >= 1.0F ? std::bit_cast<std::uint32_t>(guess) : lo;
  return std::bit_cast<float>(last_within(lo, hi, near, within));
}

// The largest s = dx2 + dy2 whose R lies within R0; R never falls as s grows.
// Near the square of R0's upper rounding boundary.
double reach_squared(float R0) {
  const auto within = [R0](std::uint64_t bits) {
    float R = static_cast<float>(std::sqrt(std::bit_cast<double>(bits)));
    if (!(R >= 1.0F)) R = 1.0F;
    return R <= R0;
  };
  const double edge = (static_cast<double>(R0) + static_cast<double>(std::nextafter(
                                                     R0, std::numeric_limits<float>::infinity()))) /
                      2.0;
  const std::uint64_t lo = 0;
  const std::uint64_t hi = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity());
  const double guess = edge * edge;
  const std::uint64_t near = std::isfinite(guess) ? std::bit_cast<std::uint64_t>(guess) : lo;
  return std::bit_cast<double>(last_within(lo, hi, near, within));
}

}  // namespace

float exact_w(float u) {
  return e1_nearest(u);
}

Constants make_constants(const Aquifer& aquifer) {
  return make_constants(aquifer, WellFunction::series);
}

Constants make_constants(const Aquifer& aquifer, WellFunction function) {
  Constants run;
  run.exact = function == WellFunction::exact;
  run.c = u_factor(aquifer);
  run.si = aquifer.units == Units::si;
  run.r2 = arith::r2_factor(run.si);
  run.log_c = std::log(run.c);
  run.inv_c = 1.0 / run.c;
  run.Tdiv = aquifer.IDISP <= 1 ? static_cast<double>(aquifer.T)
                                : static_cast<double>(aquifer.T) / static_cast<double>(kTenth);
  run.R0 = reach(aquifer, run.exact ? exact_u0() : std::bit_cast<float>(kU0Bits));
  if (run.R0 == 0.0F) return run;
  run.S0 = reach_squared(run.R0);
  return run;
}

// Every nonzero W is at least 2^-82 (the series' smallest term exceeds 2^-59,
// and every sum of its floats is a multiple of 2^-82), so with g within
// [2^-30, 2^100] every W * g is 0 or normal in single and not near overflow,
// where the midpoint test of the kernels holds.
Rate make_rate(const Constants& run, float QW) {
  Rate rate;
  rate.q = arith::rate_part(QW, run.si);
  const double g = rate.q / run.Tdiv;
  const double size = std::fabs(g);
  if (!run.exact && size >= 0x1p-30 && size <= 0x1p100) rate.g = g;
  return rate;
}

Constants nothing_reached(const Constants& like) {
  Constants run = like;
  run.R0 = 0.0F;
  run.S0 = -1.0;  // below every squared distance
  return run;
}

}  // namespace model::engine
