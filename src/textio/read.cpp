// The free-form reader: one value per statement, found by separators.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "textio/internal.h"
#include "textio/textio.h"

namespace textio {
namespace {

constexpr int kEndOfFile = 24;
constexpr int kSyntax = 59;
constexpr int kConversion = 64;

// The value buffer of a statement; a longer text value is a syntax error.
constexpr std::size_t kTextLimit = 2049;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_sign(char c) {
  return c == '+' || c == '-';
}
bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}
bool is_logical_letter(char c) {
  return c == 'T' || c == 't' || c == 'F' || c == 'f';
}
// Where a number token or a logical value stops.
bool ends_number(char c) {
  return is_blank(c) || c == ',' || c == '/' || c == ')';
}

// Saturating accumulation of decimal digits: past the cap the exact value no
// longer matters, only that it is too large.
constexpr std::int64_t kDigitCap = std::int64_t{1} << 40;
std::int64_t add_digit(std::int64_t v, char c) {
  return v >= kDigitCap ? kDigitCap : v * 10 + static_cast<std::int64_t>(c - '0');
}

// "[+-]digits" in the 32-bit range, the only form a repeat count may take.
bool parse_count(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && is_sign(s[i])) {
    negative = s[i] == '-';
    ++i;
  }
  if (i == s.size()) return false;
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
    v = add_digit(v, s[i]);
  }
  return negative ? v <= std::int64_t{1} << 31 : v < std::int64_t{1} << 31;
}

