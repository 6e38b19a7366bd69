#include "model/lanes_neon.h"
#include "model/probe/probe_kernels.h"

#if defined(__aarch64__) && defined(__ARM_NEON)
namespace model::engine {
namespace {
constexpr lanes_probe::Path kNeon = probe_for<NeonLanes>("neon");
}  // namespace
}  // namespace model::engine
const lanes_probe::Path* const lanes_probe::neon = &model::engine::kNeon;
#else
const lanes_probe::Path* const lanes_probe::neon = nullptr;
#endif
