/*
 * Turns numbers and names into the strings the picture needs: formatted decimals, escaped or
 * cleaned text, colours, wrapped lines and estimated widths. The functions keep no state between
 * calls. Cleaning and measuring read text through one strict UTF-8 decoder, so they agree on what
 * counts as a character, while wrapping counts characters by their lead bytes. Cleaning does not
 * escape markup, so a name from outside needs both steps.
 */
#include "report/svg_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace report {
namespace {

// The next character of UTF-8 text, or -1 for a byte that does not start a
// well-formed, shortest encoding.
char32_t next_char(std::string_view s, std::size_t& at) {
  const auto b0 = static_cast<std::uint8_t>(s[at]);
  // The count of continuation bytes from the lead byte's high bits; a stray continuation byte or a
  // lead of 0xF8 and up gives -1.
  int n = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
  // Each failure steps over one byte only, so a good character right after a broken one is still
  // found.
  if (n < 0 || at + static_cast<std::size_t>(n) >= s.size()) {
    ++at;
    return static_cast<char32_t>(-1);
  }
  char32_t c = n == 0 ? b0 : n == 1 ? (b0 & 0x1F) : n == 2 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k <= n; ++k) {
    const auto b = static_cast<std::uint8_t>(s[at + static_cast<std::size_t>(k)]);
    if ((b >> 6) != 2) {
      ++at;
      return static_cast<char32_t>(-1);
    }
    c = (c << 6) | (b & 0x3F);
  }
  // The least code point for each length: C0 80 decodes to 0, below 0x80, and is refused as
  // overlong. Surrogates and values past U+10FFFF go the same way.
  constexpr char32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kShortest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++at;
    return static_cast<char32_t>(-1);
  }
  at += static_cast<std::size_t>(n) + 1;
  return c;
}

// The inverse of next_char, without checks: U+FFFD becomes EF BF BD.
void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string svg_fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  // A small negative may round to zeros only: -0.001 at two decimals gives "-0.00", written
  // "0.00".
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
  return s;
}

std::string svg_setting(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "infinity" : std::string(kSvgMinus) + "infinity";
  char buf[64];
  const float a = std::fabs(v);
  // Without a precision to_chars gives the shortest digits that read back as the same float; the
  // range keeps very large and very small values from long runs of zeros.
  const auto format =
      (a == 0 || (a >= 1e-4f && a < 1e9f)) ? std::chars_format::fixed : std::chars_format::general;
  auto r = std::to_chars(buf, buf + sizeof buf, v, format);
  std::string s(buf, r.ptr);
  if (s[0] == '-') s.replace(0, 1, kSvgMinus);
  return s;
}

std::string svg_significant(double v) {
  // The logarithm of zero is minus infinity, which no int can hold.
  if (v == 0) return "0";
  const int digits = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  std::string s;
  if (digits < -4 || digits > 8) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 3);
    s.assign(buf, r.ptr);
  } else {
    // 0.01234 has digits = -2, so four decimals give "0.0123". From 1000 up no decimals are left
    // and the whole part stays in full.
    s = svg_fixed(v, std::max(0, 2 - digits));
    // Only zeros after a point may go; without this test "100" would shrink to "1".
    if (s.find('.') != std::string::npos) {
      s.erase(s.find_last_not_of('0') + 1);
      if (s.back() == '.') s.pop_back();
    }
  }
  // Only the leading sign changes; an exponent's minus stays a hyphen.
  if (s[0] == '-') s.replace(0, 1, kSvgMinus);
  return s;
}

// Working by bytes is enough, as every byte of a multi-byte UTF-8 character is 0x80 or more and
// matches no case.
std::string svg_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string svg_clean_name(std::string_view utf8) {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = next_char(utf8, at);
    // U+FFFE and U+FFFF are well-formed UTF-8, but XML does not allow them.
    const bool allowed = c != static_cast<char32_t>(-1) && c != 0xFFFE && c != 0xFFFF;
    if (!allowed) {
      put_utf8(out, 0xFFFD);
    } else if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else {
      put_utf8(out, c);
    }
  }
  return out;
}

