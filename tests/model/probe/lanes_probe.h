// Test-only entry points into each instruction-set path's lanes: the well
// functions and the logarithm as the kernels evaluate them, which the engine
// itself never exposes. Built with each path's own flags into the tests only.
#pragma once

namespace lanes_probe {

struct Path {
  const char* name;  // as model::engine_paths() names it
  // W for every u (0 < u < u0), as the kernels evaluate it.
  void (*well_function)(const float* u, float* W, int n);
  // ln u as the lanes take it before the check against the math library.
  void (*log)(const float* u, double* L, int n);
  // u = single(c * ((R * R) * 1.87025)) at points R[0..n) (each R >= 1), and
  // ln u as the observation points' kernel takes it before its check: from
  // one logarithm of R's part shared by all times (shared[i]), or, in a
  // vector with a subnormal u, the lanes' own. c > 0.
  void (*points_log)(double c, const float* R, float* u, double* L, bool* shared, int n);
  // W = E1(u) for every u > 0 as the exact kernels evaluate it, each vector
  // of the lanes in turn; returns how many lanes were left to exact_w().
  long (*exact_well_function)(const float* u, float* W, int n);
  // E1(u) in double as the lanes form it for 1 < u <= 100, before the check.
  void (*exact_far)(const float* u, double* E, int n);
};

// Null where the path was built for another target.
extern const Path* const scalar;
extern const Path* const avx2;
extern const Path* const avx512;
extern const Path* const neon;

// The largest error the lanes' logarithm may have, and the points' shared one.
extern const double log_error_bound;
extern const double shared_log_error_bound;

// The largest error of exact_far relative to E1, and the largest u it covers.
extern const double exact_far_error_bound;
extern const float exact_far_limit;

// The lanes take terms 1..n of the series for a vector whose largest u is at
// most the float with bits terms_up_to[n] (n = 0..10).
extern const unsigned* const terms_up_to;

}  // namespace lanes_probe