// Integer form without point or exponent letter: a sign may only lead, and a
// sign alone is zero.
bool parse_plain_integer(std::string_view s, std::int32_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (is_sign(s[0])) {
    negative = s[0] == '-';
    ++i;
  }
  std::int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
    v = add_digit(v, s[i]);
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

// Digits kept from a mantissa. Every tie between two doubles (and so between
// two floats) has fewer significant digits than this, so the cut digits only
// matter as "something non-zero follows", which one sticky digit records.
constexpr std::size_t kKeptDigits = 800;
// Beyond these decimal exponents of the leading digit every value overflows or
// is zero, for double and float alike; the clamp keeps huge exponents harmless.
constexpr std::int64_t kExponentBound = 400;
constexpr std::int64_t kExponentCap = 1'000'000'000;

enum class RealStatus : std::uint8_t { ok, overflow, malformed };

// A token of the real form (mantissa, optional exponent) rounded once, directly
// to T. The character set was checked while scanning: only digits, signs, at
// most one point and at most one exponent letter, which is not first.
template <typename T>
RealStatus parse_real(std::string_view s, T& out) {
  std::size_t i = 0;
  const bool negative = s[0] == '-';
  if (is_sign(s[0])) ++i;

  std::array<char, kKeptDigits + 32> buf;  // only the part written is read
  std::size_t n = 0;
  if (negative) buf[n++] = '-';
  const std::size_t first_digit = n;
  std::int64_t point = 0;  // digits before the decimal point
  std::int64_t leading_zeros = 0;
  bool seen_point = false;
  bool sticky = false;
  for (; i < s.size() && (is_digit(s[i]) || s[i] == '.'); ++i) {
    if (s[i] == '.') {
      seen_point = true;
      continue;
    }
    if (!seen_point) ++point;
    if (n == first_digit && s[i] == '0') {
      ++leading_zeros;
    } else if (n - first_digit < kKeptDigits) {
      buf[n++] = s[i];
    } else if (s[i] != '0') {
      sticky = true;
    }
  }

  std::int64_t exponent = 0;
  if (i < s.size()) {
    // A letter, or a sign that starts the exponent on its own; no digits is 0.
    if (is_exponent_letter(s[i])) ++i;
    bool exponent_negative = false;
    if (i < s.size() && is_sign(s[i])) {
      exponent_negative = s[i] == '-';
      ++i;
    }
    for (; i < s.size() && is_digit(s[i]); ++i) {
      exponent = exponent * 10 + static_cast<std::int64_t>(s[i] - '0');
      if (exponent > kExponentCap) exponent = kExponentCap;
    }
    if (exponent_negative) exponent = -exponent;
    if (i < s.size()) return RealStatus::malformed;
  }

  if (n == first_digit) {
    out = negative ? -T{0} : T{0};
    return RealStatus::ok;
  }
  // Decimal exponent of the leading significant digit.
  const std::int64_t lead = point - leading_zeros + exponent - 1;
  if (lead > kExponentBound) return RealStatus::overflow;
  if (lead < -kExponentBound) {
    out = negative ? -T{0} : T{0};
    return RealStatus::ok;
  }
  if (sticky) buf[n++] = '1';
  // "d.ddd" without the point is "ddd"; shift the exponent instead.
  const std::int64_t scale = lead - static_cast<std::int64_t>(n - first_digit - 1);
  buf[n++] = 'e';
  const auto tail = std::to_chars(buf.data() + n, buf.data() + buf.size(), scale);
  T value{};
  const auto result = std::from_chars(buf.data(), tail.ptr, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Reported both for overflow and for a result that rounds to zero.
    if (lead < 0) {
      out = negative ? -T{0} : T{0};
      return RealStatus::ok;
    }
    return RealStatus::overflow;
  }
  if (value > std::numeric_limits<T>::max() || value < std::numeric_limits<T>::lowest())
    return RealStatus::overflow;
  out = value;
  return RealStatus::ok;
}

bool ends_field(char c) {
  return is_blank(c) || c == ',';
}

// A word that reads as a number: digits, signs, a point and exponent letters,
// led by a digit, a sign or the point.
bool looks_numeric(std::string_view word) {
  if (word.empty() || !(is_digit(word[0]) || is_sign(word[0]) || word[0] == '.')) return false;
  bool digit = false;
  for (const char c : word) {
    if (is_digit(c)) {
      digit = true;
    } else if (!is_sign(c) && c != '.' && !is_exponent_letter(c)) {
      return false;
    }
  }
  return digit;
}

// The numbers that stand in a row from pos on, before the first other word or
// a slash: a remark after the value is not one.
int numbers_from(std::string_view line, std::size_t pos) {
  int n = 0;
  for (;;) {
    while (pos < line.size() && ends_field(line[pos])) ++pos;
    std::size_t end = pos;
    while (end < line.size() && !ends_field(line[end])) ++end;
    if (!looks_numeric(line.substr(pos, end - pos))) return n;
    ++n;
    pos = end;
  }
}

// One statement's walk over the lines of its source.
class Statement {
 public:
  Statement(Target target, const LineSource& next) : target_(target), next_(next) {}

  Scanned run() {
    Scanned s = find_value();
    s.lines = lines_;
    return s;
  }

 private:
  Scanned find_value() {
    if (!take_line()) return failed(kEndOfFile);
    for (;;) {
      while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
      if (pos_ < line_.size()) break;
      if (!take_line()) return failed(kEndOfFile);
    }
    const std::string_view line = line_;
    std::size_t end = pos_ + 1;
    while (end < line.size() && !ends_field(line[end])) ++end;
    std::string written(line.substr(pos_, end - pos_));
    const int numbers = numbers_from(line, pos_);
    const std::int64_t value_line = lines_;
    Scanned s = value(false);
    s.value_line = value_line;
    s.written = std::move(written);
    s.numbers = numbers;
    return s;
  }

  bool take_line() {
    pos_ = 0;
    if (!next_(line_)) return false;
    ++lines_;
    return true;
  }
  bool at_end() const { return pos_ == line_.size(); }

  static Scanned failed(int number) {
    Scanned s;
    s.failure = number;
    return s;
  }
  static Scanned null_value() { return {}; }

  // Classifies the value by its first character; after_count when a
  // repeat count has just been taken.
  Scanned value(bool after_count) {
    const char c = line_[pos_];
    if (c == '\'' || c == '"') return quoted(c);
    if (c == ',') return null_value();
    if (target_ == Target::name) return name(after_count);
    if (c == '/') return null_value();
    if (is_logical_letter(c) ||
        (c == '.' && pos_ + 1 < line_.size() && is_logical_letter(line_[pos_ + 1]))) {
      const char letter = c == '.' ? line_[pos_ + 1] : c;
      return logical(letter == 'T' || letter == 't');
    }
    if (c == '(') return failed(kConversion);  // a complex value fits neither target
    if (c == ')') return failed(kSyntax);
    return number(after_count);
  }

  // After "r*": nothing more on the line, or a separator, makes r null values.
  Scanned after_repeat_count() {
    if (at_end() || is_blank(line_[pos_]) || line_[pos_] == ',') return null_value();
    return value(true);
  }

  Scanned quoted(char quote) {
    std::string text;
    ++pos_;
    for (;;) {
      if (at_end()) {
        if (!take_line()) return failed(kEndOfFile);
        continue;
      }
      const char c = line_[pos_++];
      if (c == quote) {
        if (at_end() || line_[pos_] != quote) break;
        ++pos_;
      }
      if (text.size() == kTextLimit) return failed(kSyntax);
      text.push_back(c);
    }
    if (target_ != Target::name) return failed(kConversion);
    Scanned s;
    s.has_value = true;
    s.text = std::move(text);
    return s;
  }

  Scanned name(bool after_count) {
    // After a repeat count only a quoted value is text.
    if (after_count) return failed(kSyntax);
    std::size_t end = pos_;
    while (end < line_.size() && is_digit(line_[end])) ++end;
    if (end > pos_ && end < line_.size() && line_[end] == '*') {
      if (!parse_count(std::string_view(line_).substr(pos_, end - pos_)))
        return failed(kConversion);
      pos_ = end + 1;
      return after_repeat_count();
    }
    end = pos_;
    while (end < line_.size() && !is_blank(line_[end]) && line_[end] != ',') {
      if (end - pos_ == kTextLimit) return failed(kSyntax);
      ++end;
    }
    Scanned s;
    s.has_value = true;
    s.text.assign(line_, pos_, end - pos_);
    return s;
  }

  static Scanned logical(bool truth) {
    Scanned s;
    s.has_value = true;
    s.integer = truth ? -1 : 0;
    s.real = truth ? -1.0F : 0.0F;
    return s;
  }

  Scanned number(bool after_count) {
    const std::size_t start = pos_;
    bool has_point = false;
    bool has_letter = false;
    std::size_t end = start;
    for (; end < line_.size() && !ends_number(line_[end]); ++end) {
      const char c = line_[end];
      if (is_digit(c) || is_sign(c)) continue;
      if (c == '.' && !has_point) {
        has_point = true;
      } else if (is_exponent_letter(c) && !has_letter && end != start) {
        has_letter = true;
      } else if (c == '*') {
        // A count must lead, and be followed by the value, not another count.
        if (end == start || after_count) return failed(kSyntax);
        if (!parse_count(std::string_view(line_).substr(start, end - start)))
          return failed(kConversion);
        pos_ = end + 1;
        return after_repeat_count();
      } else {
        return failed(kSyntax);
      }
    }
    const std::string_view token = std::string_view(line_).substr(start, end - start);
    pos_ = end;
    Scanned s;
    if (target_ == Target::integer) {
      if (!has_point && !has_letter) {
        if (!parse_plain_integer(token, s.integer)) return failed(kConversion);
      } else {
        double d = 0.0;
        if (parse_real(token, d) != RealStatus::ok) return failed(kConversion);
        // Truncation toward zero must land in the 32-bit range.
        if (!(d > -2147483649.0 && d < 2147483648.0)) return failed(kConversion);
        s.integer = static_cast<std::int32_t>(d);
        s.cut = static_cast<double>(s.integer) != d;
      }
    } else if (parse_real(token, s.real) != RealStatus::ok) {
      return failed(kConversion);
    }
    s.has_value = true;
    return s;
  }

  Target target_;
  const LineSource& next_;
  std::string line_;
  std::size_t pos_ = 0;
  std::int64_t lines_ = 0;
};

LineSource unit_lines(int unit) {
  return [unit](std::string& line) { return next_line(unit, line); };
}

// Per unit read so far: the lines taken and the last statement.
struct UnitReads {
  int unit = 0;
  std::int64_t lines = 0;
  ReadPlace last;
};
std::array<UnitReads, 8> unit_reads;  // more than the program's units

UnitReads& reads_of(int unit) {
  for (UnitReads& r : unit_reads) {
    if (r.unit == unit) return r;
  }
  for (UnitReads& r : unit_reads) {
    if (r.unit == 0) {
      r.unit = unit;
      return r;
    }
  }
  return unit_reads.back();  // unreachable with the program's units
}

// One statement on a unit, its place remembered before a failure ends the run.
Scanned read_statement(Target target, int unit) {
  Scanned s = scan(target, unit_lines(unit));
  UnitReads& r = reads_of(unit);
  r.last.statement += 1;
  r.last.line = s.value_line > 0 ? r.lines + s.value_line : r.lines + s.lines;
  r.last.written = s.written;
  r.last.numbers = s.numbers;
  r.last.cut = s.cut;
  r.lines += s.lines;
  if (s.failure != 0) fail(s.failure, unit);
  return s;
}

// Powers of ten that a float holds exactly.
constexpr float kExactTens[] = {1e0F, 1e1F, 1e2F, 1e3F, 1e4F, 1e5F, 1e6F, 1e7F, 1e8F, 1e9F, 1e10F};
// Mantissas a float holds exactly.
constexpr std::uint64_t kExactMantissa = std::uint64_t{1} << 24;

// A number of the form [+-]digits[.digits]: its significant digits (at most
// ten) as an integer, and how many digits follow its point (-1: no point).
struct LoneNumber {
  std::string_view written;
  std::size_t line_bytes = 0;  // with its LF or CR LF
  bool negative = false;
  std::uint64_t mantissa = 0;
  int decimals = -1;
};

// The common statement: a line already read that holds one such number
// between blanks. False for any other line, and for a line not read whole
// yet, which the walk of Statement reads.
bool lone_number(int unit, LoneNumber& n) {
  const std::string_view bytes = internal::unread(unit);
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end && is_blank(*p)) ++p;
  const char* const start = p;
  n.negative = p < end && *p == '-';
  if (p < end && is_sign(*p)) ++p;
  const char* const lead = p;
  // Past the cap of ten digits the sum may wrap; the number is refused then.
  while (p < end && *p == '0') ++p;
  const char* significant = p;
  std::uint64_t m = 0;
  for (; p < end && is_digit(*p); ++p) m = m * 10 + static_cast<std::uint64_t>(*p - '0');
  auto digits = p - significant;
  bool any_digit = p > lead;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    if (m == 0) {
      while (p < end && *p == '0') ++p;
    }
    significant = p;
    for (; p < end && is_digit(*p); ++p) m = m * 10 + static_cast<std::uint64_t>(*p - '0');
    digits += p - significant;
    n.decimals = static_cast<int>(p - fraction);
    any_digit = any_digit || p > fraction;
  }
  n.mantissa = m;
  n.written = std::string_view(start, static_cast<std::size_t>(p - start));
  while (p < end && is_blank(*p)) ++p;
  // The line ends here, as next_line ends it: LF, or one CR before it.
  if (p < end && *p == '\r') ++p;
  if (p == end || *p != '\n') return false;
  n.line_bytes = static_cast<std::size_t>(p + 1 - bytes.data());
  return any_digit && digits <= 10;
}

