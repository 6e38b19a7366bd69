// The row kernels as a template over a lane type: DIST, DRAWDN and EXPI for
// a row of nodes at once, one lane per node. Included only by the
// instruction-set files, each of which instantiates it with its own lane type
// and its own compiler flags. So that no code built here for one processor can
// stand in for another file's copy, everything below has internal linkage and
// no standard-library template or inline function is used: the build checks
// the objects for weak symbols.
//
// Why each shortcut is exact (p = 24 bits, double = 53 bits):
// - A float sum, difference or product formed in double and rounded once to
//   single is the correctly rounded float result (53 >= 2p + 2), so those
//   steps are plain float operations.
// - Term n of the series is single((sigma * power / n) / n!). The power is a
//   float P * 2^a; with D = n * n! (at most 36,288,000 < 2^25.12) the quotient
//   P / D is never a float rounding midpoint and lies at least 2^-51.12 (in
//   relative terms) away from any midpoint, while the two double roundings
//   stay within 2^-52 of it. So the term is the correctly rounded P / D: one
//   float division, since every sigma * n * n! is exact in single.
// - The lanes' logarithm is off by at most kLaneLogError = 2^-35 (its series
//   is cut short: a longer one costs more than the few lanes it saves); the
//   math library's is off by at most an ulp (2^-46 here), and -0.577216 -
//   ln u adds a rounding to each (2^-47). So when single(-0.577216 - ln u)
//   does not change across kLogBracket = 2^-34 either side, it is the plain
//   routine's value; otherwise the lane takes the math library's log. About one
//   lane in several thousand falls back (a float's unit in the last place
//   is 2^-23 to 2^-19 there).
#pragma once

#include <math.h>

#include <cstdint>

#include "model/arithmetic.h"
#include "model/engine_kernels.h"

