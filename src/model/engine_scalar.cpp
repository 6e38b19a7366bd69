// The row kernels one lane at a time.
#include "model/lanes_exact.h"
#include "model/lanes_points.h"
#include "model/lanes_scalar.h"

namespace model::engine {
namespace {
constexpr Kernels kScalar = with_points<ScalarLanes>(kernels_for<ScalarLanes>("scalar"));
constexpr Kernels kScalarExact = exact_kernels_for<ScalarLanes>("scalar");
}  // namespace
const Kernels* const scalar_kernels = &kScalar;
const Kernels* const scalar_exact_kernels = &kScalarExact;
}  // namespace model::engine
