// Exhaustive checks of the exact well function in the lanes: every float u
// up to a little past the reach through each path against exact_w(), with
// the lanes left to exact_w() counted, and the lanes' double E1 above 1
// against a long double reference of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "model/engine.h"
#include "model/engine_kernels.h"
#include "model/probe/lanes_probe.h"

namespace {

using lanes_probe::Path;

std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}
float from_bits(std::uint32_t b) {
  return std::bit_cast<float>(b);
}

unsigned workers() {
  return std::max(2U, std::thread::hardware_concurrency());
}

std::vector<const Path*> paths() {
  std::vector<const Path*> out;
  for (const Path* p :
       {lanes_probe::avx512, lanes_probe::avx2, lanes_probe::neon, lanes_probe::scalar}) {
    if (p != nullptr && model::engine_use(p->name, 1)) out.push_back(p);
  }
  model::engine_use("", 0);
  return out;
}

constexpr std::uint32_t kBlock = 1U << 16;
static_assert(std::bit_cast<std::uint32_t>(1.0F) % kBlock == 0);

// Runs body(lo, hi) over the floats with bits in [first, last], in blocks of
// kBlock that each end on a multiple of it (1.0F's bits among them, so no
// block holds u on both sides of 1), on every processor.
template <class Body>
void in_parallel(std::uint32_t first, std::uint32_t last, Body body) {
  std::atomic<std::uint64_t> next{first};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < workers(); ++t) {
    threads.emplace_back([&] {
      for (;;) {
        std::uint64_t lo = next.load();
        std::uint64_t hi = 0;
        do {
          if (lo > last) return;
          hi = std::min<std::uint64_t>(((lo - 1) / kBlock + 1) * kBlock + 1,
                                       std::uint64_t{last} + 1);
        } while (!next.compare_exchange_weak(lo, hi));
        body(static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi));
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

struct Tally {
  std::uint64_t wrong = 0;
  std::uint32_t first_wrong = 0;
  std::uint64_t unsettled[2] = {0, 0};  // up to 1, above
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ExactLanesSweep, EveryFloatUpTo100EqualsExactWOnEveryPath) {
  const std::vector<const Path*> all = paths();
  ASSERT_FALSE(all.empty());
  // The limit lies a little past the reach, where E1 rounds to 0.
  const std::uint32_t last = bits(lanes_probe::exact_far_limit);
  ASSERT_EQ(model::engine::exact_w(from_bits(last)), 0.0F);
  const auto start = std::chrono::steady_clock::now();
  std::vector<Tally> tallies(all.size());
  std::mutex merge;
  in_parallel(1, last, [&](std::uint32_t lo, std::uint32_t hi) {
    std::vector<float> u, expected, W(hi - lo);
    for (std::uint32_t b = lo; b < hi; ++b) {
      u.push_back(from_bits(b));
      expected.push_back(model::engine::exact_w(u.back()));
    }
    const int side = lo > bits(1.0F) ? 1 : 0;
    for (std::size_t p = 0; p < all.size(); ++p) {
      const long unsettled =
          all[p]->exact_well_function(u.data(), W.data(), static_cast<int>(u.size()));
      std::uint64_t wrong = 0;
      std::uint32_t first = 0;
      for (std::size_t i = 0; i < u.size(); ++i) {
        if (bits(W[i]) == bits(expected[i])) continue;
        if (wrong++ == 0) first = bits(u[i]);
      }
      const std::lock_guard<std::mutex> lock(merge);
      Tally& t = tallies[p];
      if (wrong != 0 && (t.wrong == 0 || first < t.first_wrong)) t.first_wrong = first;
      t.wrong += wrong;
      t.unsettled[side] += static_cast<std::uint64_t>(unsettled);
    }
  });
  const double near = bits(1.0F);
  const double far = last - bits(1.0F);
  std::printf("%u floats on %zu paths, %u threads, %.1f s\n", last, all.size(), workers(),
              seconds_since(start));
  for (std::size_t p = 0; p < all.size(); ++p) {
    const Tally& t = tallies[p];
    std::printf("%s: left to exact_w %llu of %.0f up to 1 (%.2g), %llu of %.0f above (%.2g)\n",
                all[p]->name, static_cast<unsigned long long>(t.unsettled[0]), near,
                static_cast<double>(t.unsettled[0]) / near,
                static_cast<unsigned long long>(t.unsettled[1]), far,
                static_cast<double>(t.unsettled[1]) / far);
    EXPECT_EQ(t.wrong, 0U) << all[p]->name << ": first at u bits " << std::hex << t.first_wrong;
    // The bracket leaves only u next to a rounding boundary to exact_w.
    EXPECT_LT(static_cast<double>(t.unsettled[1]), far * 0x1p-10) << all[p]->name;
  }
}

// E1(u) for u > 1 in long double: e^-u / (u + 1 - 1 / (u + 3 - 4 / (u + 5 -
// ...))) by the modified Lentz method, until a step no longer moves it.
long double e1_reference(long double u) {
  long double b = u + 1.0L;
  long double c = 1.0L / 0x1p-8000L;
  long double d = 1.0L / b;
  long double h = d;
  for (int i = 1; i < 5000; ++i) {
    const long double a = -static_cast<long double>(i) * static_cast<long double>(i);
    b += 2.0L;
    d = 1.0L / (a * d + b);
    c = b + a / c;
    const long double step = c * d;
    h *= step;
    if (std::fabs(step - 1.0L) <= 0x1p-64L) break;
  }
  return h * std::exp(-u);
}

// The bound that the bracket above 1 is made for, for every float it covers.
TEST(ExactLanesSweep, FarErrorWithinItsBoundForEveryFloatAboveOne) {
  const std::vector<const Path*> all = paths();
  ASSERT_FALSE(all.empty());
  const auto start = std::chrono::steady_clock::now();
  std::vector<double> worst(all.size(), 0.0);
  std::vector<std::uint64_t> over(all.size(), 0);
  std::mutex merge;
  in_parallel(bits(1.0F) + 1, bits(lanes_probe::exact_far_limit),
              [&](std::uint32_t lo, std::uint32_t hi) {
                std::vector<float> u;
                std::vector<long double> reference;
                for (std::uint32_t b = lo; b < hi; ++b) {
                  u.push_back(from_bits(b));
                  reference.push_back(e1_reference(static_cast<long double>(u.back())));
                }
                std::vector<double> E(u.size());
                for (std::size_t p = 0; p < all.size(); ++p) {
                  all[p]->exact_far(u.data(), E.data(), static_cast<int>(u.size()));
                  double largest = 0.0;
                  std::uint64_t bad = 0;
                  for (std::size_t i = 0; i < u.size(); ++i) {
                    const auto error = static_cast<double>(
                        std::fabs(static_cast<long double>(E[i]) / reference[i] - 1.0L));
                    largest = std::max(largest, error);
                    bad += !(error <= lanes_probe::exact_far_error_bound);
                  }
                  const std::lock_guard<std::mutex> lock(merge);
                  worst[p] = std::max(worst[p], largest);
                  over[p] += bad;
                }
              });
  std::printf("%.1f s\n", seconds_since(start));
  for (std::size_t p = 0; p < all.size(); ++p) {
    std::printf("%s: largest error of the lanes' E1 above 1 %a (2^%.2f), bound 2^%.2f\n",
                all[p]->name, worst[p], std::log2(worst[p]),
                std::log2(lanes_probe::exact_far_error_bound));
    EXPECT_EQ(over[p], 0U) << all[p]->name;
  }
}

}  // namespace
