/*
 * Instantiates the probe's templates over the AVX-512 lanes; without both the F and VL extensions
 * the exported pointer is null.
 */
#include "model/lanes_avx512.h"
#include "model/probe/probe_kernels.h"

#if defined(__AVX512F__) && defined(__AVX512VL__)
namespace model::engine {
namespace {
constexpr lanes_probe::Path kAvx512 = probe_for<Avx512Lanes>("avx512");
}  // namespace
}  // namespace model::engine
const lanes_probe::Path* const lanes_probe::avx512 = &model::engine::kAvx512;
#else
const lanes_probe::Path* const lanes_probe::avx512 = nullptr;
#endif
