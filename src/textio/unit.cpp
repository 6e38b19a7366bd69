#include "textio/internal.h"
#include "textio/textio.h"

namespace textio {

void connect(int, std::string_view) {}
const std::string& unit_name(int) {
  static const std::string none;
  return none;
}
bool next_line(int, std::string&) { return false; }
void flush_units() {}

namespace internal {
void put_bytes(int, std::string_view) {}
void close_all(bool) {}
}  // namespace internal

}  // namespace textio
