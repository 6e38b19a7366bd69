// Exhaustive comparisons of the edits with the exact reference: every tie of
// every format the layouts use, tens of millions of bit patterns in
// prime-stride order, and a dense walk through the magnitudes that show
// digits. Spread over all cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/bits.h"
#include "textio/edit_reference.h"
#include "textio/internal.h"
#include "textio/textio.h"

namespace {

// Runs body(i) for i in [0, count) on every core; body returns the text of a
// mismatch or an empty string. Reports the first few mismatches and the total.
template <class Body>
void sweep(const char* what, std::uint64_t count, Body body) {
  const auto start = std::chrono::steady_clock::now();
  // hardware_concurrency() may return 0 when the number is unknown; at least one thread keeps the
  // loop step above zero and the values compared.
  const unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex lock;
  std::vector<std::string> first;
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      // Thread t takes every threads-th index: with 8 threads, thread 3 takes 3, 11, 19 and so on.
      // Each index is used once without a shared counter, but body runs on several threads at a
      // time and must guard whatever it shares.
      for (std::uint64_t i = t; i < count; i += threads) {
        std::string bad = body(i);
        if (bad.empty()) continue;
        // fetch_add returns the count before the addition, so the ten mismatches that get 0 to 9
        // take the lock and keep their text; later ones are only counted.
        if (mismatches.fetch_add(1) < 10) {
          const std::lock_guard<std::mutex> guard(lock);
          first.push_back(std::move(bad));
        }
      }
    });
  }
  // After the joins no worker touches the list or the count, so both are read below without the
  // lock.
  for (std::thread& t : pool) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("  %-34s %12llu values  %6.1f s  %u threads\n", what,
              static_cast<unsigned long long>(count), seconds, threads);
  for (const std::string& s : first) ADD_FAILURE() << what << ": " << s;
  EXPECT_EQ(mismatches.load(), 0U) << what;
}

std::string describe(float x) {
  char text[48];
  // Nine significant digits tell any two finite floats apart; the bits also tell one NaN from
  // another.
  std::snprintf(text, sizeof text, "%.9g (bits %08X)", static_cast<double>(x),
                testsupport::bits(x));
  return text;
}

// Empty when the edit and the reference agree on x in Fw.d.
std::string check_fixed(float x, int w, int d) {
  char got[64];
  textio::edit_fixed(x, w, d, got);
  const std::string want = edit_reference::fixed(x, w, d);
  // compare() also weighs the lengths, so a reference text that is not exactly w characters long
  // counts as a mismatch. Only w characters of got are read, so it needs no terminator.
  if (want.compare(0, want.size(), got, static_cast<std::size_t>(w)) == 0) return {};
  return describe(x) + " F" + std::to_string(w) + "." + std::to_string(d) + ": got [" +
         std::string(got, static_cast<std::size_t>(w)) + "] want [" + want + "]";
}

std::string name(const char* kind, int w, int d) {
  return std::string(kind) + " F" + std::to_string(w) + "." + std::to_string(d);
}

TEST(FixedEditSweep, EveryTieOfEveryLayoutFormat) {
  for (const auto& f : edit_reference::kLayoutFormats) {
    std::vector<float> ties;
    edit_reference::for_each_tie(f.d, edit_reference::fit_limit(f.w, f.d, false), 1,
                                 [&](float x) { ties.push_back(x); });
    // Counts listed values that is_tie rejects, which checks the list itself. Atomic because the
    // workers share it; only even indexes are tested, so each value counts once.
    std::atomic<std::uint64_t> not_ties{0};
    // Two indexes share one tie: i = 6 compares ties[3] and i = 7 compares -ties[3].
    sweep(name("ties", f.w, f.d).c_str(), 2 * ties.size(), [&](std::uint64_t i) {
      const float x = ties[i / 2];
      if (i % 2 == 0 && !edit_reference::is_tie(x, f.d)) ++not_ties;
      return check_fixed(i % 2 == 0 ? x : -x, f.w, f.d);
    });
    EXPECT_EQ(not_ties.load(), 0U);
  }
}

TEST(FixedEditSweep, PrimeStrideOverAllBitPatterns) {
  constexpr std::uint64_t kPerFormat = std::uint64_t{1} << 25;
  for (const auto& f : edit_reference::kLayoutFormats) {
    sweep(name("prime stride", f.w, f.d).c_str(), kPerFormat,
          [&](std::uint64_t i) { return check_fixed(edit_reference::prime_stride(i), f.w, f.d); });
  }
}

