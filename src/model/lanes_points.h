// The observation points' kernel over a lane type: one lane per point, each
// at a position of its own, from the row kernels' own steps. A point's
// distance to a well is the same at every time, so it is formed once for
// several times. Included only by the instruction-set files, after their lane
// type; internal linkage and no standard-library code, for the reason lanes.h
// gives.
#pragma once

#include "model/lanes.h"

namespace model::engine {
namespace {

// DIST's distance of one vector of points, and whether any lies within reach
// of squared distance S0.
template <class V>
bool point_distances(const float* xp, const float* yp, float xw, float yw, double S0, float* R) {
  using D = typename V::D;
  using F = typename V::F;
  const F dx = V::fsub(V::fload(xp), V::fset(xw));
  const F dy = V::fsub(V::fload(yp), V::fset(yw));
  const D s = V::add(V::to_d(V::fmul(dx, dx)), V::to_d(V::fmul(dy, dy)));
  if (!V::any_not_above(s, V::dset(S0))) return false;
  // max returns its second operand for a NaN: a NaN distance counts as 1.
  V::fstore(R, V::fmax(V::to_f(V::sqrt(s)), V::fset(1.0F)));
  return true;
}

// What a point's distance R gives to u at every time, in double: P = (R *
// R) * r2, so that u = single(c * P), and ln P and 1 / P.
struct PairParts {
  alignas(64) double P[kChunk];
  alignas(64) double log_P[kChunk];
  alignas(64) double inv_P[kChunk];
};

template <class V, bool kShared = true>
void pair_parts(double r2, const float* R, double* P, double* log_P, double* inv_P) {
  using D = typename V::D;
  const D r = V::to_d(V::fload(R));
  const D p = V::mul(V::mul(r, r), V::dset(r2));
  V::dstore(P, p);
  if constexpr (!V::kLibmLog && kShared) {
    V::dstore(inv_P, V::div(V::dset(1.0), p));
    // P >= 1/4, a normal double: the double split of lane_log's small floats.
    D k, m;
    V::split(p, k, m);
    V::dstore(log_P, ln_of_parts<V, true>(k, V::sub(m, V::dset(1.0))));
  }
}

// The largest error of shared_log(), and the bracket made for it as
// kLogBracket is for kLaneLogError: fewer lanes fall back to the math library.
constexpr double kSharedLogError = 0x1p-42;
constexpr double kSharedLogBracket = 0x1p-41;

// ln u for one vector at one time, where u = single(y) and y = c * P, none
// of the u subnormal.
//
// One logarithm serves every time: with u = y (1 + d), ln u = ln c + ln P +
// ln(1 + d) up to 2^-53 (y's own rounding). u - y is exact (u is within a
// factor of 2 of y), d = (u - y) * (1/c) * (1/P) is off by a few units of its
// last place, and |d| <= 2^-24 leaves under 2^-73 out of d - d^2 / 2. ln P
// takes eight terms of its series (2^-45.9 left out); |ln c| < 2^9 and |ln P|
// < 2^8 for any c and P of floats, so ln c (within an ulp, 2^-44), k ln 2 in
// ln P and the sums add under 2^-43 of rounding: within kSharedLogError.
template <class V>
typename V::D shared_log(const Constants& run, const PairParts& parts, int i, typename V::D y,
                         typename V::F u) {
  using D = typename V::D;
  const D inv_y = V::mul(V::dset(run.inv_c), V::dload(parts.inv_P + i));
  const D d = V::mul(V::sub(V::to_d(u), y), inv_y);
  const D log1p_d = V::sub(d, V::mul(V::mul(d, d), V::dset(0.5)));
  return V::add(V::add(V::dset(run.log_c), V::dload(parts.log_P + i)), log1p_d);
}

// u of DRAWDN for one vector of points at one time, which lie within R0 (as
// bits, as lanes_u() has them), and the log part of W for those. A subnormal
// u has lost bits to its rounding: such a vector takes its own log.
// Shared: P and its parts are known; otherwise P alone, and u takes its own
// log, which costs less when one time is all there is.
template <class V, bool kShared>
unsigned point_u_log(const Constants& run, const float* R, const PairParts& parts, int i, float* u,
                     float* partial) {
  using D = typename V::D;
  using F = typename V::F;
  const auto live = V::fle(V::fload(R + i), V::fset(run.R0));
  if (!V::any(live)) return 0;
  const D y = V::mul(V::dset(run.c), V::dload(parts.P + i));
  const F uf = V::to_f(y);
  V::fstore(u, V::fblend(live, uf, V::fset(kNegligible)));
  if constexpr (V::kLibmLog || !kShared) {
    lanes_log<V>(u, partial);
  } else if (V::any(V::flt(uf, V::fset(kSmallestNormal)))) {
    lanes_log<V>(u, partial);
  } else {
    partial_from_log<V>(shared_log<V>(run, parts, i, y, uf), u, partial, kSharedLogBracket);
  }
  return V::bits(live);
}

// A block of points is short next to a row, so the lanes of several times
// share a chunk: each phase then has as many vectors in flight as a row's.
template <class V, bool kShared>
void add_points_as(const Constants* runs, int times, const Rate& rate, const float* xp,
                   const float* yp, float xw, float yw, float* sums, int n) {
  double S0 = 0.0;  // the farthest reach of any of the times
  for (int t = 0; t < times; ++t) S0 = runs[t].S0 > S0 ? runs[t].S0 : S0;
  struct Distances {
    alignas(64) float R[kChunk];
    bool near[kChunk];  // by the vector's first lane
  } d;
  PairParts parts;
  Chunk ch;
  for (int c0 = 0; c0 < n; c0 += kChunk) {
    const int m = n - c0 < kChunk ? n - c0 : kChunk;
    bool any = false;
    for (int i = 0; i < m; i += V::N) {
      d.near[i] = point_distances<V>(xp + c0 + i, yp + c0 + i, xw, yw, S0, d.R + i);
      if (!d.near[i]) continue;
      any = true;
      pair_parts<V, kShared>(runs[0].r2, d.R + i, parts.P + i, parts.log_P + i, parts.inv_P + i);
    }
    if (!any) continue;
    const int per_chunk = kChunk / m;
    for (int t0 = 0; t0 < times; t0 += per_chunk) {
      const int tn = times - t0 < per_chunk ? times - t0 : per_chunk;
      // Lane j of the chunk is point c0 + j % m at time t0 + j / m.
      for (int t = 0; t < tn; ++t) {
        for (int i = 0; i < m; i += V::N) {
          const int j = t * m + i;
          ch.live[j] = d.near[i] ? point_u_log<V, kShared>(runs[t0 + t], d.R, parts, i, ch.u + j,
                                                           ch.partial + j)
                                 : 0;
        }
      }
      // W in place of the log part, then the contributions: a phase each.
      for (int j = 0; j < tn * m; j += V::N) {
        if (ch.live[j] != 0)
          V::fstore(ch.partial + j, lanes_w<V>(ch.u + j, ch.partial + j, ch.live[j]));
      }
      for (int t = 0; t < tn; ++t) {
        const Constants& run = runs[t0 + t];
        float* row = sums + static_cast<long>(t0 + t) * n + c0;
        for (int i = 0; i < m; i += V::N) {
          const int j = t * m + i;
          if (ch.live[j] == 0) continue;
          V::fstore(row + i,
                    add_contribution<V>(ch.partial + j, rate, run.Tdiv, V::fload(row + i)));
        }
      }
    }
  }
}

template <class V>
[[gnu::flatten]] void add_points(const Constants* runs, int times, const Rate& rate,
                                 const float* xp, const float* yp, float xw, float yw, float* sums,
                                 int n) {
  if (times == 1) {
    add_points_as<V, false>(runs, times, rate, xp, yp, xw, yw, sums, n);
  } else {
    add_points_as<V, true>(runs, times, rate, xp, yp, xw, yw, sums, n);
  }
}

// The row kernels of kernels_for() with this one added.
template <class V>
constexpr Kernels with_points(Kernels kernels) {
  kernels.add_points = &add_points<V>;
  return kernels;
}

}  // namespace
}  // namespace model::engine
