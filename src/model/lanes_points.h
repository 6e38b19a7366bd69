// The observation points' kernel over a lane type: one lane per point, each
// at a position of its own, from the row kernels' own steps. Included only by
// the instruction-set files, after their lane type; internal linkage and no
// standard-library code, for the reason lanes.h gives.
#pragma once

#include "model/lanes.h"

namespace model::engine {
namespace {

// u of DIST and DRAWDN for one vector of points and which lie within R0 (as
// bits), as lanes_u() has it for a row, but with a y distance per lane.
template <class V>
unsigned point_lanes_u(const Run& run, const float* xp, const float* yp, float xw, float yw,
                       float* u) {
  using D = typename V::D;
  using F = typename V::F;
  const F dx = V::fsub(V::fload(xp), V::fset(xw));
  const F dy = V::fsub(V::fload(yp), V::fset(yw));
  const D s = V::add(V::to_d(V::fmul(dx, dx)), V::to_d(V::fmul(dy, dy)));
  if (!V::any_not_above(s, V::dset(run.S0))) return 0;
  // max returns its second operand for a NaN: a NaN distance counts as 1.
  const F R = V::fmax(V::to_f(V::sqrt(s)), V::fset(1.0F));
  const auto live = V::fle(R, V::fset(run.R0));
  const D r = V::to_d(R);
  const F ur = V::to_f(V::mul(V::dset(run.c), V::mul(V::mul(r, r), V::dset(kUFactor))));
  V::fstore(u, V::fblend(live, ur, V::fset(kNegligible)));
  return V::bits(live);
}

template <class V>
[[gnu::flatten]] void add_points(const Run& run, const Rate& rate, const float* xp, const float* yp,
                                 float xw, float yw, float* sums, int n) {
  Chunk ch;
  for (int c0 = 0; c0 < n; c0 += kChunk) {
    const int m = n - c0 < kChunk ? n - c0 : kChunk;
    for (int i = 0; i < m; i += V::N) {
      ch.live[i] = point_lanes_u<V>(run, xp + c0 + i, yp + c0 + i, xw, yw, ch.u + i);
    }
    for (int i = 0; i < m; i += V::N) {
      if (ch.live[i] != 0) lanes_log<V>(ch.u + i, ch.partial + i);
    }
    for (int i = 0; i < m; i += V::N) {
      if (ch.live[i] == 0) continue;
      const auto c = contribution<V>(lanes_w<V>(ch.u + i, ch.partial + i, ch.live[i]), rate, run);
      float* sum = sums + c0 + i;
      V::fstore(sum, V::fadd(c, V::fload(sum)));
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
