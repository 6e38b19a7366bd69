// The layout walk: turns a layout and its values into records.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "textio/internal.h"
#include "textio/textio.h"

namespace textio {

namespace {

// Room the widened edit may need beyond its nominal width: a blank, a sign,
// 39 integer digits and the point.
constexpr int kWidenedExtra = 42;
// Room for a widened field of the usual widths.
constexpr std::size_t kShortRoom = 64;

// The items 1, 2, ..., n, made as the walk takes them (an axis ruler may have
// more numbers than would fit in memory as a list).
struct Counting {
  std::size_t n;
  std::size_t size() const { return n; }
  Value operator[](std::size_t k) const { return Value(static_cast<std::int32_t>(k + 1)); }
};

// Completed records past this size are handed over during the walk, so that a
// write of any length needs bounded memory.
constexpr std::size_t kHandOver = std::size_t{1} << 20;

// Room of a fixed size for the records; the walk gives up on what would not
// fit instead of growing it.
struct Fixed {
  char* bytes;
  std::size_t room;
  std::size_t used = 0;
  std::size_t size() const { return used; }
  char* data() { return bytes; }
  void clear() { used = 0; }
  void resize(std::size_t n) { used = n; }  // never beyond room: grow() comes first
};

bool grow(std::string& out, std::size_t n) {
  if (out.size() < n) out.resize(n, ' ');
  return true;
}
bool grow(Fixed& out, std::size_t n) {
  if (n > out.room) return false;
  if (out.used < n) std::memset(out.bytes + out.used, ' ', n - out.used);
  out.used = n;
  return true;
}

// Appends the records to out; false when out has no room for them. `done`
// follows the end of the last record that is complete, so that a failure part
// way can still hand those over; once `done` passes kHandOver, hand_over(done)
// may take out[0, done) (true), and the walk goes on in an emptied buffer.
template <class Out, class Values, class HandOver>
bool walk(const Layout& layout, const Values& values, Out& out, std::size_t& done,
          HandOver hand_over) {
  // The record under construction is out[start, out.size()): its length is
  // the end mark, and `column` (0-based) never lies before it.
  std::size_t start = out.size();
  std::size_t column = 0;
  bool no_terminator = false;
  done = start;

  auto end_record = [&] {
    if (!no_terminator) {
      if (!grow(out, out.size() + 2)) return false;
      std::memcpy(out.data() + out.size() - 2, "\r\n", 2);
    }
    if (out.size() >= kHandOver && hand_over(out.size())) out.clear();
    start = out.size();
    column = 0;
    no_terminator = false;
    done = start;
    return true;
  };
  // n columns from the current one; columns skipped on the way are blanks.
  // Null when out has no room for them.
  auto place = [&](std::size_t n) -> char* {
    if (!grow(out, start + column + n)) return nullptr;
    return out.data() + start + column;
  };

  struct Level {
    int open;
    int left;
  };
  std::array<Level, 8> groups{};
  int depth = 0;
  std::size_t next = 0;
  std::size_t value_at_reuse = values.size() + 1;

  int i = 0;
  while (true) {
    if (i == layout.count) {
      if (next == values.size()) break;
      // A reused part that takes no value would never end.
      assert(next != value_at_reuse && "layout without data edit reused");
      if (next == value_at_reuse) break;
      value_at_reuse = next;
      if (!end_record()) return false;
      i = layout.reuse_from;
      depth = 0;
      continue;
    }
    const Edit& e = layout.edits[static_cast<std::size_t>(i)];
    switch (e.kind) {
      case Edit::Kind::text: {
        const std::size_t n = e.text.size();
        if (n != 0) {
          char* p = place(n);
          if (p == nullptr) return false;
          std::memcpy(p, e.text.data(), n);
        }
        column += n;
        break;
      }
      case Edit::Kind::skip:
        column += static_cast<std::size_t>(e.width);
        break;
      case Edit::Kind::integer:
      case Edit::Kind::fixed: {
        // One growth of the record for all the repeats that have values.
        const auto w = static_cast<std::size_t>(e.width);
        const std::size_t fields =
            std::min(static_cast<std::size_t>(e.repeat), values.size() - next);
        if (fields == 0) return end_record();
        char* p = place(fields * w);
        if (p == nullptr) return false;
        const bool wants_integer = e.kind == Edit::Kind::integer;
        for (std::size_t f = 0; f < fields; ++f, p += w) {
          const Value v = values[next++];
          assert(wants_integer == (v.kind == Value::Kind::integer) && "value does not suit edit");
          if (wants_integer != (v.kind == Value::Kind::integer)) {
            std::memset(p, '*', w);
          } else if (wants_integer) {
            edit_integer(v.i, e.width, p);
          } else {
            edit_fixed(v.f, e.width, e.decimals, p);
          }
        }
        column += fields * w;
        if (fields < static_cast<std::size_t>(e.repeat)) return end_record();
        break;
      }
      case Edit::Kind::widened: {
        const auto room = static_cast<std::size_t>(std::max(e.width, e.decimals + kWidenedExtra));
        for (int r = 0; r < e.repeat; ++r) {
          if (next == values.size()) return end_record();
          const Value v = values[next++];
          assert(v.kind == Value::Kind::real && "value does not suit edit");
          std::size_t n = static_cast<std::size_t>(e.width);
          char* p = nullptr;
          if (v.kind == Value::Kind::real && room <= kShortRoom) {
            // Edited aside and copied, so that the record grows by the field
            // alone and not by the room it might have needed.
            std::array<char, kShortRoom> field;
            n = static_cast<std::size_t>(
                internal::edit_widened(v.f, e.width, e.decimals, field.data()));
            if ((p = place(n)) == nullptr) return false;
            std::memcpy(p, field.data(), n);
          } else if (v.kind == Value::Kind::real) {
            if ((p = place(room)) == nullptr) return false;
            n = static_cast<std::size_t>(internal::edit_widened(v.f, e.width, e.decimals, p));
            out.resize(start + column + n);  // drop the unused room
          } else {
            if ((p = place(n)) == nullptr) return false;
            std::memset(p, '*', n);
          }
          column += n;
        }
        break;
      }
      case Edit::Kind::slash:
        if (!end_record()) return false;
        break;
      case Edit::Kind::dollar:
        no_terminator = true;
        break;
      case Edit::Kind::open:
        groups[static_cast<std::size_t>(depth++)] = {i, e.repeat};
        break;
      case Edit::Kind::close: {
        Level& level = groups[static_cast<std::size_t>(depth - 1)];
        if (--level.left > 0) {
          i = level.open + 1;
          continue;
        }
        --depth;
        break;
      }
    }
    ++i;
  }
  return end_record();
}

}  // namespace

namespace internal {

void format(const Layout& layout, std::span<const Value> values, std::string& out) {
  std::size_t done = 0;
  std::string all;
  walk(layout, values, out, done, [&](std::size_t n) {
    all.append(out, 0, n);
    return true;
  });
  out.insert(0, all);
}

}  // namespace internal

namespace {

template <class Values>
void write_items(int unit, const Layout& layout, const Values& values) {
  // Kept between writes so that a record costs no allocation once the buffer
  // has grown to the longest record.
  static std::string buffer;
  buffer.clear();
  std::size_t done = 0;
  auto hand_over = [unit](std::size_t n) {
    internal::put_bytes(unit, std::string_view(buffer).substr(0, n));
    poll_interrupt();
    return true;
  };
  try {
    walk(layout, values, buffer, done, hand_over);
  } catch (const std::bad_alloc&) {
    internal::put_bytes(unit, std::string_view(buffer).substr(0, done));
    fail(66, unit);
  }
  internal::put_bytes(unit, buffer);
  poll_interrupt();
}

}  // namespace

void write(int unit, const Layout& layout, std::span<const Value> values) {
  write_items(unit, layout, values);
}

std::optional<std::size_t> format_records(const Layout& layout, std::span<const Value> values,
                                          std::span<char> out) {
  Fixed fixed{out.data(), out.size()};
  std::size_t done = 0;
  if (!walk(layout, values, fixed, done, [](std::size_t) { return false; })) return std::nullopt;
  return fixed.size();
}

void write_records(int unit, std::string_view records) {
  internal::put_bytes(unit, records);
  poll_interrupt();
}

void write_counting(int unit, const Layout& layout, std::int32_t n) {
  write_items(unit, layout, Counting{n > 0 ? static_cast<std::size_t>(n) : 0});
}

void write_text(int unit, std::string_view text) {
  internal::put_text(unit, text);
  poll_interrupt();
}

void console_line(std::string_view text) {
  static std::string buffer;
  buffer.assign(1, ' ');
  buffer.append(text);
  buffer.append("\r\n");
  internal::put_bytes(kConsoleOut, buffer);
  poll_interrupt();
}

}  // namespace textio
