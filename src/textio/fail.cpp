#include <cstdlib>

#include "textio/internal.h"
#include "textio/textio.h"

namespace textio {

void fail(int number, int, int) { std::_Exit(number & 0xFF); }
void fail_with_reason(int number, int, std::string_view) { std::_Exit(number & 0xFF); }
void fail_bounds() { std::_Exit(161); }
void fail_math(MathError) { std::_Exit(3); }
void normal_end() { std::_Exit(0); }
void start_run() {}
void poll_interrupt() {}
bool interrupt_pending() { return false; }
ActiveRoutine::ActiveRoutine(const char*, const char*, int) {}
ActiveRoutine::~ActiveRoutine() = default;

}  // namespace textio
