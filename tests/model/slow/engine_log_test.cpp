// Exhaustive checks of the fast superposition's arithmetic: every float u
// below u0 through the lanes' well function against EXPI, the lanes'
// logarithm against a long-double reference, the term identity for every
// float power, and u never falling as R grows, for every float R.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "model/engine.h"
#include "model/engine_kernels.h"
#include "model/model.h"
#include "model/probe/lanes_probe.h"

namespace {

using lanes_probe::Path;
using model::engine::kU0Bits;

std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}
float from_bits(std::uint32_t b) {
  return std::bit_cast<float>(b);
}

unsigned workers() {
  return std::max(2U, std::thread::hardware_concurrency());
}

// Runs body(lo, hi) over [first, last) split into chunks, on every processor.
template <class Body>
void in_parallel(std::uint64_t first, std::uint64_t last, Body body) {
  constexpr std::uint64_t kChunk = 1 << 20;
  std::atomic<std::uint64_t> next{first};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < workers(); ++t) {
    threads.emplace_back([&] {
      for (std::uint64_t lo = next.fetch_add(kChunk); lo < last; lo = next.fetch_add(kChunk)) {
        body(lo, std::min(last, lo + kChunk));
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

std::vector<const Path*> kernel_paths(bool with_scalar) {
  std::vector<const Path*> paths;
  for (const Path* k : {lanes_probe::avx512, lanes_probe::avx2, lanes_probe::neon,
                        with_scalar ? lanes_probe::scalar : nullptr}) {
    if (k != nullptr && model::engine_use(k->name, 1)) paths.push_back(k);
  }
  model::engine_use("", 0);
  return paths;
}

struct Mismatch {
  std::uint64_t count = 0;
  std::uint32_t first_u = 0, got = 0, expected = 0;
};

// EXPI keeps routine state for the traceback that is not shared across
// threads safely, so the sweep runs in child processes, one range each.
TEST(Exhaustive, LaneWellFunctionEqualsExpiForEveryUBelowU0) {
  const std::vector<const Path*> paths = kernel_paths(true);
  const unsigned children = workers();
  const std::uint64_t total = kU0Bits - 1;  // floats 1 .. u0 - 1 ulp
  std::vector<pid_t> pids;
  std::vector<int> pipes;
  for (unsigned c = 0; c < children; ++c) {
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fd[0]);
      std::vector<Mismatch> found(paths.size());
      const std::uint64_t lo = 1 + total * c / children;
      const std::uint64_t hi = 1 + total * (c + 1) / children;
      constexpr std::uint64_t kBatch = 4096;
      std::vector<float> u(kBatch), expected(kBatch), got(kBatch);
      for (std::uint64_t b = lo; b < hi; b += kBatch) {
        const int n = static_cast<int>(std::min(kBatch, hi - b));
        for (int i = 0; i < n; ++i) {
          u[static_cast<std::size_t>(i)] =
              from_bits(static_cast<std::uint32_t>(b) + static_cast<std::uint32_t>(i));
          model::EXPI(u[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)]);
        }
        for (std::size_t p = 0; p < paths.size(); ++p) {
          paths[p]->well_function(u.data(), got.data(), n);
          for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            if (bits(got[i]) == bits(expected[i])) continue;
            if (found[p].count++ == 0) found[p] = {1, bits(u[i]), bits(got[i]), bits(expected[i])};
          }
        }
      }
      const auto size = static_cast<ssize_t>(found.size() * sizeof(Mismatch));
      const bool sent = write(fd[1], found.data(), found.size() * sizeof(Mismatch)) == size;
      _exit(sent ? 0 : 1);
    }
    close(fd[1]);
    pids.push_back(pid);
    pipes.push_back(fd[0]);
  }
  std::vector<Mismatch> all(paths.size());
  for (unsigned c = 0; c < children; ++c) {
    std::vector<Mismatch> part(paths.size());
    const auto size = static_cast<ssize_t>(part.size() * sizeof(Mismatch));
    EXPECT_EQ(read(pipes[c], part.data(), part.size() * sizeof(Mismatch)), size);
    close(pipes[c]);
    int status = 0;
    waitpid(pids[c], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (std::size_t p = 0; p < paths.size(); ++p) {
      if (part[p].count != 0 && all[p].count == 0)
        all[p] = part[p];
      else
        all[p].count += part[p].count;
    }
  }
  for (std::size_t p = 0; p < paths.size(); ++p) {
    EXPECT_EQ(all[p].count, 0U) << paths[p]->name << ": first at u bits " << std::hex
                                << all[p].first_u << ", lanes " << all[p].got << ", EXPI "
                                << all[p].expected;
  }
}

TEST(Exhaustive, WellFunctionIsZeroFromU0To160) {
  for (std::uint32_t b = kU0Bits; b <= bits(160.0F); ++b) {
    float W = -1.0F;
    model::EXPI(from_bits(b), W);
    ASSERT_EQ(bits(W), 0U) << std::hex << b;
  }
}

// The log part trusts the lanes' logarithm within kLogBracket of the math
// library's: this bound on the lanes' error leaves room for the library's own
// (at most an ulp, 2^-46 here) and the two roundings of -0.577216 - ln u
// (2^-47 each).
TEST(Exhaustive, LaneLogErrorBelowBoundForEveryUBelowU0) {
  for (const Path* k : kernel_paths(false)) {
    std::atomic<std::uint64_t> worst_bits{0};  // of the largest error, as a double
    std::atomic<std::uint64_t> over{0};
    in_parallel(1, kU0Bits, [&](std::uint64_t lo, std::uint64_t hi) {
      std::vector<float> u;
      for (std::uint64_t b = lo; b < hi; ++b) u.push_back(from_bits(static_cast<std::uint32_t>(b)));
      std::vector<double> L(u.size());
      k->log(u.data(), L.data(), static_cast<int>(u.size()));
      double worst = 0.0;
      for (std::size_t i = 0; i < u.size(); ++i) {
        const long double exact = std::log(static_cast<long double>(u[i]));
        const auto error = static_cast<double>(std::fabs(static_cast<long double>(L[i]) - exact));
        worst = std::max(worst, error);
        if (error > lanes_probe::log_error_bound) ++over;
      }
      std::uint64_t seen = worst_bits.load();
      while (std::bit_cast<double>(seen) < worst &&
             !worst_bits.compare_exchange_weak(seen, std::bit_cast<std::uint64_t>(worst))) {
      }
    });
    const double worst = std::bit_cast<double>(worst_bits.load());
    std::printf("%s: largest error of the lanes' log %a (%.3g)\n", k->name, worst, worst);
    EXPECT_EQ(over.load(), 0U) << k->name;
  }
}

// The observation points' shared log for every float R >= 1, each at a c
// that puts its u somewhere in (0, u0): the error that depends on R (its
// part's own logarithm) and every step after it, against a long double log.
TEST(Exhaustive, PointsSharedLogErrorBelowBoundForEveryFloatR) {
  const double u0 = static_cast<double>(from_bits(kU0Bits));
  for (const Path* k : kernel_paths(false)) {
    std::atomic<std::uint64_t> worst_bits{0};
    std::atomic<std::uint64_t> over{0}, checked{0};
    in_parallel(
        bits(1.0F), bits(std::numeric_limits<float>::max()) + std::uint64_t{1},
        [&](std::uint64_t lo, std::uint64_t hi) {
          // One c per batch of R, from a u target that walks over
          // (0, u0) with the batch.
          constexpr std::uint64_t kBatch = 1024;
          std::vector<float> R(kBatch), u(kBatch);
          std::vector<double> L(kBatch);
          std::unique_ptr<bool[]> shared(new bool[kBatch]);
          double worst = 0.0;
          std::uint64_t bad = 0, seen_here = 0;
          for (std::uint64_t b = lo; b < hi; b += kBatch) {
            const int n = static_cast<int>(std::min(kBatch, hi - b));
            for (int i = 0; i < n; ++i) {
              R[static_cast<std::size_t>(i)] =
                  from_bits(static_cast<std::uint32_t>(b + static_cast<std::uint64_t>(i)));
            }
            const double target = u0 * static_cast<double>((b / kBatch) % 997 + 1) / 998.0;
            const double r = static_cast<double>(R[0]);
            const double c = target / ((r * r) * 1.87025);
            k->points_log(c, R.data(), u.data(), L.data(), shared.get(), n);
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
              if (!(u[i] > 0.0F) || !(static_cast<double>(u[i]) < u0)) continue;
              ++seen_here;
              const long double exact = std::log(static_cast<long double>(u[i]));
              const auto error =
                  static_cast<double>(std::fabs(static_cast<long double>(L[i]) - exact));
              worst = std::max(worst, error);
              if (error > lanes_probe::shared_log_error_bound) ++bad;
            }
          }
          over += bad;
          checked += seen_here;
          std::uint64_t seen = worst_bits.load();
          while (std::bit_cast<double>(seen) < worst &&
                 !worst_bits.compare_exchange_weak(seen, std::bit_cast<std::uint64_t>(worst))) {
          }
        });
    const double worst = std::bit_cast<double>(worst_bits.load());
    std::printf("%s: largest error of the points' shared log %a (%.3g) over %llu u\n", k->name,
                worst, worst, static_cast<unsigned long long>(checked.load()));
    EXPECT_EQ(over.load(), 0U) << k->name;
    EXPECT_GT(checked.load(), std::uint64_t{1} << 29) << k->name;
  }
}

