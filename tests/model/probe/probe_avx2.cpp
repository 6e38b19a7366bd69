/*
 * Instantiates the probe's templates over the AVX2 lanes and exports the resulting table, or null
 * when built without AVX2.
 */
#include "model/lanes_avx2.h"
#include "model/probe/probe_kernels.h"

#if defined(__AVX2__)
namespace model::engine {
namespace {
constexpr lanes_probe::Path kAvx2 = probe_for<Avx2Lanes>("avx2");
}  // namespace
}  // namespace model::engine
const lanes_probe::Path* const lanes_probe::avx2 = &model::engine::kAvx2;
#else
const lanes_probe::Path* const lanes_probe::avx2 = nullptr;
#endif
