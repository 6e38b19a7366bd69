// Observation points: DIST's distance from the point's own position, and
// DRAWDN itself for each well's share, summed in a cell of a scratch grid as
// the grid's cell is summed.
#include "model/points.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "model/arithmetic.h"
#include "textio/textio.h"

namespace model {
namespace {

// No point can meet a math failure at this time: u at one foot, the nearest
// a well ever is, is positive and no NaN, and u only grows with the distance.
bool time_is_safe(const Aquifer& a, float t) {
  return well_argument(a.T, a.S, t, 1.0F) > 0.0F;
}

struct Job {
  const Aquifer& aquifer;
  const WellTable& wells;
  int count;
  std::span<const ObservationPoint> points;
  std::span<const float> times;
  std::span<float> out;
};

// What one thread keeps: the distances of the current point to every well,
// and the grid whose cell (1, 1) takes the sum.
struct Scratch {
  std::vector<float> R;
  std::unique_ptr<DrawdownGrid> sum = std::make_unique<DrawdownGrid>();
};

void one_point(const Job& job, std::size_t p, Scratch& scratch) {
  const Aquifer& a = job.aquifer;
  const ObservationPoint& point = job.points[p];
  const float xp = arith::well_position(a.DX, point.x);
  const float yp = arith::well_position(a.DX, point.y);
  scratch.R.resize(static_cast<std::size_t>(job.count));
  for (int K = 1; K <= job.count; ++K) {
    const std::size_t k = WellTable::index(K);
    scratch.R[k] = arith::distance(xp, yp, arith::well_position(a.DX, job.wells.WX[k]),
                                   arith::well_position(a.DX, job.wells.WY[k]));
  }
  float& cell = scratch.sum->cell(1, 1);
  for (std::size_t t = 0; t < job.times.size(); ++t) {
    cell = 0.0F;
    for (int K = 1; K <= job.count; ++K) {
      const std::size_t k = WellTable::index(K);
      // The table never shows one tenth, whatever the run's display mode.
      DRAWDN(a.T, a.S, job.times[t], job.wells.WQ[k], 1, 1, scratch.R[k], 1, *scratch.sum);
    }
    job.out[p * job.times.size() + t] = cell;
  }
}

// DRAWDOWN_THREADS when it is a positive integer, else 0.
int threads_from_environment() {
  const char* text = std::getenv("DRAWDOWN_THREADS");
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || n < 1) return 0;
  return static_cast<int>(std::min(n, 1024L));
}

int thread_count(double pairs, std::size_t points) {
  int n = threads_from_environment();
  if (n == 0) {
    long processors = std::max(1U, std::thread::hardware_concurrency());
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      processors = std::min<long>(processors, CPU_COUNT(&set));
    }
    // A thread costs about as much to start as 100,000 pairs take.
    const double useful = std::max(1.0, pairs / 100000.0);
    n = static_cast<int>(std::min(useful, static_cast<double>(std::max(1L, processors))));
  }
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), points));
}

void shared_among_threads(const Job& job) {
  std::atomic<std::size_t> next{0};
  const auto work = [&job, &next] {
    Scratch scratch;
    for (std::size_t p; (p = next.fetch_add(1)) < job.points.size();) {
      if (textio::interrupt_pending()) return;
      one_point(job, p, scratch);
    }
  };
  const double pairs = static_cast<double>(job.points.size()) *
                       static_cast<double>(job.times.size()) * static_cast<double>(job.count);
  const int wanted = thread_count(pairs, job.points.size());
  std::vector<std::thread> helpers;
  {
    // Helpers take no signal, so that an interrupt reaches the thread that
    // polls for it; they inherit this mask.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    for (int n = 1; n < wanted; ++n) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // fewer threads, down to this one alone
      }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  textio::poll_interrupt();
}

}  // namespace

void point_drawdowns(const Aquifer& aquifer, const WellTable& wells, int count,
                     std::span<const ObservationPoint> points, std::span<const float> times,
                     std::span<float> out) {
  textio::ActiveRoutine guard("POINTS", "points.cpp", __LINE__);
  const Job job{aquifer, wells, std::max(count, 0), points, times, out};
  const bool safe = std::all_of(times.begin(), times.end(),
                                [&aquifer](float t) { return time_is_safe(aquifer, t); });
  if (safe || job.count == 0) return shared_among_threads(job);
  Scratch scratch;
  for (std::size_t p = 0; p < points.size(); ++p) {
    one_point(job, p, scratch);
    textio::poll_interrupt();
  }
}

}  // namespace model
