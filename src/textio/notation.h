// Compile-time parser of the layout notation. Included by textio.h; a typo in a
// layout is a compile error because the parser runs in a consteval context.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace textio {

struct Edit {
  enum class Kind : std::uint8_t {
    text,     // "..." placed at the current column
    skip,     // nX: move n columns right
    integer,  // rIw
    fixed,    // rFw.d
    widened,  // rWw.d: as Fw.d, but a value that would fill or overflow the field is
              // written as a blank and the value in the narrowest field that holds it
    slash,    // /: end of record
    dollar,   // $: no terminator for the current record
    open,     // r( : start of a group
    close,    // )  : end of a group
  };
  Kind kind = Kind::text;
  int repeat = 1;         // r of a data edit or a group
  int width = 0;          // w of Iw, Fw.d, Ww.d; n of nX
  int decimals = 0;       // d of Fw.d, Ww.d
  std::string_view text;  // the characters of a text edit, quotes removed
  int partner = -1;       // index of the matching close (for open) or open (for close)
};

inline constexpr int kMaxEdits = 64;

struct Layout {
  std::array<Edit, kMaxEdits> edits{};
  int count = 0;
  int reuse_from = 0;  // first edit of the last group directly inside the layout, else 0
};

namespace notation_detail {

// Not constexpr-callable: calling it during constant evaluation makes the
// layout a compile error, which is the point.
inline void bad_layout(const char*) {}

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr int parse_number(std::string_view s, std::size_t& pos) {
  if (pos >= s.size() || !is_digit(s[pos])) bad_layout("number expected");
  int n = 0;
  while (pos < s.size() && is_digit(s[pos])) n = n * 10 + (s[pos++] - '0');
  return n;
}

constexpr void skip_blanks(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
}

}  // namespace notation_detail

// Parses a layout written as the documents write it, for example
//   R"(13X, F6.2, 10X, F6.2, 5X, F12.2, 5X, /)".
consteval Layout layout(std::string_view s) {
  using namespace notation_detail;
  Layout out;
  std::array<int, 8> open_stack{};
  int depth = 0;
  std::size_t pos = 0;
  bool expect_item = true;
  skip_blanks(s, pos);
  while (pos < s.size()) {
    if (!expect_item) {
      if (s[pos] == ',') {
        ++pos;
        skip_blanks(s, pos);
        expect_item = true;
        continue;
      }
      // A ")" may only follow an item: "(I3, )" is refused below as an unknown edit.
      if (s[pos] != ')') bad_layout("comma expected");
      if (depth == 0) bad_layout("unbalanced )");
      if (out.count >= kMaxEdits) bad_layout("too many edits");
      int open_index = open_stack[static_cast<std::size_t>(--depth)];
      Edit e;
      e.kind = Edit::Kind::close;
      e.partner = open_index;
      out.edits[static_cast<std::size_t>(open_index)].partner = out.count;
      out.edits[static_cast<std::size_t>(out.count++)] = e;
      ++pos;
      skip_blanks(s, pos);
      continue;
    }
    if (out.count >= kMaxEdits) bad_layout("too many edits");
    Edit e;
    char c = s[pos];
    if (c == '"') {
      std::size_t end = s.find('"', pos + 1);
      if (end == std::string_view::npos) bad_layout("open text");
      e.kind = Edit::Kind::text;
      e.text = s.substr(pos + 1, end - pos - 1);
      pos = end + 1;
    } else if (c == '/') {
      e.kind = Edit::Kind::slash;
      ++pos;
    } else if (c == '$') {
      e.kind = Edit::Kind::dollar;
      ++pos;
    } else {
      int count = is_digit(c) ? parse_number(s, pos) : 1;
      if (pos >= s.size()) bad_layout("edit expected");
      char k = s[pos++];
      if (k == 'X') {
        e.kind = Edit::Kind::skip;
        e.width = count;
      } else if (k == 'I') {
        e.kind = Edit::Kind::integer;
        e.repeat = count;
        e.width = parse_number(s, pos);
      } else if (k == 'F' || k == 'W') {
        e.kind = k == 'F' ? Edit::Kind::fixed : Edit::Kind::widened;
        e.repeat = count;
        e.width = parse_number(s, pos);
        if (pos >= s.size() || s[pos] != '.') bad_layout("decimals expected");
        ++pos;
        e.decimals = parse_number(s, pos);
      } else if (k == '(') {
        e.kind = Edit::Kind::open;
        e.repeat = count;
        if (depth >= static_cast<int>(open_stack.size())) bad_layout("groups too deep");
        if (depth == 0) out.reuse_from = out.count;
        open_stack[static_cast<std::size_t>(depth++)] = out.count;
        out.edits[static_cast<std::size_t>(out.count++)] = e;
        skip_blanks(s, pos);
        continue;  // an item follows the open parenthesis directly
      } else {
        bad_layout("unknown edit");
      }
      if (e.repeat < 1 || (e.kind != Edit::Kind::skip && e.width < 1)) bad_layout("bad count");
    }
    out.edits[static_cast<std::size_t>(out.count++)] = e;
    skip_blanks(s, pos);
    expect_item = false;
  }
  if (depth != 0) bad_layout("unclosed group");
  if (expect_item && out.count > 0) bad_layout("dangling comma");
  return out;
}

}  // namespace textio