namespace model::engine {
namespace {

// The largest error of the lanes' log, and the half-width of the bracket
// around -0.577216 - ln u in which it is trusted to hold the math library's
// result (with its own error) as well.
constexpr double kLaneLogError = 0x1p-35;
constexpr double kLogBracket = 0x1p-34;
// The low 29 bits of a double, which its rounding to single drops, lie within
// kMidpointMargin units of the midpoint pattern 2^28 exactly when
// (bits + 2^28 + kMidpointMargin) mod 2^29 <= 2 * kMidpointMargin.
constexpr std::uint64_t kMidpointMargin = 8;
constexpr float kSmallestNormal = 0x1p-126F;
// The float just below sqrt(1/2), where the float split of the log turns.
constexpr std::int32_t kSqrtHalfBits = 0x3F3504F3;
// The double split x = 2^k * m, m in [sqrt(1/2), sqrt(2)): sqrt(1/2) in bits,
// the shift that moves it to an exponent boundary, the mantissa field, and
// 2^52 in bits, which turns an exponent field into a double by subtraction.
constexpr std::int64_t kSqrtHalfBits64 = 0x3fe6a09e667f3bcd;
constexpr std::int64_t kSplitShift = 0x3ff0000000000000 - kSqrtHalfBits64;
constexpr std::int64_t kMantissaField64 = 0x000fffffffffffff;
constexpr std::int64_t kTwo52Bits = 0x4330000000000000;
constexpr double kTwo52AndBias = 0x1p52 + 1023.0;
constexpr std::uint64_t kDroppedBits = (std::uint64_t{1} << 29) - 1;
constexpr std::uint64_t kMidpointShift = (std::uint64_t{1} << 28) + kMidpointMargin;
// The live bits of a vector whose lanes all count.
constexpr unsigned kAllLanes = ~0U;

constexpr double kGamma = static_cast<double>(arith::kGamma);
constexpr float kNegligible = arith::kNegligible;
// Powers below this are of no use (the series has stopped) but could turn
// subnormal when rounded to single; they are raised to it first.
constexpr double kPowerFloor = 1.0E-30;
// 1 / (sigma * n * n!), rounded to double. Term n is single(P / (sigma n n!))
// for the float power P; P times this factor, in double, lies within 2^-52 of
// that quotient (relative), which in turn lies at least 2^-51.12 from every
// rounding midpoint of single, so both round alike (the slow suite checks
// every float P). Term 2 is exact as P * -0.25 in single.
constexpr double kTermFactor[11] = {
    0.0,           1.0,           -0.25,           1.0 / 18.0,      -1.0 / 96.0,      1.0 / 600.0,
    -1.0 / 4320.0, 1.0 / 35280.0, -1.0 / 322560.0, 1.0 / 3265920.0, -1.0 / 36288000.0};
// sigma * n * n!, each exact in single: term n is the float P / this, one
// division in place of a widening, a product and a narrowing, for the lane
// types whose widenings cost more than the divider's time.
constexpr float kTermDivisor[11] = {0.0F,     1.0F,     -4.0F,      18.0F,      -96.0F,      600.0F,
                                    -4320.0F, 35280.0F, -322560.0F, 3265920.0F, -36288000.0F};
template <class V>
constexpr bool kTermsByDivision = requires {
  requires V::kTermsByDivision;
};
// The terms that can move the sum: for every float u up to kTermsUpTo[n],
// EXPI's partial sum no longer changes after term n (none for u up to
// kTermsUpTo[0]; every term matters just below u0). Found by going through
// every float u below u0, which the slow suite does again.
struct TermBounds {
  std::uint32_t bits[11];
};
constexpr TermBounds kTermsUpTo = {{0x34ffffff, 0x3a800000, 0x3c5352c6, 0x3d6e3c1e, 0x3e042018,
                                    0x3e812414, 0x3ec03996, 0x3f0d9fe5, 0x3f36f7ea, 0x3f6c4fe8,
                                    0x40756628}};

// ln x for a positive float x: x = 2^k * m, m in [sqrt(1/2), sqrt(2)),
// ln m = 2 atanh(s) with s = (m - 1) / (m + 1) and |s| <= 0.1716; m - 1 and
// 2 + (m - 1) are exact. 2 atanh(s) is 2 s + s^3 q(s^2), q the cubic nearest
// (2 atanh(s) - 2 s) / s^3 in the largest error of the whole over |s| <= 0.1716,
// which leaves 2^-39.8 out; its roundings are far below that.
// The largest error, at the smallest floats, comes from k ln 2. The split is
// taken from the float's own bits, or from the double's when a lane is
// subnormal as a float. Long: eight terms of the series, which leave 2^-45.9.
template <class V, bool kLong = false>
typename V::D ln_of_parts(typename V::D k, typename V::D f) {
  using D = typename V::D;
  const D s = V::div(f, V::add(V::dset(2.0), f));
  const D z = V::mul(s, s);
  const D z2 = V::mul(z, z);
  const D k_ln2 = V::mul(k, V::dset(0x1.62e42fefa39efp-1));
  if constexpr (!kLong) {
    // By halves, for a shorter chain of latency than one step per term.
    const D q = V::add(
        V::add(V::dset(0x1.555554cd7e9d9p-1), V::mul(V::dset(0x1.999abcc40c10bp-2), z)),
        V::mul(z2,
               V::add(V::dset(0x1.242b1a04ebb88p-2), V::mul(V::dset(0x1.e4bc9c5ef2316p-3), z))));
    return V::add(k_ln2, V::mul(s, V::add(V::dset(2.0), V::mul(z, q))));
  } else {
    const D lo = V::add(V::dset(2.0 / 3.0), V::mul(V::dset(2.0 / 5.0), z));
    const D mid = V::add(V::dset(2.0 / 7.0), V::mul(V::dset(2.0 / 9.0), z));
    const D top = V::add(V::dset(2.0 / 13.0), V::mul(V::dset(2.0 / 15.0), z));
    const D hi = V::add(V::add(mid, V::mul(V::dset(2.0 / 11.0), z2)), V::mul(V::mul(z2, z), top));
    const D p = V::add(lo, V::mul(z2, hi));
    // k ln 2 + 2 s is ready long before p.
    const D lead = V::add(k_ln2, V::add(s, s));
    return V::add(lead, V::mul(V::mul(s, z), p));
  }
}

template <class V>
constexpr bool kFusedLog = requires(typename V::D x) {
  V::madd(x, x, x);
  V::nmadd(x, x, x);
};

// ln u = lead + s3 q for a lane type with fused steps, from the double split
// as in ln_of_parts: lead = k ln 2 + 2 s, s3 = s^3 and q the same cubic in
// s^2, each fused step rounded once. Only the division, s^2, s^4 and the
// cubic wait on one another, so the chain from u to ln u is short; the
// caller takes the last step (lead + s3 q) into what it forms next.
template <class V>
void log_parts(typename V::D wide, typename V::D& lead, typename V::D& s3, typename V::D& q) {
  using D = typename V::D;
  D k, m;
  V::split(wide, k, m);
  // m + 1 is 2 + (m - 1) rounded alike, the same real number, without
  // waiting for m - 1.
  const D s = V::div(V::sub(m, V::dset(1.0)), V::add(m, V::dset(1.0)));
  const D z = V::mul(s, s);
  const D z2 = V::mul(z, z);
  s3 = V::mul(s, z);
  lead = V::madd(k, V::dset(0x1.62e42fefa39efp-1), V::add(s, s));
  q = V::madd(z2, V::madd(V::dset(0x1.e4bc9c5ef2316p-3), z, V::dset(0x1.242b1a04ebb88p-2)),
              V::madd(V::dset(0x1.999abcc40c10bp-2), z, V::dset(0x1.555554cd7e9d9p-1)));
}

// ln u from u and its lanes widened to double.
template <class V>
typename V::D lane_log(typename V::F u, typename V::D wide) {
  using D = typename V::D;
  D k, f;
  if constexpr (kFusedLog<V>) {
    D lead, s3, q;
    log_parts<V>(wide, lead, s3, q);
    return V::madd(s3, q, lead);
  } else if constexpr (requires { V::log_wide(wide); }) {
    // Every positive float, subnormal ones too.
    return V::log_wide(wide);
  } else if (V::kSplitWide || V::any(V::flt(u, V::fset(kSmallestNormal)))) {
    // Every float is a normal double; a lane type whose widening shuffles
    // splits the double it already has.
    V::split(wide, k, f);
    f = V::sub(f, V::dset(1.0));
    return ln_of_parts<V>(k, f);
  } else {
    V::split_float(u, k, f);
    return ln_of_parts<V>(k, f);
  }
}

template <class V>
typename V::D lane_log(typename V::F u) {
  return lane_log<V>(u, V::to_d(u));
}

// The lanes of p widened to double, straight from memory where the lane type
// can (p need not be aligned).
template <class V>
typename V::D widened(const float* p) {
  if constexpr (requires { V::widen_load(p); }) {
    return V::widen_load(p);
  } else {
    return V::to_d(V::floadu(p));
  }
}

// x + y in the lanes of m, y in the others: for a y that is never -0.0,
// the same as (x where m, else +0.0) + y.
template <class V>
typename V::F add_where(typename V::M m, typename V::F x, typename V::F y) {
  if constexpr (requires { V::fadd_masked(m, x, y); }) {
    return V::fadd_masked(m, x, y);
  } else {
    return V::fadd(V::fand(m, x), y);
  }
}

// Adds the series' terms to partial, with EXPI's sums: EXPI stops a lane at
// its first power not above the threshold, and the terms a lane takes after
// that leave its sum as it was (below). The powers of a u below 1 fall with
// n (each step multiplies by u, far from 1 next to the few roundings), so a
// lane that has stopped stays stopped.
//
// The vector takes only the terms that can move the sum of its largest u
// (kTermsUpTo); the later terms of a smaller u move its sum no more.
template <class V>
typename V::F add_terms(typename V::F partial, typename V::F u, typename V::D wide) {
  using D = typename V::D;
  using F = typename V::F;
  // Whether some u lies above bound n; false from some n on, so the count is
  // sought from the middle of the usual range out.
  const auto above = [&](int n) {
    return V::any(V::fgt(u, V::fset(__builtin_bit_cast(float, kTermsUpTo.bits[n]))));
  };
  int terms = 0;
  if (above(2)) {
    terms = 3;
    while (terms < 10 && above(terms)) ++terms;
  } else {
    terms = above(1) ? 2 : above(0) ? 1 : 0;
  }
  const F negligible = V::fset(kNegligible);
  // Adds a term to every lane, also to those whose series has stopped. A
  // lane stops at its first power P <= 1e-10, so u <= 1e-10^(1/n) <= 0.1 for
  // n <= 10 and its partial sum is above 1.7 (-0.577216 - ln 0.1 + 0.1 -
  // 0.0025), where half a unit in the last place of single is 2^-24; every
  // term from there on, floored base or not, is at most P / (n * n!) <=
  // 1e-10 in size, which rounds away and leaves the sum as it was.
  const auto add = [&](F term) { partial = V::fadd(term, partial); };
  const auto add_power = [&](F P, int n) {
    if constexpr (kTermsByDivision<V>) {
      add(V::fdiv(P, V::fset(kTermDivisor[n])));
    } else {
      add(V::to_f(V::mul(V::to_d(P), V::dset(kTermFactor[n]))));
    }
  };
  const D floor = V::dset(kPowerFloor);
  const auto add_rounded = [&](D power, int n) { add_power(V::to_f(V::dmax(power, floor)), n); };
  if (terms < 1) return partial;
  // Term 1 is u itself.
  add(u);
  if (terms < 2) return partial;
  // A lane at or below the threshold has stopped; raising its base to the
  // threshold keeps that and keeps its powers normal.
  const F base = V::fmax(u, negligible);
  // u^n by binary powering in double, as EXPI forms it; u^2 is exact there,
  // so its single is the float square.
  const F square = V::fmul(base, base);
  add(V::fmul(square, V::fset(-0.25F)));
  if (terms < 3) return partial;
  const D b1 = V::dmax(wide, V::dset(static_cast<double>(kNegligible)));
  const D b2 = V::mul(b1, b1);
  const D p3 = V::mul(b1, b2);
  // The cube of a base at or above the threshold needs no floor.
  static_assert(static_cast<double>(kNegligible) *
                    (static_cast<double>(kNegligible) * static_cast<double>(kNegligible)) >=
                kPowerFloor);
  const F P3 = V::to_f(p3);
  if constexpr (requires { V::fdiv(P3, P3); }) {
    // The correctly rounded P / 18 itself, where the divider has no other work.
    add(V::fdiv(P3, V::fset(18.0F)));
  } else {
    add_power(P3, 3);
  }
  if (terms < 4) return partial;
  const D b4 = V::mul(b2, b2);
  add_rounded(b4, 4);
  if (terms < 5) return partial;
  add_rounded(V::mul(b1, b4), 5);
  if (terms < 6) return partial;
  add_rounded(V::mul(b2, b4), 6);
  if (terms < 7) return partial;
  add_rounded(V::mul(p3, b4), 7);
  if (terms < 8) return partial;
  const D b8 = V::mul(b4, b4);
  add_rounded(b8, 8);
  if (terms < 9) return partial;
  add_rounded(V::mul(b1, b8), 9);
  if (terms < 10) return partial;
  add_rounded(V::mul(b2, b8), 10);
  return partial;
}

// single(-0.577216 - ln u) for one vector of u from L, ln u within
// kLaneLogError (or the error that `bracket` is made for, as kLogBracket is
// for that one). Returns the lanes (as bits) too close to a rounding boundary
// of single, for which the math library must decide (settle_log).
template <class V>
unsigned partial_from_log_unsettled(typename V::D L, float* partial, double bracket = kLogBracket) {
  using F = typename V::F;
  // The bracket's ends straight from the log (the constants are exact):
  // one rounding each, far below the bracket's margin over the errors.
  const F lo = V::to_f(V::sub(V::dset(kGamma - bracket), L));
  const F hi = V::to_f(V::sub(V::dset(kGamma + bracket), L));
  V::fstore(partial, lo);
  return ~V::bits(V::feq(lo, hi)) & (kAllLanes >> (32 - V::N));
}

// Kept apart from the vector loops: a call there would have them reload
// every constant after it.
[[gnu::noinline, gnu::cold]] void settle_log(const float* u, float* partial, unsigned lanes) {
  for (int i = 0; lanes != 0U; ++i, lanes >>= 1U) {
    if ((lanes & 1U) != 0U) {
      partial[i] = static_cast<float>(kGamma - ::log(static_cast<double>(u[i])));
    }
  }
}

template <class V>
void partial_from_log(typename V::D L, const float* u, float* partial,
                      double bracket = kLogBracket) {
  const unsigned unsettled = partial_from_log_unsettled<V>(L, partial, bracket);
  if (unsettled != 0U) settle_log(u, partial, unsettled);
}

// The bracket's ends of single(-0.577216 - ln u) for one vector of u, and
// the lanes (as bits) where they differ, which the math library must decide.
// With fused steps each end is one step from lead: the constant less lead,
// less s3 q, rounded once; one rounding more or less moves them far less
// than the bracket's margin over the log's error.
template <class V>
unsigned bracket_unsettled(typename V::F u, typename V::D wide, typename V::F& lo) {
  using F = typename V::F;
  F hi;
  if constexpr (kFusedLog<V>) {
    typename V::D lead, s3, q;
    log_parts<V>(wide, lead, s3, q);
    lo = V::to_f(V::nmadd(s3, q, V::sub(V::dset(kGamma - kLogBracket), lead)));
    hi = V::to_f(V::nmadd(s3, q, V::sub(V::dset(kGamma + kLogBracket), lead)));
  } else {
    const typename V::D L = lane_log<V>(u, wide);
    lo = V::to_f(V::sub(V::dset(kGamma - kLogBracket), L));
    hi = V::to_f(V::sub(V::dset(kGamma + kLogBracket), L));
  }
  return ~V::bits(V::feq(lo, hi)) & (kAllLanes >> (32 - V::N));
}

// The same for one vector of u, the lanes the math library must decide
// returned; none on a path whose log is the math library's.
template <class V>
unsigned lanes_log_unsettled(typename V::F u, typename V::D wide, float* partial) {
  if constexpr (V::kLibmLog) {
    V::fstore(partial, V::to_f(V::sub(V::dset(kGamma), V::libm_log(wide))));
    return 0U;
  } else {
    typename V::F lo;
    const unsigned unsettled = bracket_unsettled<V>(u, wide, lo);
    V::fstore(partial, lo);
    return unsettled;
  }
}

// single(-0.577216 - ln u) for the vector of u at `at`, in a register, so
// that the terms need not wait for a store and a load; memory at `partial`
// is taken only for the lanes the math library must decide.
template <class V>
typename V::F lanes_partial(const float* at, typename V::F u, typename V::D wide, float* partial) {
  if constexpr (V::kLibmLog) {
    return V::to_f(V::sub(V::dset(kGamma), V::libm_log(wide)));
  } else {
    typename V::F lo;
    const unsigned unsettled = bracket_unsettled<V>(u, wide, lo);
    if (unsettled == 0U) return lo;
    V::fstore(partial, lo);
    settle_log(at, partial, unsettled);
    return V::fload(partial);
  }
}

template <class V>
unsigned lanes_log_unsettled(const float* u, float* partial) {
  return lanes_log_unsettled<V>(V::fload(u), widened<V>(u), partial);
}

// single(-0.577216 - ln u), the series' starting value, for one vector of u.
template <class V>
void lanes_log(const float* u, float* partial) {
  const unsigned unsettled = lanes_log_unsettled<V>(u, partial);
  if (unsettled != 0U) settle_log(u, partial, unsettled);
}

// u of DIST and DRAWDN for one vector of lanes, and which lanes lie within R0
// (as bits). A lane beyond R0 gets the threshold as its u: a harmless argument
// that adds no term.
template <class V>
typename V::D squared_distance(const float* xn, float xw, double dy2) {
  if constexpr (requires { V::widened_square_of_difference(xn, xw); }) {
    return V::add(V::widened_square_of_difference(xn, xw), V::dset(dy2));
  } else {
    const auto dx = V::fsub(V::fload(xn), V::fset(xw));
    return V::add(V::to_d(V::fmul(dx, dx)), V::dset(dy2));
  }
}

template <class V>
unsigned lanes_u(const Constants& run, const float* xn, float xw, double dy2, float* u) {
  using D = typename V::D;
  using F = typename V::F;
  const D s = squared_distance<V>(xn, xw, dy2);
  if (!V::any_not_above(s, V::dset(run.S0))) return 0;
  // max returns its second operand for a NaN: a NaN distance counts as 1.
  const F R = V::fmax(V::to_f(V::sqrt(s)), V::fset(1.0F));
  const auto live = V::fle(R, V::fset(run.R0));
  const D r = V::to_d(R);
  const F ur = V::to_f(V::mul(V::dset(run.c), V::mul(V::mul(r, r), V::dset(run.r2))));
  V::fstore(u, V::fblend(live, ur, V::fset(kNegligible)));
  return V::bits(live);
}

// The same for a vector whose lanes all lie within R0. Far: dy2 >= 1 and xw
// is a number, so no root lies below 1 or is NaN.
template <class V, bool kFar = false>
void lanes_u_within(const Constants& run, const float* xn, float xw, double dy2, float* u) {
  using D = typename V::D;
  const D s = squared_distance<V>(xn, xw, dy2);
  // R as a double: the max of the root and 1, rounded to single, is the
  // float R (a NaN root gives 1 either way).
  D r;
  if constexpr (requires { V::round_single(s); }) {
    r = V::round_single(kFar ? V::sqrt(s) : V::dmax(V::sqrt(s), V::dset(1.0)));
  } else {
    r = V::to_d(V::fmax(V::to_f(V::sqrt(s)), V::fset(1.0F)));
  }
  const D y = V::mul(V::dset(run.c), V::mul(V::mul(r, r), V::dset(run.r2)));
  if constexpr (requires { V::store_single(u, y); }) {
    V::store_single(u, y);
  } else {
    V::fstore(u, V::to_f(y));
  }
}

// W for one vector of lanes whose log part is known; 0 for the lanes not live.
template <class V>
typename V::F lanes_w(typename V::F u, typename V::D wide, typename V::F partial, unsigned live) {
  using F = typename V::F;
  F w = add_terms<V>(partial, u, wide);
  w = V::fmin(V::fmax(w, V::fset(0.0F)), V::fset(34.0F));
  return live == kAllLanes ? w : V::fand(V::mask(live), w);
}

template <class V>
typename V::F lanes_w(const float* u, const float* partial, unsigned live) {
  return lanes_w<V>(V::fload(u), widened<V>(u), V::fload(partial), live);
}

// Lanes go through a row in chunks, one phase at a time, so that the long
// dependency chains of a lane (a square root, a division, a polynomial, the
// terms) overlap with those of the chunk's other lanes.
constexpr int kChunk = 256;

struct Chunk {
  alignas(64) float u[kChunk];
  alignas(64) float partial[kChunk];
  unsigned live[kChunk];       // by the vector's first lane
  unsigned unsettled[kChunk];  // the same: lanes whose log part the math library decides
};

// Phase one over lanes [0, n) of a chunk: u. Within: every lane lies within
// R0, and the live lanes are not recorded.
template <class V, bool kWithin>
void chunk_u(const Constants& run, const float* xn, float xw, double dy2, int n, Chunk& ch) {
  if constexpr (kWithin) {
    if (dy2 >= 1.0 && xw == xw) {
      for (int i = 0; i < n; i += V::N) lanes_u_within<V, true>(run, xn + i, xw, dy2, ch.u + i);
    } else {
      for (int i = 0; i < n; i += V::N) lanes_u_within<V>(run, xn + i, xw, dy2, ch.u + i);
    }
  } else {
    for (int i = 0; i < n; i += V::N) ch.live[i] = lanes_u<V>(run, xn + i, xw, dy2, ch.u + i);
  }
}

// Phases one and two: u, then the log part.
template <class V>
void chunk_u_log(const Constants& run, const float* xn, float xw, double dy2, int n, Chunk& ch) {
  chunk_u<V, false>(run, xn, xw, dy2, n, ch);
  unsigned any_unsettled = 0U;
  for (int i = 0; i < n; i += V::N) {
    const unsigned unsettled =
        ch.live[i] != 0 ? lanes_log_unsettled<V>(ch.u + i, ch.partial + i) : 0U;
    ch.unsettled[i] = unsettled;
    any_unsettled |= unsettled;
  }
  if (any_unsettled == 0U) return;
  for (int i = 0; i < n; i += V::N) {
    if (ch.unsettled[i] != 0U) settle_log(ch.u + i, ch.partial + i, ch.unsettled[i]);
  }
}

// cell + single((q * W) / Tdiv) in single, the cell left alone where W is 0
// (q may be NaN), which is the same since no cell holds -0.0. W * g is that
// quotient before its rounding to single up to 4 units of its last place, so
// when no lane lies within 8 units of a rounding midpoint of single, the two
// round alike and the division is saved.
template <class V>
typename V::F add_contribution(const float* w, Rate rate, double Tdiv, typename V::F cell) {
  const auto W = widened<V>(w);
  if (rate.g != 0.0) {
    // g is finite, so where W is 0 this adds +-0.0, which leaves the cell.
    const auto y = V::mul(W, V::dset(rate.g));
    if (V::clear_of_midpoints(y)) return V::fadd(V::to_f(y), cell);
  }
  const auto F = V::mul(W, V::dset(rate.q));
  return add_where<V>(V::fne(V::floadu(w), V::fset(0.0F)), V::to_f(V::div(F, V::dset(Tdiv))), cell);
}

// Whether the lane type adds doubles rounded to single into memory itself.
// Those types test the rate once a row and add by add_contribution_to(); the
// others keep add_contribution(), which measured as fast for them.
template <class V>
constexpr bool kAddsToMemory = requires(float* p, typename V::D y) {
  V::add_single_to(p, y);
};

// The same into the cells at `cell` (any alignment), the shortcut taken
// only where the rate has it (kShortcut: g is not 0).
template <class V, bool kShortcut>
void add_contribution_to(const float* w, const Rate& rate, double Tdiv, float* cell) {
  if constexpr (kShortcut) {
    const auto y = V::mul(widened<V>(w), V::dset(rate.g));
    if (V::clear_of_midpoints(y)) {
      V::add_single_to(cell, y);
      return;
    }
  }
  V::fstoreu(cell, add_contribution<V>(w, Rate{rate.q, 0.0}, Tdiv, V::floadu(cell)));
}

// Phase three over lanes [0, m) of a chunk: the contributions of W, which
// phase two left in ch.partial, into the cells.
template <class V, bool kWithin, bool kShortcut>
void chunk_add(const Chunk& ch, int m, const Rate& rate, double Tdiv, float* cells) {
  for (int i = 0; i < m; i += V::N) {
    if (!kWithin && ch.live[i] == 0) continue;
    add_contribution_to<V, kShortcut>(ch.partial + i, rate, Tdiv, cells + i);
  }
}

template <class V>
[[gnu::flatten]] void row_w(const Constants& run, const float* xn, float xw, double dy2, float* W,
                            int n) {
  Chunk ch;
  for (int c0 = 0; c0 < n; c0 += kChunk) {
    const int m = n - c0 < kChunk ? n - c0 : kChunk;
    chunk_u_log<V>(run, xn + c0, xw, dy2, m, ch);
    for (int i = 0; i < m; i += V::N) {
      V::fstore(W + c0 + i,
                ch.live[i] != 0 ? lanes_w<V>(ch.u + i, ch.partial + i, ch.live[i]) : V::fset(0.0F));
    }
  }
}

template <class V, bool kWithin>
void add_lanes(const Constants& run, const Rate& rate, const float* xn, float xw, double dy2,
               float* cells, int n) {
  Chunk ch;
  const Rate r = rate;  // in registers across the stores
  const double Tdiv = run.Tdiv;
  for (int c0 = 0; c0 < n; c0 += kChunk) {
    const int m = n - c0 < kChunk ? n - c0 : kChunk;
    chunk_u<V, kWithin>(run, xn + c0, xw, dy2, m, ch);
    // The log part and W in its place, then the contributions: most of W
    // waits on u alone, so the log and W share a phase.
    const auto live = [&](int i) { return kWithin ? kAllLanes : ch.live[i]; };
    for (int i = 0; i < m; i += V::N) {
      if (live(i) == 0) continue;
      const auto u = V::fload(ch.u + i);
      const auto wide = widened<V>(ch.u + i);
      const auto partial = lanes_partial<V>(ch.u + i, u, wide, ch.partial + i);
      V::fstore(ch.partial + i, lanes_w<V>(u, wide, partial, live(i)));
    }
    if constexpr (!kAddsToMemory<V>) {
      for (int i = 0; i < m; i += V::N) {
        if (live(i) == 0) continue;
        float* cell = cells + c0 + i;
        V::fstore(cell, add_contribution<V>(ch.partial + i, r, Tdiv, V::fload(cell)));
      }
    } else if (r.g != 0.0) {
      chunk_add<V, kWithin, true>(ch, m, r, Tdiv, cells + c0);
    } else {
      chunk_add<V, kWithin, false>(ch, m, r, Tdiv, cells + c0);
    }
  }
}

template <class V>
[[gnu::flatten]] void add_direct(const Constants& run, const Rate& rate, const float* xn, float xw,
                                 double dy2, float* cells, int n, bool within) {
  if (within) {
    add_lanes<V, true>(run, rate, xn, xw, dy2, cells, n);
  } else {
    add_lanes<V, false>(run, rate, xn, xw, dy2, cells, n);
  }
}

template <class V>
[[gnu::flatten]] void add_table(const Constants& run, const Rate& rate, const float* W,
                                float* cells, int n) {
  const Rate r = rate;
  const double Tdiv = run.Tdiv;
  if constexpr (!kAddsToMemory<V>) {
    for (int i = 0; i < n; i += V::N) {
      V::fstoreu(cells + i, add_contribution<V>(W + i, r, Tdiv, V::floadu(cells + i)));
    }
  } else if (r.g != 0.0) {
    for (int i = 0; i < n; i += V::N) add_contribution_to<V, true>(W + i, r, Tdiv, cells + i);
  } else {
    for (int i = 0; i < n; i += V::N) add_contribution_to<V, false>(W + i, r, Tdiv, cells + i);
  }
}

template <class V>
constexpr Kernels kernels_for(const char* name) {
  return {name, &row_w<V>, &add_direct<V>, &add_table<V>};
}

}  // namespace
}  // namespace model::engine
