#include "textio/internal.h"
#include "textio/textio.h"

namespace textio {

namespace internal {
void format(const Layout&, std::span<const Value>, std::string&) {}
}  // namespace internal

void write(int, const Layout&, std::span<const Value>) {}
void console_line(std::string_view) {}

}  // namespace textio
