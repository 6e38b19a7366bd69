// Numbers and text as the picture writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/scale.h"

namespace report {

inline constexpr const char* kSvgMinus = "\xE2\x88\x92";  // U+2212

// Fixed decimals; never "-0".
std::string svg_fixed(double v, int decimals);
// A run setting as the user would write it.
std::string svg_setting(float v);
// Three significant digits, U+2212 for the minus.
std::string svg_significant(double v);
// Markup-safe: the five XML escapes; in names from outside, also every byte
// that is not UTF-8 of a character XML allows becomes U+FFFD and every control
// character a blank.
std::string svg_escaped(std::string_view text);
std::string svg_clean_name(std::string_view utf8);
// The width of a text in ems, roughly, for text that the picture must keep
// clear of other things.
double svg_text_ems(std::string_view utf8);
std::string svg_hex(SvgRgb c);
// Lines of at most `width` characters, broken after blanks, a word longer
// than a line broken where the line is full.
std::vector<std::string> svg_wrapped(std::string_view text, std::size_t width);
// A decimal with its whole part in groups of three, "1,204,000.5"; a number
// of four digits or fewer as it was.
std::string svg_grouped(std::string_view decimal);

}  // namespace report
