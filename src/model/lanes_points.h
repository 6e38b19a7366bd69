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

// u of DRAWDN for one vector of distances, and which lie within R0 (as bits),
// as lanes_u() has them.
template <class V>
unsigned point_lanes_u(const Run& run, const float* distances, float* u) {
  using D = typename V::D;
  using F = typename V::F;
  const F R = V::fload(distances);
  const auto live = V::fle(R, V::fset(run.R0));
  if (!V::any(live)) return 0;
  const D r = V::to_d(R);
  const F ur = V::to_f(V::mul(V::dset(run.c), V::mul(V::mul(r, r), V::dset(kUFactor))));
  V::fstore(u, V::fblend(live, ur, V::fset(kNegligible)));
  return V::bits(live);
}

template <class V>
[[gnu::flatten]] void add_points(const Run* runs, int times, const Rate& rate, const float* xp,
                                 const float* yp, float xw, float yw, float* sums, int n) {
  double S0 = 0.0;  // the farthest reach of any of the times
  for (int t = 0; t < times; ++t) S0 = runs[t].S0 > S0 ? runs[t].S0 : S0;
  struct Distances {
    alignas(64) float R[kChunk];
    bool near[kChunk];  // by the vector's first lane
  } d;
  Chunk ch;
  for (int c0 = 0; c0 < n; c0 += kChunk) {
    const int m = n - c0 < kChunk ? n - c0 : kChunk;
    bool any = false;
    for (int i = 0; i < m; i += V::N) {
      d.near[i] = point_distances<V>(xp + c0 + i, yp + c0 + i, xw, yw, S0, d.R + i);
      any = any || d.near[i];
    }
    if (!any) continue;
    for (int t = 0; t < times; ++t) {
      const Run& run = runs[t];
      for (int i = 0; i < m; i += V::N) {
        ch.live[i] = d.near[i] ? point_lanes_u<V>(run, d.R + i, ch.u + i) : 0;
      }
      for (int i = 0; i < m; i += V::N) {
        if (ch.live[i] != 0) lanes_log<V>(ch.u + i, ch.partial + i);
      }
      float* row = sums + static_cast<long>(t) * n + c0;
      for (int i = 0; i < m; i += V::N) {
        if (ch.live[i] == 0) continue;
        const auto c = contribution<V>(lanes_w<V>(ch.u + i, ch.partial + i, ch.live[i]), rate, run);
        V::fstore(row + i, V::fadd(c, V::fload(row + i)));
      }
    }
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
