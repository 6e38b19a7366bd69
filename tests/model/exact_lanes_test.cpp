// The exact well function as the lanes evaluate it, on every instruction-set
// path, against exact_w() bit for bit: a sample over all of (0, 100] and the
// floats where the lanes change method or the result changes kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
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

std::vector<const Path*> paths() {
  std::vector<const Path*> out;
  for (const Path* p :
       {lanes_probe::scalar, lanes_probe::avx2, lanes_probe::avx512, lanes_probe::neon}) {
    if (p != nullptr && model::engine_use(p->name, 1)) out.push_back(p);
  }
  model::engine_use("", 0);
  return out;
}

// The first float u (bits) at which pred(exact_w(u)) holds, in [lo, hi]; W
// falls as u grows, so the floats that satisfy it follow those that do not.
template <class Pred>
std::uint32_t first_where(std::uint32_t lo, std::uint32_t hi, Pred pred) {
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (pred(model::engine::exact_w(from_bits(mid)))) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// The floats whose E1 lies closest to a rounding midpoint of single (within
// 2^-55 to 2^-45.9 of E1), up to 1 and above: found by a sweep of every float
// with a long double E1, and confirmed in mpmath. Any flaw in a bracket shows
// first here.
constexpr std::uint32_t kHardest[] = {
    0x30cbd555, 0x3242b47d, 0x342f9fb6, 0x2bf43b9d, 0x2da61c44, 0x304fe5a8, 0x33b8878c, 0x3629aa92,
    0x3f7a62aa, 0x358030b1, 0x3dd487cd, 0x2cc85118, 0x410581ac, 0x4088de77, 0x427f7bd9, 0x413a023c,
    0x4118130c, 0x3fa0f3ff, 0x408ab57a, 0x417150ab, 0x4143ec1c, 0x4067b0c3, 0x425a7f62, 0x3ff41ebb};

// Each float of interest with its neighbours on both sides, and the hardest.
std::vector<float> edges() {
  const std::uint32_t top = bits(lanes_probe::exact_far_limit);
  const std::uint32_t reach = first_where(bits(1.0F), top, [](float W) { return W == 0.0F; });
  const std::uint32_t subnormal =
      first_where(bits(1.0F), top, [](float W) { return W < 0x1p-126F; });
  const std::uint32_t smallest =
      first_where(bits(1.0F), top, [](float W) { return W <= 0x1p-149F; });
  const std::uint32_t below_34 = first_where(1, bits(1.0F), [](float W) { return W < 34.0F; });
  const std::uint32_t centres[] = {1,
                                   bits(0x1p-126F),
                                   below_34,
                                   bits(0x1p-40F),
                                   bits(0x1p-20F),
                                   bits(0x1p-10F),
                                   bits(0.125F),
                                   bits(0.5F),
                                   bits(1.0F),
                                   bits(2.0F),
                                   bits(10.0F),
                                   bits(64.0F),
                                   subnormal,
                                   smallest,
                                   reach,
                                   top};
  std::vector<float> out;
  for (const std::uint32_t b : kHardest) out.push_back(from_bits(b));
  for (const std::uint32_t c : centres) {
    for (std::uint32_t b = c - std::min(c - 1, 3U); b <= c + 3; ++b) out.push_back(from_bits(b));
  }
  EXPECT_GT(reach, bits(99.0F));
  EXPECT_LT(reach, bits(99.5F));
  return out;
}

TEST(ExactLanes, EqualExactWAtEdgesAndOverTheRangeOnEveryPath) {
  const std::vector<const Path*> all = paths();
  ASSERT_FALSE(all.empty());
  std::vector<float> u = edges();
  // Uniform in bits over (0, 100] reaches every binade; uniform in u fills
  // the range above 1, where most of the far lanes lie.
  std::mt19937 random(20270102);
  std::uniform_int_distribution<std::uint32_t> any_bits(1, bits(lanes_probe::exact_far_limit));
  std::uniform_real_distribution<float> above_one(1.0F, lanes_probe::exact_far_limit);
  for (int i = 0; i < 60000; ++i)
    u.push_back(i % 2 == 0 ? from_bits(any_bits(random)) : above_one(random));
  // Each float twice: as drawn (most vectors on both sides of 1, which take
  // both methods) and sorted (vectors on one side, each of which takes the
  // series' terms for its own largest u).
  std::vector<float> sorted = u;
  std::sort(sorted.begin(), sorted.end());
  u.insert(u.end(), sorted.begin(), sorted.end());
  std::vector<float> expected(u.size());
  for (std::size_t i = 0; i < u.size(); ++i) expected[i] = model::engine::exact_w(u[i]);
  for (const Path* p : all) {
    std::vector<float> W(u.size(), -1.0F);
    const long unsettled = p->exact_well_function(u.data(), W.data(), static_cast<int>(u.size()));
    int wrong = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
      if (bits(W[i]) == bits(expected[i])) continue;
      if (++wrong <= 5) {
        ADD_FAILURE() << p->name << ": u = " << std::hexfloat << u[i] << " gave " << W[i]
                      << ", exact_w " << expected[i];
      }
    }
    EXPECT_EQ(wrong, 0) << p->name;
    // The lanes settle nearly every u themselves: no more than one in a
    // hundred goes to exact_w (the edges near a boundary among them).
    EXPECT_LT(unsettled, static_cast<long>(u.size() / 100)) << p->name;
  }
}

}  // namespace
