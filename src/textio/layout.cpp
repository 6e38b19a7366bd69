#include "textio/internal.h"
#include "textio/textio.h"

namespace textio {

void write(int, const Layout&, std::span<const Value>) {}
void console_line(std::string_view) {}

}  // namespace textio
