#include "driver/driver.h"

namespace driver {

void COMP(std::int32_t, std::int32_t, std::int32_t, std::int32_t, model::DrawdownGrid&) {}

}  // namespace driver
