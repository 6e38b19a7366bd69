#include "textio/textio.h"

namespace textio {

void read_integer(int, std::int32_t&) {}
void read_real(int, float&) {}
void read_name(int, std::string&) {}
Scanned scan(Target, const LineSource&) { return {}; }

}  // namespace textio
