// Eight lanes of AVX2: doubles in two 256-bit registers, floats in one, so
// that each float step takes one instruction for all eight; two such groups
// in flight. For files built with -mavx2 -mfma only. Fused multiply-adds
// are taken in the logarithm alone (madd, nmadd), whose result the bracket
// checks; no step that the plain routines round may be fused.
#pragma once

#include "model/lanes.h"
#include "model/lanes_twice.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace model::engine {
namespace {

// x = 2^k * m with m in [sqrt(1/2), sqrt(2)), for positive normal x.
void split4(__m256d x, __m256d& k, __m256d& m) {
  const __m256i bits = _mm256_castpd_si256(x);
  const __m256i t = _mm256_add_epi64(bits, _mm256_set1_epi64x(kSplitShift));
  const __m256i e = _mm256_srli_epi64(t, 52);
  k = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(e, _mm256_set1_epi64x(kTwo52Bits))),
                    _mm256_set1_pd(kTwo52AndBias));
  const __m256i mant = _mm256_and_si256(t, _mm256_set1_epi64x(kMantissaField64));
  m = _mm256_castsi256_pd(_mm256_add_epi64(mant, _mm256_set1_epi64x(kSqrtHalfBits64)));
}

struct Avx2 {
  static constexpr int N = 8;
  static constexpr bool kLibmLog = false;
  static constexpr bool kSplitWide = true;
  static constexpr bool kTermsByDivision = true;
  struct D {
    __m256d a, b;
  };
  using F = __m256;
  using M = __m256;

  static D dset(double v) { return {_mm256_set1_pd(v), _mm256_set1_pd(v)}; }
  static F fset(float v) { return _mm256_set1_ps(v); }
  static void dstore(double* p, D v) {
    _mm256_store_pd(p, v.a);
    _mm256_store_pd(p + 4, v.b);
  }
  static D dload(const double* p) { return {_mm256_load_pd(p), _mm256_load_pd(p + 4)}; }
  static F fload(const float* p) { return _mm256_load_ps(p); }
  static F floadu(const float* p) { return _mm256_loadu_ps(p); }
  static void fstore(float* p, F v) { _mm256_store_ps(p, v); }
  static void fstoreu(float* p, F v) { _mm256_storeu_ps(p, v); }

