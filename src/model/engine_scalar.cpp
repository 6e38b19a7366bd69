// The row kernels one lane at a time.
#include "model/lanes_points.h"
#include "model/lanes_scalar.h"

namespace model::engine {
namespace {
constexpr Kernels kScalar = with_points<ScalarLanes>(kernels_for<ScalarLanes>("scalar"));
}  // namespace
const Kernels* const scalar_kernels = &kScalar;
}  // namespace model::engine
