// The row kernels eight lanes at a time with NEON, on aarch64 only.
#if defined(__aarch64__) && defined(__ARM_NEON)
#include "model/lanes_exact.h"
#include "model/lanes_neon.h"
#include "model/lanes_points.h"
#else
#include "model/engine_kernels.h"
#endif

namespace model::engine {

#if defined(__aarch64__) && defined(__ARM_NEON)
namespace {
constexpr Kernels kNeon = with_points<NeonLanes>(kernels_for<NeonLanes>("neon"));
constexpr Kernels kNeonExact = exact_kernels_for<NeonLanes>("neon");
}  // namespace
const Kernels* const neon_kernels = &kNeon;
const Kernels* const neon_exact_kernels = &kNeonExact;
#else
// Elsewhere the path is only declared, so every build links the same names.
const Kernels* const neon_kernels = nullptr;
const Kernels* const neon_exact_kernels = nullptr;
#endif

}  // namespace model::engine
