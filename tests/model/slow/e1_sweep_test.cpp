#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "model/e1.h"
#include "model/engine_host.h"
#include "model/model.h"
#include "support/bits.h"

namespace {

using testsupport::bits;
using testsupport::from_bits;

// ---- The reference ---------------------------------------------------------
//
// Written once for long double and for __float128 (whose + - * / come from
// the compiler's own support library) and kept apart from what it checks:
// its own logarithm and exponential, the series of Ein with positive terms up
// to 1 and the sum over Laguerre polynomials above, where the code under test
// has polynomial fits, the alternating series and the continued fraction.

using quad = __float128;

// gamma = kGammaHi + kGammaLo, ln 2 = kLn2Hi + kLn2Lo, both to 2^-116 or
// better; kLn2Hi has 48 bits, so k * kLn2Hi is exact for k below 2^16.
constexpr long double kGammaHi = 0x1.2788cfc6fb618f4ap-1L;
constexpr long double kGammaLo = -0x1.720e03f7f569a54ap-67L;
constexpr double kLn2Hi = 0x1.62e42fefa39e0p-1;
constexpr long double kLn2Lo = 0x1.e6af278ece600fccp-50L;

// Terms below this share of a sum are dropped.
template <class T>
constexpr T kNegligible = 0;
template <>
constexpr long double kNegligible<long double> = 0x1p-70L;
template <>
constexpr quad kNegligible<quad> = static_cast<quad>(0x1p-120L);

// What each reference is trusted to, with room: the sweep checks the long
// double one against the __float128 one at a sample of floats, and that one
// against published values to 2^-100.
constexpr long double kRefError = 0x1p-52L;
constexpr long double kQuadError = 0x1p-100L;

template <class T>
T magnitude(T x) {
  return x < 0 ? -x : x;
}

// ln u: u = 2^e m with m in [sqrt(1/2), sqrt(2)), ln m = 2 atanh((m-1)/(m+1)).
template <class T>
T log_of(float u) {
  int e = 0;
  float m = std::frexp(u, &e);
  if (m < 0.70710678F) {
    m *= 2.0F;
    --e;
  }
  const T s = (static_cast<T>(m) - 1) / (static_cast<T>(m) + 1);
  const T s2 = s * s;
  T sum = 0;
  T power = s;
  for (int k = 0;; ++k) {
    const T term = power / static_cast<T>(2 * k + 1);
    sum += term;
    if (magnitude(term) <= kNegligible<T> * magnitude(sum)) break;
    power *= s2;
  }
  const T ln2 = static_cast<T>(kLn2Hi) + static_cast<T>(kLn2Lo);
  return static_cast<T>(e) * ln2 + 2 * sum;
}

// e^-u for u in [0, 160]: u = k ln 2 + r, |r| <= 0.35, with u - k kLn2Hi
// exact, then the Taylor series of e^-r.
template <class T>
T exp_minus(float u) {
  const int k = static_cast<int>(std::nearbyint(static_cast<double>(u) / kLn2Hi));
  const T r = (static_cast<T>(u) - static_cast<T>(k) * static_cast<T>(kLn2Hi)) -
              static_cast<T>(k) * static_cast<T>(kLn2Lo);
  T sum = 1;
  T term = 1;
  for (int n = 1;; ++n) {
    term = -term * r / static_cast<T>(n);
    sum += term;
    if (magnitude(term) <= kNegligible<T> * sum) break;
  }
  return sum * static_cast<T>(std::ldexp(1.0, -k));
}

// E1(u) = -gamma - ln u + e^-u * sum of u^n H_n / n!, H_n harmonic.
template <class T>
T e1_by_series(float u) {
  const auto x = static_cast<T>(u);
  T power = 1;  // u^n / n!
  T harmonic = 0;
  T sum = 0;
  for (int n = 1;; ++n) {
    const auto N = static_cast<T>(n);
    power = power * x / N;
    harmonic += 1 / N;
    const T term = power * harmonic;
    sum += term;
    if (term <= kNegligible<T> * sum) break;
  }
  const T gamma = static_cast<T>(kGammaHi) + static_cast<T>(kGammaLo);
  return (-gamma - log_of<T>(u)) + exp_minus<T>(u) * sum;
}

// E1(u) = e^-u * sum over n >= 0 of 1 / ((n+1) L_n(-u) L_(n+1)(-u)). With
// M_n = n! L_n(-u), which grows without a division, term n is
// (n!)^2 / (M_n M_(n+1)); the terms are positive and fall like e^-4sqrt(n u).
template <class T>
T e1_by_laguerre(float u) {
  const auto x = static_cast<T>(u);
  T previous = 1;  // M_0
  T current = 1 + x;
  T square = 1;  // (n!)^2
  T sum = 0;
  for (int n = 0;; ++n) {
    const T term = square / (previous * current);
    sum += term;
    if (term <= kNegligible<T> * sum) break;
    const auto N = static_cast<T>(n + 1);
    const T next = (2 * N + 1 + x) * current - N * N * previous;
    previous = current;
    current = next;
    square *= N * N;
  }
  return exp_minus<T>(u) * sum;
}

template <class T>
T e1_reference(float u) {
  return u <= 1.0F ? e1_by_series<T>(u) : e1_by_laguerre<T>(u);
}

// More than the rounding of r -/+ reach, as a share of r.
template <class T>
constexpr long double kEndRounding = 0;
template <>
constexpr long double kEndRounding<long double> = 0x1p-63L;
template <>
constexpr long double kEndRounding<quad> = 0x1p-112L;

// The float nearest to every value within rel * r of r, or NaN when they
// round to two floats.
template <class T>
float decided(T r, long double rel) {
  const T reach = r * static_cast<T>(rel + kEndRounding<T>);
  const auto low = static_cast<float>(r - reach);
  const auto high = static_cast<float>(r + reach);
  return low == high ? low : NAN;
}

template <class T>
long double relative_error(T value, T reference) {
  return static_cast<long double>(magnitude(value - reference) / reference);
}

TEST(E1Reference, QuadAgreesWithPublishedValues) {
  // E1 at each float u to 106 bits (hi + lo), from an evaluation to 60 digits.
  const struct {
    float u;
    double hi, lo;
  } cases[] = {
      {0x1p-40F, 0x1.b260f56d54bbap+4, 0x1.d995ceac81fcep-51},       // 27.1486715574971890107
      {1.0E-10F, 0x1.672d9c2864290p+4, -0x1.789056e4f995bp-50},      // 22.4486352517874921100
      {0.1F, 0x1.d2ab24c698b7bp+0, -0x1.88650aff187e5p-54},          // 1.82292394493626255620
      {0.5F, 0x1.1e9aa50574b82p-1, -0x1.22b9436493b6ep-55},          // 0.559773594776160811746
      {1.0F, 0x1.c14c5d3bf8f94p-3, -0x1.c13d445046987p-57},          // 0.219383934395520273677
      {0x1.000002p0F, 0x1.c14c575923777p-3, 0x1.b5223a618d94cp-58},  // 0.219383890540878679171
      {2.0F, 0x1.9097cdc7f6560p-5, 0x1.f184878b322d1p-60},           // 0.0489005107080611195672
      {10.0F, 0x1.16f82eb2ae2e0p-18, -0x1.b120e29d974ddp-72},        // 4.15696892968532427740e-6
      {50.0F, 0x1.24b743abe9216p-78, -0x1.b1dbc7902b177p-134},       // 3.78326402955045901869e-24
      {100.0F, 0x1.0d2de0934c09fp-151, 0x1.38d45ac43a5d2p-206},      // 3.68359776168203218023e-46
      {160.0F, 0x1.c998a6d6e17e0p-239, 0x1.cc57347c3af00p-294},      // 2.02336191509996798750e-72
  };
  for (const auto& c : cases) {
    const quad published = static_cast<quad>(c.hi) + static_cast<quad>(c.lo);
    EXPECT_LE(relative_error(e1_reference<quad>(c.u), published), kQuadError) << "u = " << c.u;
    EXPECT_LE(relative_error(e1_reference<long double>(c.u), static_cast<long double>(published)),
              kRefError)
        << "u = " << c.u;
  }
}

// ---- The sweep -------------------------------------------------------------

constexpr std::uint32_t kBits160 = 0x43200000;  // 160.0F
// Every float whose bits are a multiple of this is also checked against the
// __float128 reference.
constexpr std::uint32_t kSampleStride = 4093;
// How many floats of each kind the report lists.
constexpr int kKeep = 8;

struct Tally {
  std::uint64_t checked = 0;
  std::uint64_t wrong = 0;
  std::uint32_t wrong_bits[kKeep] = {};
  std::uint64_t double_outside = 0;  // e1_double beyond its bound
  long double double_worst = 0;      // its largest error against the reference
  std::uint32_t double_worst_bits = 0;
  std::uint64_t settled_by_long = 0;  // E1 needed e1_long
  std::uint32_t settled_bits[kKeep] = {};
  std::uint64_t long_undecided = 0;  // ... and e1_long could not decide either
  std::uint64_t close_calls = 0;     // the long double reference could not decide
  std::uint64_t unresolved = 0;      // nor could the __float128 one
  std::uint64_t sampled = 0;
  long double reference_worst = 0;  // long double reference against __float128
  long double long_worst = 0;       // e1_long against __float128
  std::uint64_t long_outside = 0;
  std::uint64_t zeros = 0, subnormals = 0, clamped = 0;
};

void keep(std::uint32_t* list, std::uint64_t count, std::uint32_t b) {
  if (count <= kKeep) list[count - 1] = b;
}

// Checks e1_long against the __float128 reference q at u.
void compare_long(float u, quad q, Tally& t) {
  const long double err =
      relative_error(static_cast<quad>(model::e1_long(static_cast<double>(u))), q);
  t.long_worst = std::max(t.long_worst, err);
  if (err > model::kE1LongError) ++t.long_outside;
}

void check_one(std::uint32_t b, Tally& t) {
  const float u = from_bits(b);
  float w = -1.0F;
  model::E1(u, w);
  ++t.checked;
  if (w == 0.0F) ++t.zeros;
  if (w > 0.0F && w < 0x1p-126F) ++t.subnormals;
  if (w == 34.0F) ++t.clamped;

  const long double r = e1_reference<long double>(u);
  float nearest = decided(r, kRefError);
  if (std::isnan(nearest)) {
    ++t.close_calls;
    nearest = decided(e1_reference<quad>(u), kQuadError);
    if (std::isnan(nearest)) ++t.unresolved;
  }
  const float expected = std::min(nearest, 34.0F);
  if (bits(w) != bits(expected)) keep(t.wrong_bits, ++t.wrong, b);

  // The bound that the rounding test in E1 relies on, less twice the
  // reference's own.
  const double d = model::e1_double(static_cast<double>(u));
  const long double err = relative_error(static_cast<long double>(d), r);
  if (err > t.double_worst) {
    t.double_worst = err;
    t.double_worst_bits = b;
  }
  if (err > static_cast<long double>(model::kE1DoubleError) - 2 * kRefError) ++t.double_outside;
  if (model::e1_near_midpoint(d, model::kE1DoubleError) && u >= 0x1p-50F && u < 104.0F) {
    keep(t.settled_bits, ++t.settled_by_long, b);
    const long double l = model::e1_long(static_cast<double>(u));
    if (model::e1_near_midpoint(l, model::kE1LongError)) ++t.long_undecided;
    compare_long(u, e1_reference<quad>(u), t);
  }

  if (b % kSampleStride == 0) {
    ++t.sampled;
    const quad q = e1_reference<quad>(u);
    t.reference_worst = std::max(t.reference_worst, relative_error(static_cast<quad>(r), q));
    compare_long(u, q, t);
  }
}

void merge(Tally& all, const Tally& t) {
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(t.wrong, kKeep); ++i) {
    if (all.wrong < kKeep) all.wrong_bits[all.wrong] = t.wrong_bits[i];
    ++all.wrong;
  }
  all.wrong += t.wrong - std::min<std::uint64_t>(t.wrong, kKeep);
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(t.settled_by_long, kKeep); ++i) {
    if (all.settled_by_long < kKeep) all.settled_bits[all.settled_by_long] = t.settled_bits[i];
    ++all.settled_by_long;
  }
  all.settled_by_long += t.settled_by_long - std::min<std::uint64_t>(t.settled_by_long, kKeep);
  all.checked += t.checked;
  all.double_outside += t.double_outside;
  if (t.double_worst > all.double_worst) {
    all.double_worst = t.double_worst;
    all.double_worst_bits = t.double_worst_bits;
  }
  all.long_undecided += t.long_undecided;
  all.close_calls += t.close_calls;
  all.unresolved += t.unresolved;
  all.sampled += t.sampled;
  all.reference_worst = std::max(all.reference_worst, t.reference_worst);
  all.long_worst = std::max(all.long_worst, t.long_worst);
  all.long_outside += t.long_outside;
  all.zeros += t.zeros;
  all.subnormals += t.subnormals;
  all.clamped += t.clamped;
}

