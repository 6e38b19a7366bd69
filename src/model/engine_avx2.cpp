// The row kernels sixteen lanes at a time with AVX2.
#include "model/lanes_avx2.h"
#include "model/lanes_exact.h"
#include "model/lanes_points.h"

namespace model::engine {

#if defined(__AVX2__)
namespace {
constexpr Kernels kAvx2 = with_points<Avx2Lanes>(kernels_for<Avx2Lanes>("avx2"));
constexpr Kernels kAvx2Exact = exact_kernels_for<Avx2Lanes>("avx2");
}  // namespace
const Kernels* const avx2_kernels = &kAvx2;
const Kernels* const avx2_exact_kernels = &kAvx2Exact;
#else
const Kernels* const avx2_kernels = nullptr;
const Kernels* const avx2_exact_kernels = nullptr;
#endif

}  // namespace model::engine
