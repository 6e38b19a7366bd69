// The kernels of the exact well function over a lane type: u and the
// contributions as the series' kernels form them, W = E1(u) from exact_w(),
// lane by lane. E1 rounded to the nearest float has one value for each u, so
// any way of reaching it gives the plain routines' bits. Included only by the
// instruction-set files, after their lane type; internal linkage, for the
// reason lanes.h gives.
#pragma once

#include "model/lanes.h"
#include "model/lanes_points.h"

namespace model::engine {
namespace {

// E1(u) = -gamma - ln u + sum of (-1)^(n+1) u^n / (n n!) for n >= 1. For u up
// to 1 the lanes take it from their own log (within kLaneLogError, or the math
// library's) and the series in double, cut where the rest lies below 2^-40:
// the sum is then within kLogBracket of E1, so where both ends of that bracket
// round to one float, so does E1. The other lanes, and u above 1, ask
// exact_w().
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

[[gnu::noinline, gnu::cold]] void settle_exact(const float* u, float* W, unsigned lanes) {
  for (int i = 0; lanes != 0U; ++i, lanes >>= 1U) {
    if ((lanes & 1U) != 0U) W[i] = exact_w(u[i]);
  }
}

// W = E1(u) rounded, clamped to 34, for the live lanes of one vector of u
// (all positive); 0 in the others.
template <class V>
void lanes_exact_w(const float* u_in, float* W, unsigned live) {
  using D = typename V::D;
  using F = typename V::F;
  const unsigned lanes = kAllLanes >> (32 - V::N);
  live &= lanes;
  const F u = V::fload(u_in);
  const unsigned far = V::bits(V::fgt(u, V::fset(kLaneSeriesLimit))) & live;
  if (far == live) {
    V::fstore(W, V::fset(0.0F));
    return settle_exact(u_in, W, far);
  }
  const F near_u = V::fmin(u, V::fset(kLaneSeriesLimit));
  int terms = kSeriesCuts[4].terms;
  for (const SeriesCut& cut : kSeriesCuts) {
    if (!V::any(V::fgt(near_u, V::fset(cut.up_to)))) {
      terms = cut.terms;
      break;
    }
  }
  const D wide = widened<V>(u_in);
  D L;
  if constexpr (V::kLibmLog) {
    L = V::libm_log(wide);
  } else {
    L = lane_log<V>(u, wide);
  }
  const D sum = V::add(V::sub(V::dset(-kEulerGamma), L), e1_series<V>(V::to_d(near_u), terms));
  const F lo = V::to_f(V::sub(sum, V::dset(kLogBracket)));
  const F hi = V::to_f(V::add(sum, V::dset(kLogBracket)));
  const unsigned unsettled = (~V::bits(V::feq(lo, hi)) | far) & live;
  const F w = V::fmin(lo, V::fset(34.0F));
  V::fstore(W, live == lanes ? w : V::fand(V::mask(live), w));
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
    const D P = V::mul(V::mul(r, r), V::dset(kUFactor));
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