// single((sigma * p / n) / n!) in double, as EXPI forms it, equals the float
// quotient p / (sigma * n * n!), and so the product of p and that divisor's
// reciprocal in double, which the lanes take, for every float power p above
// the threshold up to 2^20 (u0^10 is below 7e5). Term 2's divisor, -4, makes
// both exact.
TEST(Exhaustive, TermIsOneProductForEveryPower) {
  constexpr float kDivisor[] = {-4.0F,    18.0F,      -96.0F,     600.0F,      -4320.0F,
                                35280.0F, -322560.0F, 3265920.0F, -36288000.0F};
  std::atomic<std::uint64_t> wrong{0};
  in_parallel(bits(1.0E-10F) + 1, bits(1048576.0F) + 1, [&](std::uint64_t lo, std::uint64_t hi) {
    std::uint64_t bad = 0;
    for (int n = 2; n <= 10; ++n) {
      const double sigma = n % 2 == 1 ? 1.0 : -1.0;
      double factorial = 1.0;
      for (int k = 2; k <= n; ++k) factorial *= k;
      const float divisor = kDivisor[n - 2];
      const double reciprocal = 1.0 / static_cast<double>(divisor);
      for (std::uint64_t b = lo; b < hi; ++b) {
        const float p = from_bits(static_cast<std::uint32_t>(b));
        const auto expi_term = static_cast<float>(
            ((sigma * static_cast<double>(p)) / static_cast<double>(n)) / factorial);
        bad += bits(expi_term) != bits(p / divisor);
        bad += bits(expi_term) != bits(static_cast<float>(static_cast<double>(p) * reciprocal));
      }
    }
    wrong += bad;
  });
  EXPECT_EQ(wrong.load(), 0U);
}