double log2_of(long double x) {
  return x > 0 ? static_cast<double>(std::log2(x)) : -HUGE_VAL;
}

// Every positive float up to 160.0, in interleaved blocks across the
// processors the process may use.
TEST(E1Sweep, EveryPositiveFloatUpTo160IsCorrectlyRounded) {
  const auto threads = static_cast<unsigned>(model::engine::processors());
  constexpr std::uint32_t kBlock = 1U << 16;
  std::atomic<std::uint32_t> next_block{0};
  std::vector<Tally> tallies(threads);
  const auto start = std::chrono::steady_clock::now();

  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) {
    pool.emplace_back([&, i] {
      for (;;) {
        const std::uint32_t block = next_block.fetch_add(1);
        const std::uint64_t lo = std::uint64_t{block} * kBlock + 1;
        if (lo > kBits160) break;
        const std::uint64_t hi = std::min<std::uint64_t>(lo + kBlock - 1, kBits160);
        for (std::uint64_t b = lo; b <= hi; ++b)
          check_one(static_cast<std::uint32_t>(b), tallies[i]);
      }
    });
  }
  for (auto& th : pool) th.join();

  Tally all;
  for (const auto& t : tallies) merge(all, t);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "%llu floats on %u threads in %.1f s: %llu zero, %llu subnormal, %llu clamped to 34\n",
      static_cast<unsigned long long>(all.checked), threads, seconds,
      static_cast<unsigned long long>(all.zeros), static_cast<unsigned long long>(all.subnormals),
      static_cast<unsigned long long>(all.clamped));
  std::printf(
      "e1_double: largest error 2^%.2f at %a; %llu settled by e1_long, %llu undecided there\n",
      log2_of(all.double_worst), static_cast<double>(from_bits(all.double_worst_bits)),
      static_cast<unsigned long long>(all.settled_by_long),
      static_cast<unsigned long long>(all.long_undecided));
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(all.settled_by_long, kKeep); ++i) {
    std::printf("  settled by e1_long: %08x (%a)\n", all.settled_bits[i],
                static_cast<double>(from_bits(all.settled_bits[i])));
  }
  std::printf(
      "reference: %llu close calls for __float128, %llu unresolved; at %llu samples "
      "its largest error 2^%.2f, e1_long's 2^%.2f\n",
      static_cast<unsigned long long>(all.close_calls),
      static_cast<unsigned long long>(all.unresolved), static_cast<unsigned long long>(all.sampled),
      log2_of(all.reference_worst), log2_of(all.long_worst));

  EXPECT_EQ(all.checked, std::uint64_t{kBits160});
  EXPECT_EQ(all.wrong, 0U);
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(all.wrong, kKeep); ++i) {
    ADD_FAILURE() << "wrongly rounded at u bits " << std::hex << all.wrong_bits[i];
  }
  EXPECT_EQ(all.unresolved, 0U);
  EXPECT_EQ(all.double_outside, 0U);
  EXPECT_EQ(all.long_outside, 0U);
  EXPECT_LE(all.reference_worst, kRefError);
  // E1 is 0 from about 99.4 on; subnormal just before; 34 below about 9.6e-16.
  EXPECT_GT(all.zeros, 0U);
  EXPECT_GT(all.subnormals, 0U);
  EXPECT_GT(all.clamped, 0U);
}

}  // namespace
