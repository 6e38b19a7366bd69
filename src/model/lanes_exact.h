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

// W in place of u for the lanes of a chunk, 0 where a lane is not live.
template <class V, bool kWithin>
void chunk_exact_w(int n, Chunk& ch) {
  for (int i = 0; i < n; i += V::N) {
    const unsigned live = kWithin ? kAllLanes : ch.live[i];
    for (int l = 0; l < V::N; ++l) {
      ch.partial[i + l] = (live >> l & 1U) != 0U ? exact_w(ch.u[i + l]) : 0.0F;
    }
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
        continue;
      }
      for (int l = 0; l < V::N; ++l) {
        W[c0 + i + l] = (ch.live[i] >> l & 1U) != 0U ? exact_w(ch.u[i + l]) : 0.0F;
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
// contribution at each time whose reach holds the lane.
template <class V>
[[gnu::flatten]] void add_points_exact(const Constants* runs, int times, const Rate& rate,
                                       const float* xp, const float* yp, float xw, float yw,
                                       float* sums, int n) {
  double S0 = 0.0;
  for (int t = 0; t < times; ++t) S0 = runs[t].S0 > S0 ? runs[t].S0 : S0;
  alignas(64) float R[kLanePad];
  for (int i = 0; i < n; i += V::N) {
    if (!point_distances<V>(xp + i, yp + i, xw, yw, S0, R)) continue;
    for (int l = 0; l < V::N; ++l) {
      const auto r = static_cast<double>(R[l]);
      const double P = (r * r) * kUFactor;
      for (int t = 0; t < times; ++t) {
        if (!(R[l] <= runs[t].R0)) continue;
        const float W = exact_w(static_cast<float>(runs[t].c * P));
        if (W == 0.0F) continue;
        const auto c = static_cast<float>((rate.q * static_cast<double>(W)) / runs[t].Tdiv);
        float& sum = sums[t * n + i + l];
        sum = sum + c;
      }
    }
  }
}

template <class V>
constexpr Kernels exact_kernels_for(const char* name) {
  return {name, &row_w_exact<V>, &add_direct_exact<V>, &add_table<V>, &add_points_exact<V>};
}

}  // namespace
}  // namespace model::engine
