// The row kernels eight lanes at a time with NEON, on aarch64 only.
#include "model/lanes_exact.h"
#include "model/lanes_neon.h"
#include "model/lanes_points.h"

namespace model::engine {

#if defined(__aarch64__) && defined(__ARM_NEON)
namespace {
constexpr Kernels kNeon = with_points<NeonLanes>(kernels_for<NeonLanes>("neon"));
constexpr Kernels kNeonExact = exact_kernels_for<NeonLanes>("neon");
}  // namespace
const Kernels* const neon_kernels = &kNeon;
const Kernels* const neon_exact_kernels = &kNeonExact;
#else
const Kernels* const neon_kernels = nullptr;
const Kernels* const neon_exact_kernels = nullptr;
#endif

}  // namespace model::engine