// Advance widths in ems, rounded up to the hundredth.
constexpr double kLower[26] = {0.62, 0.64, 0.56, 0.64, 0.62, 0.36, 0.64, 0.64, 0.28,
                               0.28, 0.58, 0.28, 0.98, 0.64, 0.62, 0.64, 0.64, 0.42,
                               0.53, 0.40, 0.64, 0.60, 0.82, 0.60, 0.60, 0.53};
constexpr double kUpper[26] = {0.69, 0.69, 0.70, 0.77, 0.64, 0.58, 0.78, 0.76, 0.30,
                               0.30, 0.66, 0.56, 0.87, 0.75, 0.79, 0.61, 0.79, 0.70,
                               0.64, 0.62, 0.74, 0.69, 0.99, 0.69, 0.62, 0.69};

// Works on the first run of digits, so a sign before it and decimals after it stay as they are.
std::string svg_grouped(std::string_view decimal) {
  std::size_t from = 0;
  while (from < decimal.size() && !(decimal[from] >= '0' && decimal[from] <= '9')) ++from;
  std::size_t to = from;
  while (to < decimal.size() && decimal[to] >= '0' && decimal[to] <= '9') ++to;
  std::string out(decimal);
  if (to - from <= 4) return out;
  // From the right, so that an insertion leaves the positions still to come unmoved: 1204000.5
  // gets a comma at 4, then at 1. The bound prevents a leading comma.
  for (std::size_t at = to; at > from + 3; at -= 3) out.insert(at - 3, 1, ',');
  return out;
}

double svg_text_ems(std::string_view utf8) {
  double ems = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = next_char(utf8, at);
    // East Asian characters are a whole em wide; Latin letters as DejaVu Sans
    // sets them, a little over; the others about 0.62.
    if (c >= 'a' && c <= 'z') {
      ems += kLower[c - 'a'];
    } else if (c >= 'A' && c <= 'Z') {
      ems += kUpper[c - 'A'];
    } else if (c == ' ' || c == ',' || c == '.' || c == '\'' || c == ':' || c == ';') {
      ems += 0.33;
    } else {
      // The mark for a malformed byte is the largest char32_t, so it is excluded by hand. U+2212
      // also counts as a whole em.
      ems += (c >= 0x1100 && c != static_cast<char32_t>(-1)) ? 1.0 : 0.62;
    }
  }
  return ems;
}

std::string svg_hex(SvgRgb c) {
  static const char digits[] = "0123456789abcdef";
  std::string s = "#";
  for (std::uint8_t v : {c.r, c.g, c.b}) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

// Takes words with their trailing blank. The width must be at least 1, or a pass could take
// nothing and never end. Empty text gives one empty line.
std::vector<std::string> svg_wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string> lines(1);
  std::size_t chars = 0;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = text.find(' ', from);
    to = to == std::string_view::npos ? text.size() : to + 1;
    std::string_view word = text.substr(from, to - from);
    from = to;
    while (!word.empty()) {
      std::size_t fits = 0, count = 0;
      // Counts characters in count and bytes in fits. A blank is taken even on a full line, so it
      // never starts a line of its own; the trim at the end removes it.
      while (fits < word.size() && (chars + count < width || word[fits] == ' ')) {
        if ((static_cast<unsigned char>(word[fits]) & 0xC0) != 0x80) ++count;
        ++fits;
        while (fits < word.size() && (static_cast<unsigned char>(word[fits]) & 0xC0) == 0x80)
          ++fits;
      }
      // The word does not fit in what is left, so it is tried again on a fresh line: at width 6,
      // "deep well" breaks before "well". Only a word too long for an empty line is cut.
      if (fits < word.size() && chars > 0) {
        lines.emplace_back();
        chars = 0;
        continue;
      }
      lines.back() += word.substr(0, fits);
      chars += count;
      word.remove_prefix(fits);
      if (!word.empty()) {
        lines.emplace_back();
        chars = 0;
      }
    }
  }
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return lines;
}

}  // namespace report