// The number's line taken, and its place remembered as the walk of Statement
// remembers it: the one line taken holds the value, and one number.
void took_lone_number(int unit, const LoneNumber& n) {
  UnitReads& r = reads_of(unit);
  r.last.statement += 1;
  r.lines += 1;
  r.last.line = r.lines;
  r.last.written = n.written;
  r.last.numbers = 1;
  r.last.cut = false;
  internal::take_unread(unit, n.line_bytes);
}

}  // namespace

Scanned scan(Target target, const LineSource& next) {
  return Statement(target, next).run();
}

void read_integer(int unit, std::int32_t& target) {
  if (LoneNumber n; lone_number(unit, n) && n.decimals < 0) {
    const std::int64_t v =
        n.negative ? -static_cast<std::int64_t>(n.mantissa) : static_cast<std::int64_t>(n.mantissa);
    if (v >= std::numeric_limits<std::int32_t>::min() &&
        v <= std::numeric_limits<std::int32_t>::max()) {
      took_lone_number(unit, n);
      target = static_cast<std::int32_t>(v);
      return;
    }
  }
  const Scanned s = read_statement(Target::integer, unit);
  if (s.has_value) target = s.integer;
}

void read_real(int unit, float& target) {
  // A quotient of two floats that hold their values exactly is rounded once,
  // as the general conversion rounds.
  if (LoneNumber n; lone_number(unit, n) && n.mantissa <= kExactMantissa &&
                    n.decimals < static_cast<int>(std::size(kExactTens))) {
    took_lone_number(unit, n);
    const float size = static_cast<float>(n.mantissa) / kExactTens[n.decimals < 0 ? 0 : n.decimals];
    target = n.negative ? -size : size;
    return;
  }
  const Scanned s = read_statement(Target::real, unit);
  if (s.has_value) target = s.real;
}

void read_name(int unit, std::string& target) {
  Scanned s = read_statement(Target::name, unit);
  if (s.has_value) target = std::move(s.text);
}

const ReadPlace& last_read(int unit) {
  return reads_of(unit).last;
}

void internal::forget_reads() {
  unit_reads = {};
}

std::vector<std::string> split_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      lines.emplace_back(bytes);
      break;
    }
    const std::size_t end = lf > 0 && bytes[lf - 1] == '\r' ? lf - 1 : lf;
    lines.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(lf + 1);
  }
  return lines;
}

}  // namespace textio
