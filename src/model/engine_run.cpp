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

using arith::kMinutesPerDay;
using arith::kQFactor;
using arith::kTenth;

double u_factor(const Aquifer& a) {
  return static_cast<double>(a.S) / (static_cast<double>(a.T) * static_cast<double>(a.TDAYS));
}

float u_at(const Aquifer& a, float R) {
  return well_argument(a.T, a.S, a.TDAYS, R);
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

// The largest R >= 1 whose u lies below u0, or 0 when even R = 1 does not.
// Bisection is exact because u never falls as R grows (S / (T * TDAYS) > 0).
float reach(const Aquifer& a, float u0) {
  if (!(u_at(a, 1.0F) < u0)) return 0.0F;
  std::uint32_t lo = std::bit_cast<std::uint32_t>(1.0F);
  std::uint32_t hi = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity());
  while (hi - lo > 1) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    (u_at(a, std::bit_cast<float>(mid)) < u0 ? lo : hi) = mid;
  }
  return std::bit_cast<float>(lo);
}

// The largest s = dx2 + dy2 whose R lies within R0; R never falls as s grows.
double reach_squared(float R0) {
  const auto within = [R0](std::uint64_t bits) {
    float R = static_cast<float>(std::sqrt(std::bit_cast<double>(bits)));
    if (!(R >= 1.0F)) R = 1.0F;
    return R <= R0;
  };
  std::uint64_t lo = 0;
  std::uint64_t hi = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity());
  while (hi - lo > 1) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    (within(mid) ? lo : hi) = mid;
  }
  return std::bit_cast<double>(lo);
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
  rate.q = (static_cast<double>(QW) / static_cast<double>(kMinutesPerDay)) *
           static_cast<double>(kQFactor);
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
