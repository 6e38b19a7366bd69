#include "model/engine_host.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#if (defined(__x86_64__) || defined(__i386__)) && __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
// The header's functions return _Bool, which clang's C++ does not know.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#endif

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "model/engine.h"

namespace model::engine {
namespace {

struct Environment {
  bool plain = false;  // DRAWDOWN_ENGINE=plain
  int threads = 0;     // DRAWDOWN_THREADS, 0 when unset or not a positive integer
  std::string lanes;   // DRAWDOWN_LANES as given, empty when unset
};

const Environment& environment() {
  static const Environment read = [] {
    Environment e;
    const char* engine = std::getenv("DRAWDOWN_ENGINE");
    e.plain = engine != nullptr && std::string_view(engine) == "plain";
    if (const char* text = std::getenv("DRAWDOWN_THREADS"); text != nullptr) {
      char* end = nullptr;
      const long n = std::strtol(text, &end, 10);
      if (end != text && *end == '\0' && n >= 1) e.threads = static_cast<int>(std::min(n, 1024L));
    }
    if (const char* lanes = std::getenv("DRAWDOWN_LANES"); lanes != nullptr) e.lanes = lanes;
    return e;
  }();
  return read;
}

}  // namespace

int threads_from_environment() {
  return environment().threads;
}

std::string_view lanes_from_environment() {
  return environment().lanes;
}

int processors() {
  // The affinity mask holds online processors only; the count of those
  // (a file to read) serves where the mask cannot be had. Found once.
  static const int n = [] {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  }();
  return n;
}

bool can_spare(std::size_t bytes) {
  // Without a limit the trial could only fail where nothing would work, and
  // unmapping it stops every thread of the process for a moment.
  if (rlimit limit{}; ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY) {
    return true;
  }
  // What the rest of the run may want: the records it writes, the job, and
  // the memory of the math library and the standard streams.
  constexpr std::size_t kReserve = std::size_t{4} << 20;
  const std::size_t size = bytes + kReserve;
  // An inaccessible mapping costs address space and nothing else.
  void* trial =
      ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (trial == MAP_FAILED) return false;
  ::munmap(trial, size);
  return true;
}

bool runs_here(std::string_view path) {
#if defined(__x86_64__) || defined(__i386__)
#if __has_include(<sys/platform/x86.h>)
  // What the C library found of the processor at its own start: asking the
  // processor again at every start of the program costs a trap to the
  // hypervisor per question on a virtual machine.
  if (path == "avx512") return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512VL);
  // The AVX2 lanes' logarithm takes fused steps: every processor with AVX2
  // on sale has them too, but a virtual machine may show one and hide the other.
  if (path == "avx2") return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(FMA);
#else
  if (path == "avx512") {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  }
  if (path == "avx2") return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
#endif
#if defined(__aarch64__)
  // Every aarch64 processor has NEON.
  if (path == "neon") return true;
#endif
  return path == "scalar";
}

}  // namespace model::engine

namespace model {

bool engine_wanted() {
  return !engine::environment().plain;
}

}  // namespace model
