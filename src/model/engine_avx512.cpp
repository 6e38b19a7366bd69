// The row kernels sixteen lanes at a time with AVX-512.
#include "model/lanes_avx512.h"
#include "model/lanes_exact.h"
#include "model/lanes_points.h"

namespace model::engine {

#if defined(__AVX512F__) && defined(__AVX512VL__)
namespace {
constexpr Kernels kAvx512 = with_points<Avx512Lanes>(kernels_for<Avx512Lanes>("avx512"));
constexpr Kernels kAvx512Exact = exact_kernels_for<Avx512Lanes>("avx512");
}  // namespace
const Kernels* const avx512_kernels = &kAvx512;
const Kernels* const avx512_exact_kernels = &kAvx512Exact;
#else
const Kernels* const avx512_kernels = nullptr;
const Kernels* const avx512_exact_kernels = nullptr;
#endif

}  // namespace model::engine
