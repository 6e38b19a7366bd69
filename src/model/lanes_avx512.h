// Sixteen lanes of AVX-512: floats in one 512-bit register, doubles in two,
// lane masks in mask registers. For files built with -mavx512f -mavx512vl
// only.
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

// x = 2^k * m with m in [sqrt(1/2), sqrt(2)), for positive normal x.
void split8(__m512d x, __m512d& k, __m512d& m) {
  const __m512i bits = _mm512_castpd_si512(x);
  const __m512i t = _mm512_add_epi64(bits, _mm512_set1_epi64(kSplitShift));
  const __m512i e = _mm512_srli_epi64(t, 52);
  k = _mm512_sub_pd(_mm512_castsi512_pd(_mm512_or_si512(e, _mm512_set1_epi64(kTwo52Bits))),
                    _mm512_set1_pd(kTwo52AndBias));
  const __m512i mant = _mm512_and_si512(t, _mm512_set1_epi64(kMantissaField64));
  m = _mm512_castsi512_pd(_mm512_add_epi64(mant, _mm512_set1_epi64(kSqrtHalfBits64)));
}

// Lanes 0..7 and 8..15 of a float register, each widened to double.
__m512d low_half(__m512 x) {
  return _mm512_cvtps_pd(_mm512_castps512_ps256(x));
}
__m512d high_half(__m512 x) {
  return _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1)));
}

// The lanes whose low 29 bits lie within kMidpointMargin below the midpoint
// pattern 2^28 or less than that above it: (bits + 2^28 + kMidpointMargin)
// mod 2^29 < 2 * kMidpointMargin, a power of two, so one test of the bits
// above it.
static_assert((2 * kMidpointMargin & (2 * kMidpointMargin - 1)) == 0);
__mmask8 near_midpoint8(__m512d y) {
  const __m512i t = _mm512_add_epi64(_mm512_castpd_si512(y),
                                     _mm512_set1_epi64(static_cast<long long>(kMidpointShift)));
  return _mm512_testn_epi64_mask(
      t, _mm512_set1_epi64(static_cast<long long>(kDroppedBits & ~(2 * kMidpointMargin - 1))));
}

// The logarithm's table: c_j, the float nearest 1 / (1 + (j + 1/2) / 16),
// and -ln c_j rounded to double, for the top four bits j of a mantissa.
alignas(64) constexpr double kLogCentre[16] = {
    0x1.f07c2p-1,  0x1.d41d42p-1, 0x1.bacf92p-1, 0x1.a41a42p-1, 0x1.8f9c18p-1, 0x1.7d05f4p-1,
    0x1.6c16c2p-1, 0x1.5c9882p-1, 0x1.4e5e0ap-1, 0x1.414142p-1, 0x1.3521dp-1,  0x1.29e412p-1,
    0x1.1f7048p-1, 0x1.15b1e6p-1, 0x1.0c9714p-1, 0x1.041042p-1};
alignas(64) constexpr double kLogOfCentre[16] = {
    0x1.f82990e78338p-6,  0x1.6f0d272e56b4dp-4, 0x1.29552c41ff52ep-3, 0x1.9525a80f456b8p-3,
    0x1.fb918bd5e3e44p-3, 0x1.2e8e2bee11d31p-2, 0x1.5d1bda55809dp-2,  0x1.89a33a8c14264p-2,
    0x1.b44f791cc8f66p-2, 0x1.dd469dec1c4acp-2, 0x1.025529da5d1p-1,   0x1.154c3e3f4d5eep-1,
    0x1.2795e0e89b11bp-1, 0x1.393e0d2562a1ap-1, 0x1.4a4f87bb03ec9p-1, 0x1.5ad402d359f3cp-1};

// ln x for eight positive doubles that are floats (subnormal ones too):
// x = 2^k * m with m in [1, 2), c_j from the top four bits j of m's
// fraction, r = m * c_j - 1 (exact: m and c_j are floats; |r| < 0.0305), and
// ln x = k ln 2 - ln c_j + ln(1 + r), the last as r + r^2 p(r) with p the
// cubic nearest (r^-2 ln(1 + r) - 1 / r) in the weighted largest error over
// |r| <= 0.0305, which leaves less than 2^-37.4 out; the fused steps round
// once each. The table
// lookups read only the low four bits of each index, here j itself.
__m512d log8(__m512d x) {
  const __m512d k = _mm512_getexp_pd(x);
  const __m512d m = _mm512_getmant_pd(x, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src);
  const __m512i j = _mm512_srli_epi64(_mm512_castpd_si512(x), 48);
  const __m512d c =
      _mm512_permutex2var_pd(_mm512_load_pd(kLogCentre), j, _mm512_load_pd(kLogCentre + 8));
  const __m512d l =
      _mm512_permutex2var_pd(_mm512_load_pd(kLogOfCentre), j, _mm512_load_pd(kLogOfCentre + 8));
  const __m512d r = _mm512_fmsub_pd(m, c, _mm512_set1_pd(1.0));
  const __m512d r2 = _mm512_mul_pd(r, r);
  const __m512d low = _mm512_fmadd_pd(_mm512_set1_pd(0x1.55554f438c6f2p-2), r,
                                      _mm512_set1_pd(-0x1.fffffbdc07334p-2));
  const __m512d high = _mm512_fmadd_pd(_mm512_set1_pd(0x1.9a124c3644dddp-3), r,
                                       _mm512_set1_pd(-0x1.0038795edf9a2p-2));
  const __m512d series = _mm512_fmadd_pd(_mm512_mul_pd(r2, r2), high, _mm512_fmadd_pd(r2, low, r));
  return _mm512_add_pd(_mm512_fmadd_pd(k, _mm512_set1_pd(0x1.62e42fefa39efp-1), l), series);
}

