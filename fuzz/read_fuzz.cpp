// Arbitrary bytes as the lines of a source, read by statements of each target
// kind one after another until one fails or the lines run out.
//
// The first byte steers a stretch, so that small inputs reach long values: with
// its top bit set, the first line is lengthened to one of kStretch characters
// by repeating the character at a position chosen by its low four bits. The
// rest of the input is the text, split at line feeds as a file is (a carriage
// return before a line feed is not part of the line).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input_lines.h"
#include "textio/textio.h"

namespace {

constexpr std::array<std::size_t, 8> kStretch = {2048, 2049, 2050,  2051,
                                                 2052, 4096, 65537, 1 << 20};

// A value buffer holds this much; a longer text value is a syntax error.
constexpr std::size_t kTextLimit = 2049;

[[noreturn]] void broken(const char* what, textio::Target target, std::size_t statement) {
  std::fprintf(stderr, "read_fuzz: %s (target %d, statement %zu)\n", what, static_cast<int>(target),
               statement);
  std::abort();
}

void stretch(std::vector<std::string>& lines, std::uint8_t control) {
  if ((control & 0x80) == 0 || lines.empty() || lines[0].empty()) return;
  std::string& line = lines[0];
  const std::size_t length = kStretch[(control >> 4) & 7];
  if (line.size() >= length) return;
  const std::size_t at = std::min<std::size_t>(control & 0x0F, line.size() - 1);
  line.insert(at, length - line.size(), line[at]);
}

// Statements of one kind over the lines until one fails or they run out.
void read_all(textio::Target target, const std::vector<std::string>& lines) {
  std::size_t taken = 0;
  bool past_end = false;
  const textio::LineSource next = [&](std::string& line) {
    if (taken == lines.size()) {
      past_end = true;
      return false;
    }
    line = lines[taken++];
    return true;
  };
  for (std::size_t statement = 0; statement <= lines.size(); ++statement) {
    const std::size_t before = taken;
    const textio::Scanned s = textio::scan(target, next);
    switch (s.failure) {
      case 0:
      case 24:
      case 59:
      case 64:
        break;
      default:
        broken("failure number outside 0, 24, 59, 64", target, statement);
    }
    if (s.failure != 0 && s.has_value) broken("a failed statement gave a value", target, statement);
    if (s.failure == 24 && !past_end)
      broken("end of file before the lines ran out", target, statement);
    if (s.failure != 24 && taken == before) broken("a statement took no line", target, statement);
    if (s.text.size() > kTextLimit) broken("text value beyond 2,049 characters", target, statement);
    if (target != textio::Target::name && !s.text.empty())
      broken("text for a number", target, statement);
    if (target == textio::Target::real && s.has_value && !std::isfinite(s.real))
      broken("a real that is not finite", target, statement);
    if (s.failure != 0 || taken == lines.size()) return;
  }
  broken("more statements than lines", target, lines.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> lines = split_lines(text);
  stretch(lines, data[0]);
  for (const textio::Target target :
       {textio::Target::integer, textio::Target::real, textio::Target::name}) {
    read_all(target, lines);
  }
  return 0;
}
