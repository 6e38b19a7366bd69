// The probe's entry points over a lane type, for the probe files only.
#pragma once

#include "model/lanes.h"
#include "model/lanes_exact.h"
#include "model/lanes_points.h"
#include "model/probe/lanes_probe.h"

namespace model::engine {
namespace {

// Works through the input a chunk at a time, each chunk padded to whole vectors: first all its
// logarithms, then W from u and those logarithms.
template <class V>
[[gnu::flatten]] void well_function(const float* u, float* W, int n) {
  Chunk ch;
  for (int c0 = 0; c0 < n; c0 += kChunk) {
    const int m = n - c0 < kChunk ? n - c0 : kChunk;
    // Rounds m up to whole vectors: with 8 lanes, m = 10 gives 17 / 8 * 8 = 16, so six lanes hold
    // padding.
    const int lanes = (m + V::N - 1) / V::N * V::N;
    for (int i = 0; i < lanes; ++i) ch.u[i] = i < m ? u[c0 + i] : kNegligible;
    // Must finish before the next loop, which reads these logarithms from ch.partial.
    for (int i = 0; i < lanes; i += V::N) lanes_log<V>(ch.u + i, ch.partial + i);
    for (int i = 0; i < lanes; i += V::N) {
      alignas(64) float out[V::N];
      // Goes through a buffer because a whole vector is stored, which could run past the end of W.
      V::fstore(out, lanes_w<V>(ch.u + i, ch.partial + i, kAllLanes));
      for (int j = 0; j < V::N && i + j < m; ++j) W[c0 + i + j] = out[j];
    }
  }
}

// Lanes past n take 1, a harmless argument with logarithm 0.
template <class V>
void log_of(const float* u, double* L, int n) {
  for (int i = 0; i < n; i += V::N) {
    alignas(64) float x[V::N];
    alignas(64) double y[V::N];
    for (int j = 0; j < V::N; ++j) x[j] = i + j < n ? u[i + j] : 1.0F;
    if constexpr (V::kLibmLog) {
      for (int j = 0; j < V::N; ++j) y[j] = ::log(static_cast<double>(x[j]));
    } else {
      V::dstore(y, lane_log<V>(V::fload(x)));
    }
    for (int j = 0; j < V::N && i + j < n; ++j) L[i + j] = y[j];
  }
}

// Since u = c * P, ln u is ln c + ln P: log_c depends on the time alone and log_P on R alone.
template <class V>
void points_log(double c, const float* R, float* u, double* L, bool* shared, int n) {
  Constants run;
  run.c = c;
  run.log_c = ::log(c);
  run.inv_c = 1.0 / c;
  PairParts parts;
  for (int i = 0; i < n; i += V::N) {
    alignas(64) float r[V::N];
    alignas(64) float uf[V::N];
    alignas(64) double y[V::N];
    for (int j = 0; j < V::N; ++j) r[j] = i + j < n ? R[i + j] : 1.0F;
    pair_parts<V>(static_cast<double>(arith::kUFactor), r, parts.P, parts.log_P, parts.inv_P);
    const auto yy = V::mul(V::dset(c), V::dload(parts.P));
    V::fstore(uf, V::to_f(yy));
    bool was_shared = false;
    if constexpr (V::kLibmLog) {
      // One subnormal u sends its whole vector to lane_log, and shared stays false for all its
      // lanes. A subnormal float keeps fewer significant bits, so it can lie relatively far from
      // the double product.
      for (int j = 0; j < V::N; ++j) y[j] = ::log(static_cast<double>(uf[j]));
    } else if (V::any(V::flt(V::fload(uf), V::fset(kSmallestNormal)))) {
      V::dstore(y, lane_log<V>(V::fload(uf)));
    } else {
      V::dstore(y, shared_log<V>(run, parts, 0, yy, V::fload(uf)));
      was_shared = true;
    }
    for (int j = 0; j < V::N && i + j < n; ++j) {
      u[i + j] = uf[j];
      L[i + j] = y[j];
      shared[i + j] = was_shared;
    }
  }
}

// Lanes past n hold the threshold and are not live, as the kernels leave a
// lane beyond R0.
template <class V>
long exact_well_function(const float* u, float* W, int n) {
  long unsettled_lanes = 0;
  for (int i = 0; i < n; i += V::N) {
    alignas(64) float x[V::N];
    alignas(64) float w[V::N];
    for (int j = 0; j < V::N; ++j) x[j] = i + j < n ? u[i + j] : kNegligible;
    // Three values left give (1 << 3) - 1 = 7, the lowest three lanes.
    const unsigned live = n - i >= V::N ? kAllLanes : (1U << (n - i)) - 1U;
    const unsigned unsettled = lanes_exact_unsettled<V>(x, w, live);
    unsettled_lanes += __builtin_popcount(unsettled);
    // Has to come before the copy to W, as it completes the lanes flagged in w.
    if (unsettled != 0U) settle_exact(x, w, unsettled);
    for (int j = 0; j < V::N && i + j < n; ++j) W[i + j] = w[j];
  }
  return unsettled_lanes;
}

// The padding 2 lies within the range 1 < u <= 100 that e1_far covers.
template <class V>
void exact_far(const float* u, double* E, int n) {
  for (int i = 0; i < n; i += V::N) {
    alignas(64) float x[V::N];
    alignas(64) double y[V::N];
    for (int j = 0; j < V::N; ++j) x[j] = i + j < n ? u[i + j] : 2.0F;
    V::dstore(y, e1_far<V>(V::to_d(V::fload(x))));
    for (int j = 0; j < V::N && i + j < n; ++j) E[i + j] = y[j];
  }
}

// Filled by position, so the order must follow Path's members; log and exact_far share a
// signature, and swapping them would still compile.
template <class V>
constexpr lanes_probe::Path probe_for(const char* name) {
  return {name,           &well_function<V>,       &log_of<V>,
          &points_log<V>, &exact_well_function<V>, &exact_far<V>};
}

}  // namespace
}  // namespace model::engine
