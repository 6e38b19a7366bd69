#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "model/model.h"
#include "support/bits.h"

namespace {

constexpr std::uint32_t kBits160 = 0x43200000;    // 160.0F
constexpr std::uint32_t kU0 = 0x40756629;         // 3.83436036
constexpr std::uint32_t kFirstZero = 0x407565ab;  // 3.83433032
constexpr std::uint32_t kLast34 = 0x268aae4b;     // 9.62291579e-16

// What one thread saw over its share of the floats.
struct Tally {
  std::uint64_t checked = 0;
  std::uint64_t out_of_range = 0;
  std::uint64_t zeros = 0;
  std::uint64_t clamped_34 = 0;
  std::uint32_t first_bad = 0;  // first float that broke a rule, 0 if none
  std::uint32_t first_zero = UINT32_MAX;
  std::uint32_t last_positive = 0;
  std::uint32_t last_34 = 0;
};

// Every positive float up to 160.0 in interleaved blocks across the threads.
TEST(ExpiSweep, EveryPositiveFloatUpTo160) {
  const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  constexpr std::uint32_t kBlock = 1U << 16;
  std::atomic<std::uint32_t> next_block{0};
  std::vector<Tally> tallies(threads);
  const auto start = std::chrono::steady_clock::now();

  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      Tally& tally = tallies[t];
      for (;;) {
        const std::uint32_t block = next_block.fetch_add(1);
        const std::uint64_t lo = std::uint64_t{block} * kBlock + 1;
        if (lo > kBits160) break;
        const std::uint64_t hi = std::min<std::uint64_t>(lo + kBlock - 1, kBits160);
        for (std::uint64_t b = lo; b <= hi; ++b) {
          const auto ub = static_cast<std::uint32_t>(b);
          float w = -1.0F;
          model::EXPI(testsupport::from_bits(ub), w);
          ++tally.checked;
          const bool in_range = w >= 0.0F && w <= 34.0F;
          if (!in_range) ++tally.out_of_range;
          const bool broken = !in_range || (ub >= kU0 && w != 0.0F);
          if (broken && tally.first_bad == 0) tally.first_bad = ub;
          if (w == 0.0F) {
            ++tally.zeros;
            tally.first_zero = std::min(tally.first_zero, ub);
          } else {
            tally.last_positive = std::max(tally.last_positive, ub);
          }
          if (w == 34.0F) {
            ++tally.clamped_34;
            tally.last_34 = std::max(tally.last_34, ub);
          }
        }
      }
    });
  }
  for (auto& th : pool) th.join();

  Tally all;
  for (const auto& t : tallies) {
    all.checked += t.checked;
    all.out_of_range += t.out_of_range;
    all.zeros += t.zeros;
    all.clamped_34 += t.clamped_34;
    if (t.first_bad != 0 && (all.first_bad == 0 || t.first_bad < all.first_bad)) {
      all.first_bad = t.first_bad;
    }
    all.first_zero = std::min(all.first_zero, t.first_zero);
    all.last_positive = std::max(all.last_positive, t.last_positive);
    all.last_34 = std::max(all.last_34, t.last_34);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu floats on %u threads in %.1f s; W = 0 for %llu of them\n",
              static_cast<unsigned long long>(all.checked), threads, seconds,
              static_cast<unsigned long long>(all.zeros));

  EXPECT_EQ(all.checked, std::uint64_t{kBits160});
  EXPECT_EQ(all.out_of_range, 0U);
  EXPECT_EQ(all.first_bad, 0U) << std::hex << all.first_bad;
  // The float just below u0 is the last with W > 0: zero from u0 up to 160.
  EXPECT_EQ(all.last_positive, kU0 - 1) << std::hex << all.last_positive;
  EXPECT_EQ(all.first_zero, kFirstZero) << std::hex << all.first_zero;
  // 64 zeros where the sum crosses zero below u0, then every float from u0 on.
  EXPECT_EQ(all.zeros, std::uint64_t{kBits160 - kU0 + 1} + 64);
  // Every float from the smallest subnormal to kLast34 is clamped, none after.
  EXPECT_EQ(all.last_34, kLast34) << std::hex << all.last_34;
  EXPECT_EQ(all.clamped_34, std::uint64_t{kLast34});
}

}  // namespace