  static D add(D x, D y) { return {_mm256_add_pd(x.a, y.a), _mm256_add_pd(x.b, y.b)}; }
  static D sub(D x, D y) { return {_mm256_sub_pd(x.a, y.a), _mm256_sub_pd(x.b, y.b)}; }
  static D mul(D x, D y) { return {_mm256_mul_pd(x.a, y.a), _mm256_mul_pd(x.b, y.b)}; }
  static D div(D x, D y) { return {_mm256_div_pd(x.a, y.a), _mm256_div_pd(x.b, y.b)}; }
  static D madd(D x, D y, D z) {
    return {_mm256_fmadd_pd(x.a, y.a, z.a), _mm256_fmadd_pd(x.b, y.b, z.b)};
  }
  static D nmadd(D x, D y, D z) {
    return {_mm256_fnmadd_pd(x.a, y.a, z.a), _mm256_fnmadd_pd(x.b, y.b, z.b)};
  }
  static D sqrt(D x) { return {_mm256_sqrt_pd(x.a), _mm256_sqrt_pd(x.b)}; }
  static F fadd(F a, F b) { return _mm256_add_ps(a, b); }
  static F fsub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F fmul(F a, F b) { return _mm256_mul_ps(a, b); }
  static F fdiv(F a, F b) { return _mm256_div_ps(a, b); }
  static F to_f(D x) { return _mm256_set_m128(_mm256_cvtpd_ps(x.b), _mm256_cvtpd_ps(x.a)); }
  static D to_d(F x) {
    return {_mm256_cvtps_pd(_mm256_castps256_ps128(x)),
            _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))};
  }
  // Widening from memory and narrowing to it, half by half, take no
  // shuffle across the halves of a register.
  static D widen_load(const float* p) {
    return {_mm256_cvtps_pd(_mm_loadu_ps(p)), _mm256_cvtps_pd(_mm_loadu_ps(p + 4))};
  }
  static void store_single(float* p, D v) {
    _mm_storeu_ps(p, _mm256_cvtpd_ps(v.a));
    _mm_storeu_ps(p + 4, _mm256_cvtpd_ps(v.b));
  }
  // single(p[i] - x)^2 in double, half by half.
  static D widened_square_of_difference(const float* p, float x) {
    const __m128 a = _mm_sub_ps(_mm_load_ps(p), _mm_set1_ps(x));
    const __m128 b = _mm_sub_ps(_mm_load_ps(p + 4), _mm_set1_ps(x));
    return {_mm256_cvtps_pd(_mm_mul_ps(a, a)), _mm256_cvtps_pd(_mm_mul_ps(b, b))};
  }
  // p[i] + single(y[i]) into p, half by half.
  static void add_single_to(float* p, D y) {
    _mm_storeu_ps(p, _mm_add_ps(_mm256_cvtpd_ps(y.a), _mm_loadu_ps(p)));
    _mm_storeu_ps(p + 4, _mm_add_ps(_mm256_cvtpd_ps(y.b), _mm_loadu_ps(p + 4)));
  }
  // Each lane rounded to single and widened back.
  static D round_single(D x) {
    return {_mm256_cvtps_pd(_mm256_cvtpd_ps(x.a)), _mm256_cvtps_pd(_mm256_cvtpd_ps(x.b))};
  }

  // The second operand when either is NaN, as the instructions define.
  static F fmax(F a, F b) { return _mm256_max_ps(a, b); }
  static F fmin(F a, F b) { return _mm256_min_ps(a, b); }
  static D dmax(D x, D y) { return {_mm256_max_pd(x.a, y.a), _mm256_max_pd(x.b, y.b)}; }

  static M fle(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
  static M flt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static M fgt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  static M feq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
  static M fne(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }
  static M mor(M a, M b) { return _mm256_or_ps(a, b); }
  static M mask(unsigned bits) {
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i b = _mm256_set1_epi32(static_cast<int>(bits & 0xFFU));
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(b, lane), lane));
  }
  static F fand(M m, F v) { return _mm256_and_ps(m, v); }
  static F fblend(M m, F a, F b) { return _mm256_blendv_ps(b, a, m); }
  static bool any(M m) { return _mm256_movemask_ps(m) != 0; }
  static bool all(M m) { return _mm256_movemask_ps(m) == 0xFF; }
  static unsigned bits(M m) { return static_cast<unsigned>(_mm256_movemask_ps(m)); }
  static bool any_not_above(D s, D limit) {
    return _mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(s.a, limit.a, _CMP_NGT_UQ),
                                           _mm256_cmp_pd(s.b, limit.b, _CMP_NGT_UQ))) != 0;
  }
  static bool clear_of_midpoints(D y) { return clear_of_midpoints(y, y); }
  // Both at once: one test of the lanes for the two.
  static bool clear_of_midpoints(D x, D y) {
    const __m256i shift = _mm256_set1_epi64x(static_cast<long long>(kMidpointShift));
    const __m256i dropped = _mm256_set1_epi64x(static_cast<long long>(kDroppedBits));
    const __m256i margin = _mm256_set1_epi64x(static_cast<long long>(2 * kMidpointMargin));
    const auto clear = [&](__m256d v) {
      const __m256i t = _mm256_and_si256(_mm256_add_epi64(_mm256_castpd_si256(v), shift), dropped);
      return _mm256_cmpgt_epi64(t, margin);
    };
    const __m256i all = _mm256_and_si256(_mm256_and_si256(clear(x.a), clear(x.b)),
                                         _mm256_and_si256(clear(y.a), clear(y.b)));
    return _mm256_movemask_pd(_mm256_castsi256_pd(all)) == 0xF;
  }
  static void split(D x, D& k, D& m) {
    split4(x.a, k.a, m.a);
    split4(x.b, k.b, m.b);
  }
  // x = 2^k * (1 + f) with 1 + f in [sqrt(1/2), sqrt(2)), for positive normal
  // float x; 1 + f is a float, so f is exact.
  static void split_float(F x, D& k, D& f) {
    const __m256i bits = _mm256_castps_si256(x);
    const __m256i e =
        _mm256_srai_epi32(_mm256_sub_epi32(bits, _mm256_set1_epi32(kSqrtHalfBits)), 23);
    const __m256 m = _mm256_castsi256_ps(_mm256_sub_epi32(bits, _mm256_slli_epi32(e, 23)));
    k = {_mm256_cvtepi32_pd(_mm256_castsi256_si128(e)),
         _mm256_cvtepi32_pd(_mm256_extracti128_si256(e, 1))};
    f = to_d(_mm256_sub_ps(m, _mm256_set1_ps(1.0F)));
  }
};

// Two groups of eight in flight hide the latency of each lane's chains.
using Avx2Lanes = Twice<Avx2>;

}  // namespace
}  // namespace model::engine

#endif
