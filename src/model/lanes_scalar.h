// One lane at a time, with the math library's log: the lanes for any
// processor, and the template's own check on every machine.
#pragma once

#include "model/lanes.h"

namespace model::engine {
namespace {

// Gives the kernels the same set of operations as a SIMD lane type, with plain double, float and
// bool as the registers. Values are loaded, worked on and stored one at a time, and a comparison
// yields a bool that fand, fblend, any and bits then consume. It holds no state.
struct Scalar {
  static constexpr int N = 1;
  static constexpr bool kLibmLog = true;
  static constexpr bool kSplitWide = false;
  using D = double;
  using F = float;
  using M = bool;

  static D dset(double v) { return v; }
  static F fset(float v) { return v; }
  static D dload(const double* p) { return *p; }
  static void dstore(double* p, D v) { *p = v; }
  static F fload(const float* p) { return *p; }
  // A single float needs no vector alignment, so the aligned and unaligned forms are the same
  // here.
  static F floadu(const float* p) { return *p; }
  static void fstore(float* p, F v) { *p = v; }
  static void fstoreu(float* p, F v) { *p = v; }

  static D add(D a, D b) { return a + b; }
  static D sub(D a, D b) { return a - b; }
  static D mul(D a, D b) { return a * b; }
  static D div(D a, D b) { return a / b; }
  static D sqrt(D a) { return __builtin_sqrt(a); }
  static D libm_log(D a) { return ::log(a); }
  static F fadd(F a, F b) { return a + b; }
  static F fsub(F a, F b) { return a - b; }
  static F fmul(F a, F b) { return a * b; }
  static F to_f(D a) { return static_cast<float>(a); }
  // Rounds y to single first and then adds in single. Adding in double and rounding once could
  // give different bits.
  static void add_single_to(float* p, D y) { *p = static_cast<float>(y) + *p; }
  static D to_d(F a) { return static_cast<double>(a); }

  // As the SIMD max and min: the second operand unless the first wins.
  static F fmax(F a, F b) { return a > b ? a : b; }
  // A NaN in either operand makes the comparison false and returns b, so swapping the operands can
  // change the result.
  static F fmin(F a, F b) { return a < b ? a : b; }
  static D dmax(D a, D b) { return a > b ? a : b; }

  static M fle(F a, F b) { return a <= b; }
  static M fgt(F a, F b) { return a > b; }
  static M fne(F a, F b) { return a != b; }
  static M feq(F a, F b) { return a == b; }
  // Only bit 0 counts: mask(2) is false, mask(3) is true.
  static M mask(unsigned bits) { return (bits & 1U) != 0U; }
  static F fand(M m, F v) { return m ? v : 0.0F; }
  static F fblend(M m, F a, F b) { return m ? a : b; }
  static bool any(M m) { return m; }
  static unsigned bits(M m) { return m ? 1U : 0U; }
  // Written as a negated greater-than so that a NaN on either side gives true; s <= limit would
  // give false.
  static bool any_not_above(D s, D limit) { return !(s > limit); }
  // Works on the bit pattern of y as an integer. Masked results from 0 through 2 *
  // kMidpointMargin, both ends included, count as not clear.
  static bool clear_of_midpoints(D y) {
    return ((__builtin_bit_cast(std::uint64_t, y) + kMidpointShift) & kDroppedBits) >
           2 * kMidpointMargin;
  }
};

using ScalarLanes = Scalar;

}  // namespace
}  // namespace model::engine