struct Avx512 {
  static constexpr int N = 16;
  static constexpr bool kLibmLog = false;
  static constexpr bool kSplitWide = false;
  struct D {
    __m512d a, b;  // lanes 0..7 and 8..15
  };
  using F = __m512;
  using M = __mmask16;

  static D dset(double v) { return {_mm512_set1_pd(v), _mm512_set1_pd(v)}; }
  static F fset(float v) { return _mm512_set1_ps(v); }
  static void dstore(double* p, D v) {
    _mm512_store_pd(p, v.a);
    _mm512_store_pd(p + 8, v.b);
  }
  static D dload(const double* p) { return {_mm512_load_pd(p), _mm512_load_pd(p + 8)}; }
  static F fload(const float* p) { return _mm512_load_ps(p); }
  static F floadu(const float* p) { return _mm512_loadu_ps(p); }
  static void fstore(float* p, F v) { _mm512_store_ps(p, v); }
  static void fstoreu(float* p, F v) { _mm512_storeu_ps(p, v); }
  // Each lane rounded to single and stored, half by half.
  static void store_single(float* p, D v) {
    _mm256_store_ps(p, _mm512_cvtpd_ps(v.a));
    _mm256_store_ps(p + 8, _mm512_cvtpd_ps(v.b));
  }

  static D add(D x, D y) { return {_mm512_add_pd(x.a, y.a), _mm512_add_pd(x.b, y.b)}; }
  static D sub(D x, D y) { return {_mm512_sub_pd(x.a, y.a), _mm512_sub_pd(x.b, y.b)}; }
  static D mul(D x, D y) { return {_mm512_mul_pd(x.a, y.a), _mm512_mul_pd(x.b, y.b)}; }
  static D div(D x, D y) { return {_mm512_div_pd(x.a, y.a), _mm512_div_pd(x.b, y.b)}; }
  static D sqrt(D x) { return {_mm512_sqrt_pd(x.a), _mm512_sqrt_pd(x.b)}; }
  static F fadd(F a, F b) { return _mm512_add_ps(a, b); }
  static F fsub(F a, F b) { return _mm512_sub_ps(a, b); }
  static F fmul(F a, F b) { return _mm512_mul_ps(a, b); }
  static F fdiv(F a, F b) { return _mm512_div_ps(a, b); }
  static F to_f(D x) {
    const __m256 lo = _mm512_cvtpd_ps(x.a);
    const __m256 hi = _mm512_cvtpd_ps(x.b);
    return _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(lo)), _mm256_castps_pd(hi), 1));
  }
  static D to_d(F x) { return {low_half(x), high_half(x)}; }
  static D widen_load(const float* p) {
    return {_mm512_cvtps_pd(_mm256_loadu_ps(p)), _mm512_cvtps_pd(_mm256_loadu_ps(p + 8))};
  }
  // Each lane rounded to single and widened back, half by half.
  static D round_single(D x) {
    return {_mm512_cvtps_pd(_mm512_cvtpd_ps(x.a)), _mm512_cvtps_pd(_mm512_cvtpd_ps(x.b))};
  }

  // The second operand when either is NaN, as the instructions define.
  static F fmax(F a, F b) { return _mm512_max_ps(a, b); }
  static F fmin(F a, F b) { return _mm512_min_ps(a, b); }
  static D dmax(D x, D y) { return {_mm512_max_pd(x.a, y.a), _mm512_max_pd(x.b, y.b)}; }

  static M fle(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
  static M flt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
  static M fgt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
  static M feq(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
  static M fne(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_NEQ_UQ); }
  static M mask(unsigned bits) { return static_cast<M>(bits & 0xFFFFU); }
  static F fand(M m, F v) { return _mm512_maskz_mov_ps(m, v); }
  static F fadd_masked(M m, F x, F y) { return _mm512_mask_add_ps(y, m, x, y); }
  static F fblend(M m, F a, F b) { return _mm512_mask_blend_ps(m, b, a); }
  static bool any(M m) { return m != 0; }
  static bool all(M m) { return m == 0xFFFF; }
  static unsigned bits(M m) { return m; }
  static bool any_not_above(D s, D limit) {
    return (_mm512_cmp_pd_mask(s.a, limit.a, _CMP_NGT_UQ) |
            _mm512_cmp_pd_mask(s.b, limit.b, _CMP_NGT_UQ)) != 0;
  }
  static bool clear_of_midpoints(D y) {
    return (static_cast<unsigned>(near_midpoint8(y.a)) | near_midpoint8(y.b)) == 0U;
  }

  // x = 2^k * (1 + f) with 1 + f in [sqrt(1/2), sqrt(2)), for positive normal
  // float x; 1 + f is a float, so f is exact.
  static void split_float(F x, D& k, D& f) {
    const __m512i bits = _mm512_castps_si512(x);
    const __m512i e =
        _mm512_srai_epi32(_mm512_sub_epi32(bits, _mm512_set1_epi32(kSqrtHalfBits)), 23);
    const __m512 m = _mm512_castsi512_ps(_mm512_sub_epi32(bits, _mm512_slli_epi32(e, 23)));
    k = {_mm512_cvtepi32_pd(_mm512_castsi512_si256(e)),
         _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(e, 1))};
    f = to_d(_mm512_sub_ps(m, _mm512_set1_ps(1.0F)));
  }
  static void split(D x, D& k, D& m) {
    split8(x.a, k.a, m.a);
    split8(x.b, k.b, m.b);
  }

  // ln u for every positive float u (subnormal ones included) from its
  // lanes widened to double.
  static D log_wide(D u) { return {log8(u.a), log8(u.b)}; }
};

using Avx512Lanes = Avx512;

}  // namespace
}  // namespace model::engine

#endif