// Every k-th float from just below the first value that rounds away from zero
// up to the overflow limit, both signs.
TEST(FixedEditSweep, DenseThroughTheDigitRange) {
  constexpr std::uint64_t kPerFormat = std::uint64_t{1} << 24;
  for (const auto& f : edit_reference::kLayoutFormats) {
    // Rounding leaves zero at half a unit of the last decimal, so 0.4 units lies just below: for d
    // = 2 that is 0.004 against 0.005.
    const auto lo = testsupport::bits(static_cast<float>(0.4 * std::pow(10.0, -f.d)));
    const auto hi =
        testsupport::bits(static_cast<float>(2.0 * edit_reference::fit_limit(f.w, f.d, false)));
    const std::uint64_t span = hi - lo;
    // Bit patterns of positive floats rise with their values, so span counts the floats in the
    // range. A span of 200,000,000 gives 400,000,000 / 16,777,216 = 23; an even quotient such as
    // 24 becomes 25, so the lowest bits vary from one pattern to the next.
    const std::uint64_t step = std::max<std::uint64_t>(1, 2 * span / kPerFormat) | 1;
    const std::uint64_t count = 2 * (span / step);
    sweep(name("dense", f.w, f.d).c_str(), count, [&](std::uint64_t i) {
      const float x = testsupport::from_bits(static_cast<std::uint32_t>(lo + (i / 2) * step));
      return check_fixed(i % 2 == 0 ? x : -x, f.w, f.d);
    });
  }
}

// Every width up to 30 with every number of decimals, the exact path for more
// than eight decimals included.
TEST(FixedEditSweep, OtherWidthsAndDecimals) {
  constexpr std::uint64_t kPerPair = 16384;
  std::vector<std::pair<int, int>> pairs;
  for (int w = 1; w <= 30; ++w) {
    // Going to w + 1 includes fields too narrow for their decimals, such as F3.3, which needs four
    // characters for the point and digits alone. This makes 525 pairs.
    for (int d = 0; d <= w + 1; ++d) pairs.emplace_back(w, d);
  }
  const auto lo = testsupport::bits(1e-20F);
  const auto hi = testsupport::bits(1e30F);
  sweep("widths 1..30, all decimals", pairs.size() * kPerPair, [&](std::uint64_t i) {
    // The remainder picks the pair and the quotient the value: i = 1052 gives pair 2, which is
    // F1.2, and j = 2. Every pair so meets the same j from 0 to 16383.
    const auto [w, d] = pairs[i % pairs.size()];
    const std::uint64_t j = i / pairs.size();
    float x = j % 4 == 0 ? edit_reference::prime_stride(j)
                         : testsupport::from_bits(
                               static_cast<std::uint32_t>(lo + (j * 2654435761U) % (hi - lo)));
    if (j % 2 == 1) x = -x;
    return check_fixed(x, w, d);
  });
}

TEST(WidenedEditSweep, GridFieldAgainstReference) {
  constexpr textio::Layout kW62 = textio::layout("W6.2");
  constexpr std::uint64_t kCount = std::uint64_t{1} << 23;
  // 0.004 lies just below the first value that shows a digit with two decimals; 1e6 is far above
  // 999.99, the largest that fits six characters.
  const auto lo = testsupport::bits(0.004F);
  const auto hi = testsupport::bits(1e6F);
  sweep("widened W6.2", kCount, [&](std::uint64_t i) -> std::string {
    float x = i % 2 == 0 ? edit_reference::prime_stride(i)
                         : testsupport::from_bits(
                               static_cast<std::uint32_t>(lo + (i * 2654435761U) % (hi - lo)));
    if (i % 4 == 3) x = -x;
    // One string per thread, because the body runs on several threads at once; its buffer is
    // reused between values.
    thread_local std::string out;
    out.clear();
    const textio::Value v[] = {x};
    textio::internal::format(kW62, v, out);
    const std::string want = edit_reference::widened(x, 6, 2) + "\r\n";
    if (out == want) return {};
    return describe(x) + ": got [" + out + "] want [" + want + "]";
  });
}

TEST(IntegerEditSweep, PrimeStrideOverAllValues) {
  constexpr std::uint64_t kPerWidth = std::uint64_t{1} << 25;
  // The longest value, -2147483648, takes 11 characters, so the widths cover fields too narrow for
  // it, the exact fit and one with a blank to spare.
  for (int w : {3, 5, 6, 10, 11, 12}) {
    sweep(("I" + std::to_string(w)).c_str(), kPerWidth, [&](std::uint64_t i) -> std::string {
      // The multiplier is odd, so different i below 2^32 give different 32-bit values: i = 1 gives
      // -1640531535.
      const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(i * 2654435761U));
      char got[16];
      textio::edit_integer(v, w, got);
      const std::string want = edit_reference::integer(v, w);
      if (want.compare(0, want.size(), got, static_cast<std::size_t>(w)) == 0) return {};
      return std::to_string(v) + ": got [" + std::string(got, static_cast<std::size_t>(w)) +
             "] want [" + want + "]";
    });
  }
}

}  // namespace
