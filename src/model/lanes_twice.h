// A lane type of two registers of another: for the instruction sets whose
// registers hold too few lanes for the kernels' long dependency chains.
// Included only by the instruction-set files, after their lane type; internal
// linkage, for the reason lanes.h gives.
#pragma once

namespace model::engine {
namespace {

// Two registers per lane group: twice the lanes, and two independent chains
// of latency in flight, which the long dependency chains of a lane need.
template <class V>
struct Twice {
  // Lanes 0 to V::N - 1 live in a and the rest in b, in memory order. With V::N of 4, N is 8 and b
  // starts at p + 4. Every load, store and bit mask below keeps to this order.
  static constexpr int N = 2 * V::N;
  static constexpr bool kLibmLog = V::kLibmLog;
  static constexpr bool kSplitWide = V::kSplitWide;
  // True only where V declares the constant and it is true; a V without it gives false instead of
  // a compile error.
  static constexpr bool kTermsByDivision = requires { requires V::kTermsByDivision; };
  // D, F and M are separate aggregates, so they cannot be mixed by accident. The braced returns
  // below fill a first, then b.
  struct D {
    typename V::D a, b;
  };
  struct F {
    typename V::F a, b;
  };
  struct M {
    typename V::M a, b;
  };

  static D dset(double v) { return {V::dset(v), V::dset(v)}; }
  static F fset(float v) { return {V::fset(v), V::fset(v)}; }
  static void dstore(double* p, D v) {
    V::dstore(p, v.a);
    V::dstore(p + V::N, v.b);
  }
  static D dload(const double* p) { return {V::dload(p), V::dload(p + V::N)}; }
  // Whatever alignment V::fload asks for must hold at both p and p + V::N.
  static F fload(const float* p) { return {V::fload(p), V::fload(p + V::N)}; }
  static F floadu(const float* p) { return {V::floadu(p), V::floadu(p + V::N)}; }
  static void fstore(float* p, F v) {
    V::fstore(p, v.a);
    V::fstore(p + V::N, v.b);
  }
  static void fstoreu(float* p, F v) {
    V::fstoreu(p, v.a);
    V::fstoreu(p + V::N, v.b);
  }
  // The lane type's own ways to widen from memory, narrow to it and round
  // in place, where it has them.
  static D widen_load(const float* p) requires requires { V::widen_load(p); }
  { return {V::widen_load(p), V::widen_load(p + V::N)}; }
  // The constraint removes this member where V has no such operation, so a requires test on Twice
  // answers as it would on V. The other constrained members work the same way.
  static void store_single(float* p, D v) requires requires { V::store_single(p, v.a); }
  {
    V::store_single(p, v.a);
    V::store_single(p + V::N, v.b);
  }
  static D round_single(D x) requires requires { V::round_single(x.a); }
  { return {V::round_single(x.a), V::round_single(x.b)}; }
  // p advances by V::N for the second half, while x is one value shared by all lanes.
  static D widened_square_of_difference(const float* p, float x) requires requires {
    V::widened_square_of_difference(p, x);
  }
  { return {V::widened_square_of_difference(p, x), V::widened_square_of_difference(p + V::N, x)}; }
  static D add(D x, D y) { return {V::add(x.a, y.a), V::add(x.b, y.b)}; }
  static D sub(D x, D y) { return {V::sub(x.a, y.a), V::sub(x.b, y.b)}; }
  static D mul(D x, D y) { return {V::mul(x.a, y.a), V::mul(x.b, y.b)}; }
  static D div(D x, D y) { return {V::div(x.a, y.a), V::div(x.b, y.b)}; }
  // Operands go to V in the order given, so the meaning and the rounding are those of V::madd.
  static D madd(D x, D y, D z) requires requires { V::madd(x.a, y.a, z.a); }
  { return {V::madd(x.a, y.a, z.a), V::madd(x.b, y.b, z.b)}; }
  static D nmadd(D x, D y, D z) requires requires { V::nmadd(x.a, y.a, z.a); }
  { return {V::nmadd(x.a, y.a, z.a), V::nmadd(x.b, y.b, z.b)}; }
  static D sqrt(D x) { return {V::sqrt(x.a), V::sqrt(x.b)}; }
  static F fadd(F x, F y) { return {V::fadd(x.a, y.a), V::fadd(x.b, y.b)}; }
  static F fsub(F x, F y) { return {V::fsub(x.a, y.a), V::fsub(x.b, y.b)}; }
  static F fmul(F x, F y) { return {V::fmul(x.a, y.a), V::fmul(x.b, y.b)}; }
  static F fdiv(F x, F y) requires requires { V::fdiv(x.a, y.a); }
  { return {V::fdiv(x.a, y.a), V::fdiv(x.b, y.b)}; }
  // Halves map one to one between D and F, since V::F and V::D both carry V::N lanes; nothing
  // crosses from a to b.
  static F to_f(D x) { return {V::to_f(x.a), V::to_f(x.b)}; }
  static D to_d(F x) { return {V::to_d(x.a), V::to_d(x.b)}; }
  static F fmax(F x, F y) { return {V::fmax(x.a, y.a), V::fmax(x.b, y.b)}; }
  static F fmin(F x, F y) { return {V::fmin(x.a, y.a), V::fmin(x.b, y.b)}; }
  static D dmax(D x, D y) { return {V::dmax(x.a, y.a), V::dmax(x.b, y.b)}; }
  static M fle(F x, F y) { return {V::fle(x.a, y.a), V::fle(x.b, y.b)}; }
  // Unconstrained: a V without flt can still be wrapped, and only a call to this member fails to
  // compile. The same holds for mor, all, split and split_float.
  static M flt(F x, F y) { return {V::flt(x.a, y.a), V::flt(x.b, y.b)}; }
  static M fgt(F x, F y) { return {V::fgt(x.a, y.a), V::fgt(x.b, y.b)}; }
  static M feq(F x, F y) { return {V::feq(x.a, y.a), V::feq(x.b, y.b)}; }
  static M fne(F x, F y) { return {V::fne(x.a, y.a), V::fne(x.b, y.b)}; }
  static F fand(M m, F v) { return {V::fand(m.a, v.a), V::fand(m.b, v.b)}; }
  static F fblend(M m, F x, F y) { return {V::fblend(m.a, x.a, y.a), V::fblend(m.b, x.b, y.b)}; }
  static M mor(M x, M y) { return {V::mor(x.a, y.a), V::mor(x.b, y.b)}; }
  // The low half receives the bits untrimmed, so V::mask must ignore those from V::N up. With V::N
  // of 4, mask(0xB2) builds a from 0x2 and b from 0xB.
  static M mask(unsigned bits) { return {V::mask(bits), V::mask(bits >> V::N)}; }
  // Merging the halves first leaves a single test, at the price of needing V::mor as well as
  // V::any.
  static bool any(M m) { return V::any(V::mor(m.a, m.b)); }
  static bool all(M m) { return V::all(m.a) && V::all(m.b); }
  // The inverse of mask: the shift binds tighter than the or, so halves 0x2 and 0xB with V::N of 4
  // give 0xB2. V::bits must leave the bits from V::N up clear, or they would mix with b's.
  static unsigned bits(M m) { return V::bits(m.a) | V::bits(m.b) << V::N; }
  // One failing lane in either half is enough, hence the or; the second half is tested only when
  // the first gives false.
  static bool any_not_above(D s, D limit) {
    return V::any_not_above(s.a, limit.a) || V::any_not_above(s.b, limit.b);
  }
  static bool clear_of_midpoints(D y) {
    // A V that can test two registers in one call is preferred.
    if constexpr (requires { V::clear_of_midpoints(y.a, y.b); }) {
      return V::clear_of_midpoints(y.a, y.b);
    } else {
      // Otherwise both halves must be clear, since one doubtful lane decides for the whole group.
      return V::clear_of_midpoints(y.a) && V::clear_of_midpoints(y.b);
    }
  }
  // The halves update adjacent runs of V::N floats, so N floats from p on are read and written.
  static void add_single_to(float* p, D y) requires requires { V::add_single_to(p, y.a); }
  {
    V::add_single_to(p, y.a);
    V::add_single_to(p + V::N, y.b);
  }
  // x is taken by value, so k or m may be the caller's own x without spoiling the second half.
  static void split(D x, D& k, D& m) {
    V::split(x.a, k.a, m.a);
    V::split(x.b, k.b, m.b);
  }
  static void split_float(F x, D& k, D& f) {
    V::split_float(x.a, k.a, f.a);
    V::split_float(x.b, k.b, f.b);
  }
};

}  // namespace
}  // namespace model::engine
