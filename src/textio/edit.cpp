#include "textio/textio.h"

namespace textio {

void edit_integer(std::int32_t, int, char*) {}
void edit_fixed(float, int, int, char*) {}

}  // namespace textio
