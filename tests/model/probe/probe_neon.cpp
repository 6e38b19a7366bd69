/*
 * Publishes the NEON lanes' probe on 64-bit ARM and a null pointer elsewhere, so the symbol links
 * on every target.
 */
#if defined(__aarch64__) && defined(__ARM_NEON)
#include "model/lanes_neon.h"
#include "model/probe/probe_kernels.h"

namespace model::engine {
namespace {
constexpr lanes_probe::Path kNeon = probe_for<NeonLanes>("neon");
}  // namespace
}  // namespace model::engine
const lanes_probe::Path* const lanes_probe::neon = &model::engine::kNeon;
#else
#include "model/probe/lanes_probe.h"

const lanes_probe::Path* const lanes_probe::neon = nullptr;
#endif