// The series' partial sums as EXPI forms them, u^n by binary powering in
// double and each term rounded once: sum[n] after term n, and the last term
// that moved it.
struct Partials {
  float sum[11];
  int last_move = 0;
};
Partials partials(float u) {
  Partials p;
  p.sum[0] = static_cast<float>(static_cast<double>(-0.577216F) - std::log(static_cast<double>(u)));
  float factorial = 1.0F;
  for (int n = 1; n <= 10; ++n) {
    factorial = static_cast<float>(static_cast<double>(n) * static_cast<double>(factorial));
    double power = 1.0;
    double base = static_cast<double>(u);
    for (unsigned b = static_cast<unsigned>(n);; base *= base) {
      if ((b & 1U) != 0U) power *= base;
      if ((b >>= 1U) == 0U) break;
    }
    const auto P = static_cast<float>(power);
    p.sum[n] = p.sum[n - 1];
    if (!(P > 1.0E-10F)) continue;
    const double sigma = n % 2 == 1 ? 1.0 : -1.0;
    const auto term =
        static_cast<float>(((sigma * static_cast<double>(P)) / n) / static_cast<double>(factorial));
    p.sum[n] = static_cast<float>(static_cast<double>(term) + static_cast<double>(p.sum[n - 1]));
    if (bits(p.sum[n]) != bits(p.sum[n - 1])) p.last_move = n;
  }
  return p;
}

// The lanes take only as many terms as the largest u of a vector needs: for
// every float u below u0, no term after the count its bound gives moves the
// sum, so neither does any later one for a smaller u of the same vector. The
// sums are EXPI's own (checked against it at the end).
TEST(Exhaustive, TermCountBoundsHoldForEveryUBelowU0) {
  const auto terms_for = [](std::uint32_t b) {
    int n = 0;
    while (n < 10 && b > lanes_probe::terms_up_to[n]) ++n;
    return n;
  };
  std::atomic<std::uint64_t> short_counts{0}, unlike_expi{0};
  in_parallel(1, kU0Bits, [&](std::uint64_t lo, std::uint64_t hi) {
    std::uint64_t shorter = 0, unlike = 0;
    for (std::uint64_t b = lo; b < hi; ++b) {
      const auto ub = static_cast<std::uint32_t>(b);
      const Partials p = partials(from_bits(ub));
      shorter += p.last_move > terms_for(ub);
      float W = -1.0F;
      model::EXPI(from_bits(ub), W);
      const float clamped = p.sum[10] < 0.0F ? 0.0F : p.sum[10] > 34.0F ? 34.0F : p.sum[10];
      unlike += bits(W) != bits(clamped);
    }
    short_counts += shorter;
    unlike_expi += unlike;
  });
  EXPECT_EQ(short_counts.load(), 0U);
  EXPECT_EQ(unlike_expi.load(), 0U);
}

TEST(Exhaustive, UNeverFallsAsRGrowsForEveryFloatR) {
  const model::Aquifer runs[] = {{10000.0F, 0.0001F, 365.0F, 100, 1},
                                 {10000.0F, 0.0001F, 1.0F, 100, 1},
                                 {500.0F, 0.002F, 0.5F, 100, 1}};
  for (const model::Aquifer& a : runs) {
    std::atomic<std::uint64_t> falls{0};
    in_parallel(bits(1.0F), bits(std::numeric_limits<float>::max()),
                [&](std::uint64_t lo, std::uint64_t hi) {
                  std::uint64_t bad = 0;
                  float previous = model::well_argument(a.T, a.S, a.TDAYS,
                                                        from_bits(static_cast<std::uint32_t>(lo)));
                  for (std::uint64_t b = lo + 1; b <= hi; ++b) {
                    const float u = model::well_argument(a.T, a.S, a.TDAYS,
                                                         from_bits(static_cast<std::uint32_t>(b)));
                    bad += u < previous;
                    previous = u;
                  }
                  falls += bad;
                });
    EXPECT_EQ(falls.load(), 0U) << "TDAYS " << a.TDAYS;
  }
}

}  // namespace
