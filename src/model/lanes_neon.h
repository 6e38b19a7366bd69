// Four lanes of NEON on aarch64: floats in one 128-bit register, doubles in
// two, lane masks as all-ones words; two such groups in flight. NEON is part
// of every aarch64 processor, so the file needs no flags of its own. No fused
// multiply-add is used: each multiply and add below rounds on its own, and
// -ffp-contract=off keeps the compiler from joining them.
#pragma once

#include "model/lanes.h"
#include "model/lanes_twice.h"

#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>

namespace model::engine {
namespace {

// x = 2^k * m with m in [sqrt(1/2), sqrt(2)), for positive normal x.
void split2(float64x2_t x, float64x2_t& k, float64x2_t& m) {
  const uint64x2_t bits = vreinterpretq_u64_f64(x);
  const uint64x2_t t = vaddq_u64(bits, vdupq_n_u64(static_cast<std::uint64_t>(kSplitShift)));
  const uint64x2_t e = vshrq_n_u64(t, 52);
  k = vsubq_f64(
      vreinterpretq_f64_u64(vorrq_u64(e, vdupq_n_u64(static_cast<std::uint64_t>(kTwo52Bits)))),
      vdupq_n_f64(kTwo52AndBias));
  const uint64x2_t mant = vandq_u64(t, vdupq_n_u64(static_cast<std::uint64_t>(kMantissaField64)));
  m = vreinterpretq_f64_u64(
      vaddq_u64(mant, vdupq_n_u64(static_cast<std::uint64_t>(kSqrtHalfBits64))));
}

// All-ones in each 64-bit lane that lies clear of a rounding midpoint of
// single (see kMidpointMargin).
uint64x2_t clear2(float64x2_t y) {
  const uint64x2_t t = vandq_u64(vaddq_u64(vreinterpretq_u64_f64(y), vdupq_n_u64(kMidpointShift)),
                                 vdupq_n_u64(kDroppedBits));
  return vcgtq_u64(t, vdupq_n_u64(2 * kMidpointMargin));
}

struct Neon {
  static constexpr int N = 4;
  static constexpr bool kLibmLog = false;
  static constexpr bool kSplitWide = false;
  struct D {
    float64x2_t a, b;  // lanes 0..1 and 2..3
  };
  using F = float32x4_t;
  using M = uint32x4_t;

  static D dset(double v) { return {vdupq_n_f64(v), vdupq_n_f64(v)}; }
  static F fset(float v) { return vdupq_n_f32(v); }
  static void dstore(double* p, D v) {
    vst1q_f64(p, v.a);
    vst1q_f64(p + 2, v.b);
  }
  static D dload(const double* p) { return {vld1q_f64(p), vld1q_f64(p + 2)}; }
  static F fload(const float* p) { return vld1q_f32(p); }
  static F floadu(const float* p) { return vld1q_f32(p); }
  static void fstore(float* p, F v) { vst1q_f32(p, v); }
  static void fstoreu(float* p, F v) { vst1q_f32(p, v); }

  static D add(D x, D y) { return {vaddq_f64(x.a, y.a), vaddq_f64(x.b, y.b)}; }
  static D sub(D x, D y) { return {vsubq_f64(x.a, y.a), vsubq_f64(x.b, y.b)}; }
  static D mul(D x, D y) { return {vmulq_f64(x.a, y.a), vmulq_f64(x.b, y.b)}; }
  static D div(D x, D y) { return {vdivq_f64(x.a, y.a), vdivq_f64(x.b, y.b)}; }
  static D sqrt(D x) { return {vsqrtq_f64(x.a), vsqrtq_f64(x.b)}; }
  static F fadd(F a, F b) { return vaddq_f32(a, b); }
  static F fsub(F a, F b) { return vsubq_f32(a, b); }
  static F fmul(F a, F b) { return vmulq_f32(a, b); }
  static F to_f(D x) { return vcvt_high_f32_f64(vcvt_f32_f64(x.a), x.b); }
  static D to_d(F x) { return {vcvt_f64_f32(vget_low_f32(x)), vcvt_high_f64_f32(x)}; }

  // NEON's own max and min give NaN for a NaN operand (and maxnm the
  // number); the kernels want the second operand unless the first wins, as
  // the scalar lanes have it.
  static F fmax(F a, F b) { return vbslq_f32(vcgtq_f32(a, b), a, b); }
  static F fmin(F a, F b) { return vbslq_f32(vcltq_f32(a, b), a, b); }
  static D dmax(D x, D y) {
    return {vbslq_f64(vcgtq_f64(x.a, y.a), x.a, y.a), vbslq_f64(vcgtq_f64(x.b, y.b), x.b, y.b)};
  }

  // Ordered comparisons are false for NaN; fne is their complement, true.
  static M fle(F a, F b) { return vcleq_f32(a, b); }
  static M flt(F a, F b) { return vcltq_f32(a, b); }
  static M fgt(F a, F b) { return vcgtq_f32(a, b); }
  static M feq(F a, F b) { return vceqq_f32(a, b); }
  static M fne(F a, F b) { return vmvnq_u32(vceqq_f32(a, b)); }
  static M mor(M a, M b) { return vorrq_u32(a, b); }
  static M mask(unsigned bits) {
    constexpr std::uint32_t kLane[4] = {1, 2, 4, 8};
    return vtstq_u32(vdupq_n_u32(bits), vld1q_u32(kLane));
  }
  static F fand(M m, F v) { return vreinterpretq_f32_u32(vandq_u32(m, vreinterpretq_u32_f32(v))); }
  static F fblend(M m, F a, F b) { return vbslq_f32(m, a, b); }
  static bool any(M m) { return vmaxvq_u32(m) != 0U; }
  static bool all(M m) { return vminvq_u32(m) != 0U; }
  static unsigned bits(M m) {
    constexpr std::uint32_t kLane[4] = {1, 2, 4, 8};
    return vaddvq_u32(vandq_u32(m, vld1q_u32(kLane)));
  }
  static bool any_not_above(D s, D limit) {
    // Some lane is not above when not every lane is (NaN is never above).
    const uint64x2_t above = vandq_u64(vcgtq_f64(s.a, limit.a), vcgtq_f64(s.b, limit.b));
    return vminvq_u32(vreinterpretq_u32_u64(above)) == 0U;
  }
  static bool clear_of_midpoints(D y) {
    return vminvq_u32(vreinterpretq_u32_u64(vandq_u64(clear2(y.a), clear2(y.b)))) != 0U;
  }
  static void split(D x, D& k, D& m) {
    split2(x.a, k.a, m.a);
    split2(x.b, k.b, m.b);
  }
  // x = 2^k * (1 + f) with 1 + f in [sqrt(1/2), sqrt(2)), for positive normal
  // float x; 1 + f is a float, so f is exact.
  static void split_float(F x, D& k, D& f) {
    const int32x4_t bits = vreinterpretq_s32_f32(x);
    const int32x4_t e = vshrq_n_s32(vsubq_s32(bits, vdupq_n_s32(kSqrtHalfBits)), 23);
    const F m = vreinterpretq_f32_s32(vsubq_s32(bits, vshlq_n_s32(e, 23)));
    k = {vcvtq_f64_s64(vmovl_s32(vget_low_s32(e))), vcvtq_f64_s64(vmovl_high_s32(e))};
    f = to_d(vsubq_f32(m, vdupq_n_f32(1.0F)));
  }
};

// Two groups of four in flight hide the latency of each lane's chains; 32
// vector registers hold both without spilling.
using NeonLanes = Twice<Neon>;

}  // namespace
}  // namespace model::engine

#endif
