/*
 * Publishes the scalar lanes' probe together with the error bounds, range limit and series
 * thresholds, taken straight from the engine's constants so that the tests hold no copies that
 * could drift.
 */
#include "model/lanes_scalar.h"
#include "model/probe/probe_kernels.h"

namespace model::engine {
namespace {
constexpr lanes_probe::Path kScalar = probe_for<ScalarLanes>("scalar");
}  // namespace
}  // namespace model::engine

const lanes_probe::Path* const lanes_probe::scalar = &model::engine::kScalar;
const double lanes_probe::log_error_bound = model::engine::kLaneLogError;
const double lanes_probe::shared_log_error_bound = model::engine::kSharedLogError;
const double lanes_probe::exact_far_error_bound = model::engine::kFarError;
const float lanes_probe::exact_far_limit = model::engine::kFarLimit;
const unsigned* const lanes_probe::terms_up_to = model::engine::kTermsUpTo.bits;
