// Eight lanes of AVX-512: doubles in 512-bit registers, floats in 256-bit
// ones, lane masks in mask registers; two such groups in flight. For files
// built with -mavx512f -mavx512vl only.
#pragma once

#include "model/lanes.h"

#if defined(__AVX512F__) && defined(__AVX512VL__)
// GCC 12's intrinsics pass an uninitialised register as the unused merge
// source of several unmasked AVX-512 instructions and then warn about it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace model::engine {
namespace {

struct Avx512 {
  static constexpr int N = 8;
  static constexpr bool kLibmLog = false;
  using D = __m512d;
  using F = __m256;
  using M = __mmask8;

  static D dset(double v) { return _mm512_set1_pd(v); }
  static F fset(float v) { return _mm256_set1_ps(v); }
  static void dstore(double* p, D v) { _mm512_store_pd(p, v); }
  static F fload(const float* p) { return _mm256_load_ps(p); }
  static F floadu(const float* p) { return _mm256_loadu_ps(p); }
  static void fstore(float* p, F v) { _mm256_store_ps(p, v); }
  static void fstoreu(float* p, F v) { _mm256_storeu_ps(p, v); }

  static D add(D a, D b) { return _mm512_add_pd(a, b); }
  static D sub(D a, D b) { return _mm512_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm512_mul_pd(a, b); }
  static D div(D a, D b) { return _mm512_div_pd(a, b); }
  static D sqrt(D a) { return _mm512_sqrt_pd(a); }
  static F fadd(F a, F b) { return _mm256_add_ps(a, b); }
  static F fsub(F a, F b) { return _mm256_sub_ps(a, b); }
  static F fmul(F a, F b) { return _mm256_mul_ps(a, b); }
  static __m512 join(F lo, F hi) {
    return _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(lo)), _mm256_castps_pd(hi), 1));
  }
  // Two divisions in one instruction of twice the width.
  static void fdiv2(F a1, F a2, F b1, F b2, F& q1, F& q2) {
    const __m512 q = _mm512_div_ps(join(a1, a2), join(b1, b2));
    q1 = _mm512_castps512_ps256(q);
    q2 = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(q), 1));
  }
  static F to_f(D a) { return _mm512_cvtpd_ps(a); }
  static D to_d(F a) { return _mm512_cvtps_pd(a); }

  // The second operand when either is NaN, as the instructions define.
  static F fmax(F a, F b) { return _mm256_max_ps(a, b); }
  static F fmin(F a, F b) { return _mm256_min_ps(a, b); }
  static D dmax(D a, D b) { return _mm512_max_pd(a, b); }

  static M fle(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_LE_OQ); }
  static M flt(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_LT_OQ); }
  static M fgt(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_GT_OQ); }
  static M fge(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_GE_OQ); }
  static F fabs(F a) {
    return _mm256_and_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
  }
  // 2^(E - 25) for |a| in [2^E, 2^(E + 1)); 0 for 0, subnormals and the
  // smallest normals.
  static F quarter_ulp(F a) {
    const __m256i e = _mm256_and_si256(_mm256_castps_si256(a),
                                       _mm256_set1_epi32(static_cast<int>(kExponentField)));
    return _mm256_castsi256_ps(_mm256_max_epi32(
        _mm256_sub_epi32(e, _mm256_set1_epi32(kQuarterUlpStep)), _mm256_setzero_si256()));
  }
  static M feq(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
  static M fne(F a, F b) { return _mm256_cmp_ps_mask(a, b, _CMP_NEQ_UQ); }
  static M mand(M a, M b) { return static_cast<M>(a & b); }
  static M mor(M a, M b) { return static_cast<M>(a | b); }
  static M mask(unsigned bits) { return static_cast<M>(bits & 0xFFU); }
  static F fand(M m, F v) { return _mm256_maskz_mov_ps(m, v); }
  static F fblend(M m, F a, F b) { return _mm256_mask_blend_ps(m, b, a); }
  static bool any(M m) { return m != 0; }
  static bool all(M m) { return m == 0xFF; }
  static unsigned bits(M m) { return m; }
  static bool any_not_above(D s, D limit) { return _mm512_cmp_pd_mask(s, limit, _CMP_NGT_UQ) != 0; }
  static bool clear_of_midpoints(D y) {
    const __m512i t = _mm512_and_si512(
        _mm512_add_epi64(_mm512_castpd_si512(y),
                         _mm512_set1_epi64(static_cast<long long>(kMidpointShift))),
        _mm512_set1_epi64(static_cast<long long>(kDroppedBits)));
    return _mm512_cmpgt_epi64_mask(
               t, _mm512_set1_epi64(static_cast<long long>(2 * kMidpointMargin))) == 0xFF;
  }

  // x = 2^k * (1 + f) with 1 + f in [sqrt(1/2), sqrt(2)), for positive normal
  // float x; 1 + f is a float, so f is exact.
  static void split_float(F x, D& k, D& f) {
    const __m256i bits = _mm256_castps_si256(x);
    const __m256i e =
        _mm256_srai_epi32(_mm256_sub_epi32(bits, _mm256_set1_epi32(kSqrtHalfBits)), 23);
    const __m256 m = _mm256_castsi256_ps(_mm256_sub_epi32(bits, _mm256_slli_epi32(e, 23)));
    k = _mm512_cvtepi32_pd(e);
    f = _mm512_cvtps_pd(_mm256_sub_ps(m, _mm256_set1_ps(1.0F)));
  }
  // x = 2^k * m with m in [sqrt(1/2), sqrt(2)), for positive normal x.
  static void split(D x, D& k, D& m) {
    const __m512i bits = _mm512_castpd_si512(x);
    const __m512i t = _mm512_add_epi64(bits, _mm512_set1_epi64(kSplitShift));
    const __m512i e = _mm512_srli_epi64(t, 52);
    k = _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(e, _mm512_set1_epi64(kTwo52Bits))),
                      _mm512_set1_pd(kTwo52AndBias));
    const __m512i mant = _mm512_and_si512(t, _mm512_set1_epi64(kMantissaField64));
    m = _mm512_castsi512_pd(_mm512_add_epi64(mant, _mm512_set1_epi64(kSqrtHalfBits64)));
  }
};

using Avx512Lanes = Twice<Avx512>;

}  // namespace
}  // namespace model::engine

#endif
