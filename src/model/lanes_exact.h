// The kernels of the exact well function over a lane type: u and the
// contributions as the series' kernels form them, W = E1(u) in the lanes,
// each checked against a bracket, and from exact_w() lane by lane where the
// bracket straddles a rounding boundary. E1 rounded to the nearest float has
// one value for each u, so any way of reaching it gives the plain routines'
// bits. Included only by the instruction-set files, after their lane type;
// internal linkage, for the reason lanes.h gives.
#pragma once

#include "model/lanes.h"
#include "model/lanes_points.h"

namespace model::engine {
namespace {

// E1(u) = -gamma - ln u + sum of (-1)^(n+1) u^n / (n n!) for n >= 1. For u up
// to 1 the lanes take it from their own log (within kLaneLogError, or the math
// library's) and the series in double, cut where the rest lies below 2^-40:
// the sum is then within kLogBracket of E1, so where both ends of that bracket
// round to one float, so does E1. The other lanes ask exact_w().
constexpr double kEulerGamma = 0.57721566490153286061;
constexpr float kLaneSeriesLimit = 1.0F;
// The series' terms kept for a vector whose largest u is at most the bound.
struct SeriesCut {
  float up_to;
  int terms;
};
constexpr SeriesCut kSeriesCuts[] = {
    {0x1p-40F, 0}, {0x1p-20F, 1}, {0x1p-10F, 3}, {0.125F, 7}, {kLaneSeriesLimit, 13}};

template <class V>
typename V::D e1_series(typename V::D u, int terms) {
  using D = typename V::D;
  // (-1)^(n+1) / (n n!) for n = 1..13, by Horner's rule from the last.
  constexpr double kFactor[14] = {0.0,
                                  1.0,
                                  -1.0 / 4.0,
                                  1.0 / 18.0,
                                  -1.0 / 96.0,
                                  1.0 / 600.0,
                                  -1.0 / 4320.0,
                                  1.0 / 35280.0,
                                  -1.0 / 322560.0,
                                  1.0 / 3265920.0,
                                  -1.0 / 36288000.0,
                                  1.0 / 439084800.0,
                                  -1.0 / 5748019200.0,
                                  1.0 / 80951270400.0};
  if (terms == 0) return V::dset(0.0);
  D p = V::dset(kFactor[terms]);
  for (int n = terms - 1; n >= 1; --n) p = V::add(V::dset(kFactor[n]), V::mul(u, p));
  return V::mul(u, p);
}

// Above 1: E1(u) = P(u) / (Q(u) p(u)^256), P / Q (degrees 6 and 7) within
// 2^-39.76 of e^u E1(u) and p (degree 9) within 2^-53.4 of e^(u / 256), both
// in relative terms on [1, 100], from tests/model/slow/exact_lanes_fit.py
// (near-best fits in mpmath, rounded to double). Every coefficient is
// positive, so each Horner step adds at most its rounding and a share of the
// error before it that grows with u: the script bounds P's and Q's roundings
// by 2^-49.2 and p's by 2^-52.2, which 256 times and eight squarings make
// 2^-43.5. In all the result lies within kFarError of E1 (relative), inside
// kFarBracket with room for the bracket's own roundings. One division, no
// integer step, and no cancellation anywhere; down to e^-100 nothing leaves
// the normal doubles, so the ends round to subnormal floats correctly too.
constexpr float kFarLimit = 100.0F;
constexpr double kFarError = 0x1.5p-40;  // 2^-39.6 rounded up
constexpr double kFarBracket = 0x1p-38;
// E1 lies within w / (1 -+ kFarError) of the lanes' w, and each end of the
// bracket rounds once more.
static_assert(kFarBracket >= kFarError * (1.0 + 2.0 * kFarError) + 0x1p-52);
constexpr double kFarP[7] = {0x1.f924b3dbd7ad7p+1, 0x1.8c45f581262e6p+5, 0x1.0f67b0aaaa3f7p+7,
                             0x1.00271343ab40cp+7, 0x1.86b475ebd14b3p+5, 0x1.e8207099c6967p+2,
                             0x1.9893c50f651c8p-2};
constexpr double kFarQ[8] = {0x1.0000000000000p+0, 0x1.9f4404a0d84dfp+4, 0x1.09956c01d81bfp+7,
                             0x1.d14622b5d640cp+7, 0x1.54f80275fd780p+7, 0x1.c0875d0d91382p+5,
                             0x1.00d4d66f6b5c5p+3, 0x1.9893c510247fcp-2};
constexpr double kFarExp[10] = {0x1.fffffffffffffp-1,  0x1.00000000000aep-8,  0x1.fffffffff4357p-18,
                                0x1.555555581ba52p-27, 0x1.555554a4aae37p-37, 0x1.11112abe91c9ep-47,
                                0x1.6c122d3431d9bp-58, 0x1.a09ba44a9be15p-69, 0x1.9777f22dd0aecp-80,
                                0x1.c22446ee074d2p-91};

template <class V, int kDegree>
typename V::D horner(const double (&c)[kDegree + 1], typename V::D u) {
  typename V::D y = V::dset(c[kDegree]);
  for (int i = kDegree - 1; i >= 0; --i) y = V::add(V::dset(c[i]), V::mul(u, y));
  return y;
}

// E1(u) in double for u in [1, 100]; finite for any smaller positive u, so a
// vector on both sides of 1 may take it in every lane.
template <class V>
typename V::D e1_far(typename V::D u) {
  typename V::D e = horner<V, 9>(kFarExp, u);
  for (int k = 0; k < 8; ++k) e = V::mul(e, e);
  return V::div(horner<V, 6>(kFarP, u), V::mul(horner<V, 7>(kFarQ, u), e));
}

// The floats that the two ends of a bracket round to: one float for both
// means one for all between.
template <class V>
struct Ends {
  typename V::F lo, hi;
};

// Up to 1: the log and the series, within kLogBracket of E1 (absolute).
template <class V>
Ends<V> near_ends(typename V::F u, typename V::D wide) {
  using D = typename V::D;
  const typename V::F near_u = V::fmin(u, V::fset(kLaneSeriesLimit));
  int terms = kSeriesCuts[4].terms;
  for (const SeriesCut& cut : kSeriesCuts) {
    if (!V::any(V::fgt(near_u, V::fset(cut.up_to)))) {
      terms = cut.terms;
      break;
    }
  }
  D L;
  if constexpr (V::kLibmLog) {
    L = V::libm_log(wide);
  } else {
    L = lane_log<V>(u, wide);
  }
  const D sum = V::add(V::sub(V::dset(-kEulerGamma), L), e1_series<V>(V::to_d(near_u), terms));
  return {V::to_f(V::sub(sum, V::dset(kLogBracket))), V::to_f(V::add(sum, V::dset(kLogBracket)))};
}

// Above 1: e1_far, within kFarBracket of E1 (relative).
template <class V>
Ends<V> far_ends(typename V::D wide) {
  using D = typename V::D;
  const D w = e1_far<V>(wide);
  const D reach = V::mul(w, V::dset(kFarBracket));
  return {V::to_f(V::sub(w, reach)), V::to_f(V::add(w, reach))};
}

// A vector with lanes on both sides of 1.
template <class V>
Ends<V> both_ends(typename V::M far, typename V::F u, typename V::D wide) {
  const Ends<V> below = near_ends<V>(u, wide);
  const Ends<V> above = far_ends<V>(wide);
  return {V::fblend(far, above.lo, below.lo), V::fblend(far, above.hi, below.hi)};
}

[[gnu::noinline, gnu::cold]] void settle_exact(const float* u, float* W, unsigned lanes) {
  for (int i = 0; lanes != 0U; ++i, lanes >>= 1U) {
    if ((lanes & 1U) != 0U) W[i] = exact_w(u[i]);
  }
}

// W = E1(u) rounded, clamped to 34, for the live lanes of one vector of u
// (all positive); 0 in the others. Returns the lanes (as bits) that the
// lanes could not settle, which exact_w() must decide.
template <class V>
unsigned lanes_exact_unsettled(const float* u_in, float* W, unsigned live) {
  using F = typename V::F;
  const unsigned lanes = kAllLanes >> (32 - V::N);
  live &= lanes;
  const F u = V::fload(u_in);
  const auto far_mask = V::fgt(u, V::fset(kLaneSeriesLimit));
  const unsigned far = V::bits(far_mask) & live;
  const auto wide = widened<V>(u_in);
  const Ends<V> ends = far == 0U     ? near_ends<V>(u, wide)
                       : far == live ? far_ends<V>(wide)
                                     : both_ends<V>(far_mask, u, wide);
  // Past the fit's range no live lane reaches (E1 rounds to 0 first).
  const unsigned beyond = V::bits(V::fgt(u, V::fset(kFarLimit)));
  const unsigned unsettled = (~V::bits(V::feq(ends.lo, ends.hi)) | beyond) & live;
  const F w = V::fmin(ends.lo, V::fset(34.0F));
  V::fstore(W, live == lanes ? w : V::fand(V::mask(live), w));
  return unsettled;
}

template <class V>
void lanes_exact_w(const float* u_in, float* W, unsigned live) {
  const unsigned unsettled = lanes_exact_unsettled<V>(u_in, W, live);
  if (unsettled != 0U) settle_exact(u_in, W, unsettled);
}

// W in place of u for the lanes of a chunk, 0 where a lane is not live.
template <class V, bool kWithin>
void chunk_exact_w(int n, Chunk& ch) {
  for (int i = 0; i < n; i += V::N) {
    const unsigned live = kWithin ? kAllLanes : ch.live[i];
    if (live == 0U) continue;
    lanes_exact_w<V>(ch.u + i, ch.partial + i, live);
  }
}

template <class V>
[[gnu::flatten]] void row_w_exact(const Constants& run, const float* xn, float xw, double dy2,
                                  float* W, int n) {
  Chunk ch;
  for (int c0 = 0; c0 < n; c0 += kChunk) {
    const int m = n - c0 < kChunk ? n - c0 : kChunk;
    chunk_u<V, false>(run, xn + c0, xw, dy2, m, ch);
    for (int i = 0; i < m; i += V::N) {
      if (ch.live[i] == 0) {
        V::fstore(W + c0 + i, V::fset(0.0F));
      } else {
        lanes_exact_w<V>(ch.u + i, W + c0 + i, ch.live[i]);
      }
    }
  }
}

template <class V, bool kWithin>
void add_lanes_exact(const Constants& run, const Rate& rate, const float* xn, float xw, double dy2,
                     float* cells, int n) {
  Chunk ch;
  for (int c0 = 0; c0 < n; c0 += kChunk) {
    const int m = n - c0 < kChunk ? n - c0 : kChunk;
    chunk_u<V, kWithin>(run, xn + c0, xw, dy2, m, ch);
    chunk_exact_w<V, kWithin>(m, ch);
    for (int i = 0; i < m; i += V::N) {
      if (!kWithin && ch.live[i] == 0) continue;
      float* cell = cells + c0 + i;
      V::fstore(cell, add_contribution<V>(ch.partial + i, rate, run.Tdiv, V::fload(cell)));
    }
  }
}

template <class V>
[[gnu::flatten]] void add_direct_exact(const Constants& run, const Rate& rate, const float* xn,
                                       float xw, double dy2, float* cells, int n, bool within) {
  if (within) {
    add_lanes_exact<V, true>(run, rate, xn, xw, dy2, cells, n);
  } else {
    add_lanes_exact<V, false>(run, rate, xn, xw, dy2, cells, n);
  }
}

// The points: DIST's distance once for every time, then u, W and the
// contribution at each time, for the lanes within that time's reach.
template <class V>
[[gnu::flatten]] void add_points_exact(const Constants* runs, int times, const Rate& rate,
                                       const float* xp, const float* yp, float xw, float yw,
                                       float* sums, int n) {
  using D = typename V::D;
  double S0 = 0.0;
  for (int t = 0; t < times; ++t) S0 = runs[t].S0 > S0 ? runs[t].S0 : S0;
  alignas(64) float R[kLanePad];
  alignas(64) float u[kLanePad];
  alignas(64) float W[kLanePad];
  for (int i = 0; i < n; i += V::N) {
    if (!point_distances<V>(xp + i, yp + i, xw, yw, S0, R)) continue;
    const D r = V::to_d(V::fload(R));
    const D P = V::mul(V::mul(r, r), V::dset(runs[0].r2));
    for (int t = 0; t < times; ++t) {
      const Constants& run = runs[t];
      const auto within = V::fle(V::fload(R), V::fset(run.R0));
      const unsigned live = V::bits(within);
      if (live == 0U) continue;
      const auto ur = V::to_f(V::mul(V::dset(run.c), P));
      V::fstore(u, V::fblend(within, ur, V::fset(kNegligible)));
      lanes_exact_w<V>(u, W, live);
      float* sum = sums + static_cast<long>(t) * n + i;
      V::fstore(sum, add_contribution<V>(W, rate, run.Tdiv, V::fload(sum)));
    }
  }
}

template <class V>
constexpr Kernels exact_kernels_for(const char* name) {
  return {name, &row_w_exact<V>, &add_direct_exact<V>, &add_table<V>, &add_points_exact<V>};
}

}  // namespace
}  // namespace model::engine
