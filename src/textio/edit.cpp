// The integer edit Iw, the fixed-point edit Fw.d and the widened edit Ww.d.
//
// Fixed point rounds the exact binary value half away from zero. For d <= 8
// and a zero or normal float, s = |x| * 10^d is exact in double: it is
// M * 2^E with M = m * 5^d below 2^43. Then s + 0.5 is exact too whenever it
// matters (E >= -52; below that s < 2^-10 and the sum stays under 1), and an
// integer s of 2^52 or more is a multiple of 1024, so floor(s + 0.5) is the
// wanted rounding. Everything else goes through an exact big-integer path.
//
// The fields of the map and grid rows, F6.1 and F6.2, take a short path on
// that same rounded magnitude n: the columns before the last d come whole
// from a table indexed by n / 10^d (and the sign), the last ones from n's last
// digits, with no field cleared first and no branch on the digits.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "textio/internal.h"
#include "textio/textio.h"

namespace textio {

namespace {

constexpr std::array<double, 9> kPow10 = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
constexpr double kTwo63 = 9223372036854775808.0;
constexpr std::array<std::uint64_t, 19> kPow10Int = [] {
  std::array<std::uint64_t, 19> p{};
  std::uint64_t v = 1;
  for (std::uint64_t& e : p) {
    e = v;
    v *= 10;
  }
  return p;
}();
constexpr int kFastDecimals = 8;
// Beyond this many decimals every float times 10^d is an integer.
constexpr int kExactDecimals = 149;
// Digits of |x| * 10^149 rounded: below 2^(24 + 104 + 495) < 10^188.
constexpr int kMaxDigits = 200;

void fill(char* out, int n, char c) {
  if (n > 0) std::memset(out, c, static_cast<std::size_t>(n));
}

void stars(int w, char* out) {
  fill(out, w, '*');
}

enum class Class : std::uint8_t { finite, nan, infinity, subnormal };

Class classify(float x) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t exponent = (bits >> 23) & 0xFFU;
  const std::uint32_t fraction = bits & 0x7FFFFFU;
  if (exponent == 0xFFU) return fraction != 0 ? Class::nan : Class::infinity;
  if (exponent == 0 && fraction != 0) return Class::subnormal;
  return Class::finite;
}

// The rounded magnitude R = round(|x| * 10^d) as the decimal digits
// digits[0..count) (no leading zeros, none at all for 0) followed by `zeros`
// zeros.
struct Rounded {
  std::array<char, kMaxDigits> buffer;
  const char* digits = nullptr;
  int count = 0;
  int zeros = 0;
};

void digits_of(std::uint64_t n, Rounded& r) {
  char* end = r.buffer.data() + r.buffer.size();
  char* p = end;
  while (n != 0) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  r.digits = p;
  r.count = static_cast<int>(end - p);
  r.zeros = 0;
}

// Exact rounding of a zero or normal float through a binary big integer:
// A = m * 10^d, then A * 2^e, where a right shift rounds up exactly when the
// highest bit shifted out is set (the rest is then at least one half).
void round_exact(float x, int d, Rounded& r) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t exponent = (bits >> 23) & 0xFFU;
  if (exponent == 0) {  // zero; subnormals never come here
    r.digits = r.buffer.data();
    r.count = 0;
    r.zeros = 0;
    return;
  }
  const int d_eff = std::min(d, kExactDecimals);
  const int e = static_cast<int>(exponent) - 150;
  constexpr int kLimbs = 24;
  std::array<std::uint32_t, kLimbs> a{};
  a[0] = (bits & 0x7FFFFFU) | 0x800000U;
  int used = 1;
  auto multiply = [&](std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
      const std::uint64_t t =
          static_cast<std::uint64_t>(a[static_cast<std::size_t>(i)]) * factor + carry;
      a[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) a[static_cast<std::size_t>(used++)] = static_cast<std::uint32_t>(carry);
  };
  for (int left = d_eff; left > 0; left -= 9) {
    static constexpr std::array<std::uint32_t, 10> kSmall = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    multiply(kSmall[static_cast<std::size_t>(std::min(left, 9))]);
  }
  auto bit = [&](int index) {
    const auto limb = static_cast<std::size_t>(index / 32);
    return limb < kLimbs && ((a[limb] >> (index % 32)) & 1U) != 0;
  };
  if (e > 0) {
    const int limb_shift = e / 32;
    const int bit_shift = e % 32;
    for (int i = used + limb_shift; i >= 0; --i) {
      const int src = i - limb_shift;
      std::uint64_t v = 0;
      if (src >= 0 && src < used)
        v = static_cast<std::uint64_t>(a[static_cast<std::size_t>(src)]) << bit_shift;
      if (bit_shift != 0 && src - 1 >= 0 && src - 1 < used)
        v |= static_cast<std::uint64_t>(a[static_cast<std::size_t>(src - 1)]) >> (32 - bit_shift);
      if (i < kLimbs) a[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(v);
    }
    used = std::min(kLimbs, used + limb_shift + 1);
  } else if (e < 0) {
    const int k = -e;
    const bool up = bit(k - 1);
    const int limb_shift = k / 32;
    const int bit_shift = k % 32;
    for (int i = 0; i < used; ++i) {
      const int src = i + limb_shift;
      std::uint64_t v = 0;
      if (src < used) v = a[static_cast<std::size_t>(src)] >> bit_shift;
      if (bit_shift != 0 && src + 1 < used)
        v |= static_cast<std::uint64_t>(a[static_cast<std::size_t>(src + 1)]) << (32 - bit_shift);
      a[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(v);
    }
    used = std::max(1, used - limb_shift);
    for (int i = used; i < kLimbs; ++i) a[static_cast<std::size_t>(i)] = 0;
    if (up) {
      for (int i = 0; i < kLimbs; ++i) {
        if (++a[static_cast<std::size_t>(i)] != 0) break;
      }
      if (used < kLimbs && a[static_cast<std::size_t>(used)] != 0) ++used;
    }
  }
  while (used > 0 && a[static_cast<std::size_t>(used - 1)] == 0) --used;

  // Decimal digits, nine at a time from the least significant end.
  char* end = r.buffer.data() + r.buffer.size();
  char* p = end;
  while (used > 0) {
    std::uint64_t rem = 0;
    for (int i = used - 1; i >= 0; --i) {
      const std::uint64_t t = (rem << 32) | a[static_cast<std::size_t>(i)];
      a[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(t / 1000000000U);
      rem = t % 1000000000U;
    }
    while (used > 0 && a[static_cast<std::size_t>(used - 1)] == 0) --used;
    for (int j = 0; j < 9; ++j) {
      *--p = static_cast<char>('0' + rem % 10);
      rem /= 10;
    }
  }
  while (p < end && *p == '0') ++p;
  r.digits = p;
  r.count = static_cast<int>(end - p);
  r.zeros = d - d_eff;
}

// |x| * 10^d + 1/2 for d <= kFastDecimals; its floor is the rounded magnitude
// (see the top of the file).
double half_up(float x, int d) {
  return std::fabs(static_cast<double>(x)) * kPow10[static_cast<std::size_t>(d)] + 0.5;
}

void round_magnitude(float x, int d, Rounded& r) {
  if (d <= kFastDecimals) {
    const double h = half_up(x, d);
    if (h < kTwo63) {
      digits_of(static_cast<std::uint64_t>(static_cast<std::int64_t>(h)), r);
      return;
    }
  }
  round_exact(x, d, r);
}

// Sign, integer digits, point and d decimals, right-aligned; the 0 before the
// point only when the field has a column to spare for it.
void place_number(bool negative, const Rounded& r, int w, int d, char* out) {
  const int total = r.count + r.zeros;
  const int int_digits = std::max(0, total - d);
  const int length = (negative ? 1 : 0) + int_digits + 1 + d;
  if (length > w) {
    stars(w, out);
    return;
  }
  auto from_right = [&](int k) {
    if (k < r.zeros) return '0';
    const int index = r.count - 1 - (k - r.zeros);
    return index >= 0 ? r.digits[index] : '0';
  };
  char* p = out + w;
  for (int k = 0; k < d; ++k) *--p = from_right(k);
  *--p = '.';
  for (int k = d; k < total; ++k) *--p = from_right(k);
  if (int_digits == 0 && length < w) *--p = '0';
  if (negative) *--p = '-';
  fill(out, static_cast<int>(p - out), ' ');
}

// A text left-aligned after one blank, blanks to the end of the field.
void place_word(const char* word, int w, char* out) {
  const auto n = static_cast<int>(std::strlen(word));
  if (w < n + 1) {
    stars(w, out);
    return;
  }
  out[0] = ' ';
  std::memcpy(out + 1, word, static_cast<std::size_t>(n));
  fill(out + 1 + n, w - n - 1, ' ');
}

// Subnormals are written as a zero in exponent form: [0].<d zeros>E+00.
void place_subnormal(int w, int d, char* out) {
  const int bare = d + 5;  // without the 0 before the point
  if (w < bare) {
    stars(w, out);
    return;
  }
  char* p = out + w;
  p -= 4;
  std::memcpy(p, "E+00", 4);
  p -= d;
  fill(p, d, '0');
  *--p = '.';
  if (w > bare) *--p = '0';
  fill(out, static_cast<int>(p - out), ' ');
}

// The fast path's writer: n is the rounded magnitude in units of 10^-d and is
// known to fit.
template <class Unsigned>
void place_small(Unsigned n, bool negative, int w, int d, char* out) {
  char* p = out + w;
  for (int k = 0; k < d; ++k) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  *--p = '.';
  if (n == 0) {
    if (p - out > (negative ? 1 : 0)) *--p = '0';
  } else {
    do {
      *--p = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
  }
  if (negative) *--p = '-';
  while (p > out) *--p = ' ';
}

// The first four columns of a six-column field, by its integer part and sign:
// entry i (below 10^digits) shows i right-aligned in `digits` columns, entry
// 10^digits + j shows -j (j below 10^(digits - 1)); with three digits the
// fourth column is the point.
template <int Digits>
constexpr auto integer_columns() {
  constexpr int kPositive = Digits == 3 ? 1000 : 10000;
  constexpr int kNegative = kPositive / 10;
  std::array<char, 4 * (kPositive + kNegative)> table{};
  for (int e = 0; e < kPositive + kNegative; ++e) {
    const bool negative = e >= kPositive;
    int v = negative ? e - kPositive : e;
    char* first = table.data() + 4 * e;
    char* p = first + Digits;
    if (Digits == 3) *p = '.';
    do {
      *--p = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (negative) *--p = '-';
    while (p > first) *--p = ' ';
  }
  return table;
}

constexpr auto kTwoDecimalColumns = integer_columns<3>();
constexpr auto kOneDecimalColumns = integer_columns<4>();
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();
// A six-column field holds five digits, four with a sign.
constexpr double kSixColumnLimit[2] = {1e5, 1e4};

// F6.1 and F6.2 when the value is zero or normal and fits; false leaves the
// field to the general path (asterisks, special values, subnormals).
inline bool six_columns(float x, int d, char* out) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  std::uint32_t negative = bits >> 31;
  const double h = half_up(x, d);
  if (!(h < kSixColumnLimit[negative])) return false;  // NaN and infinities too
  const auto n = static_cast<std::uint32_t>(h);
  if (n == 0) {
    if ((bits & 0x7F800000U) == 0 && (bits & 0x7FFFFFU) != 0) return false;  // subnormal
    negative = 0;  // a value that rounds to zero has no sign
  }
  if (d == 2) {
    const std::uint32_t q = n / 100;
    const std::uint32_t r = n % 100;
    std::memcpy(out, &kTwoDecimalColumns[4 * (q + negative * 1000)], 4);
    std::memcpy(out + 4, &kDigitPairs[2 * r], 2);
  } else {
    const std::uint32_t q = n / 10;
    const std::uint32_t r = n % 10;
    std::memcpy(out, &kOneDecimalColumns[4 * (q + negative * 10000)], 4);
    out[4] = '.';
    out[5] = static_cast<char>('0' + r);
  }
  return true;
}

// Width of the narrowest Fn.d that shows x without asterisks; 0 when none does.
int narrowest(float x, int d) {
  const bool sign_bit = std::signbit(x);
  switch (classify(x)) {
    case Class::nan:
      return d == 0 ? 0 : 4;
    case Class::infinity:
      return d == 0 ? 0 : (sign_bit ? 10 : 9);
    case Class::subnormal:
      return d == 0 ? 0 : d + 5;
    case Class::finite:
      break;
  }
  Rounded r;
  round_magnitude(x, d, r);
  const bool negative = sign_bit && r.count != 0;
  return (negative ? 1 : 0) + std::max(0, r.count + r.zeros - d) + 1 + d;
}

}  // namespace

void edit_integer(std::int32_t v, int w, char* out) {
  // Unsigned arithmetic so that the most negative value has a magnitude.
  std::uint32_t magnitude =
      v < 0 ? 0U - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  std::array<char, 11> buffer;
  char* end = buffer.data() + buffer.size();
  char* p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (v < 0) *--p = '-';
  const auto length = static_cast<int>(end - p);
  if (length > w) {
    stars(w, out);
    return;
  }
  fill(out, w - length, ' ');
  std::memcpy(out + (w - length), p, static_cast<std::size_t>(length));
}

namespace {

[[gnu::noinline]] void edit_fixed_general(float x, int w, int d, char* out) {
  const bool sign_bit = std::signbit(x);
  switch (classify(x)) {
    case Class::nan:
      if (d == 0) return stars(w, out);
      return place_word("NaN", w, out);
    case Class::infinity:
      if (d == 0) return stars(w, out);
      return place_word(sign_bit ? "-Infinity" : "Infinity", w, out);
    case Class::subnormal:
      if (d == 0) return stars(w, out);
      return place_subnormal(w, d, out);
    case Class::finite:
      break;
  }
  if (d <= kFastDecimals) {
    const double h = half_up(x, d);
    if (h < kTwo63) {
      const auto n = static_cast<std::uint64_t>(static_cast<std::int64_t>(h));
      const bool negative = sign_bit && n != 0;
      const int columns = w - 1 - (negative ? 1 : 0);  // for the digits
      if (columns < d || (columns < 19 && n >= kPow10Int[static_cast<std::size_t>(columns)])) {
        return stars(w, out);
      }
      if (n <= UINT32_MAX) return place_small(static_cast<std::uint32_t>(n), negative, w, d, out);
      return place_small(n, negative, w, d, out);
    }
    // Nineteen digits or more: only a very wide field can hold them.
    if (w - 1 - (sign_bit ? 1 : 0) < 19) return stars(w, out);
  }
  Rounded r;
  round_exact(x, d, r);
  place_number(sign_bit && r.count != 0, r, w, d, out);
}

}  // namespace

void edit_fixed(float x, int w, int d, char* out) {
  if (w == 6 && (d == 1 || d == 2) && six_columns(x, d, out)) return;
  edit_fixed_general(x, w, d, out);
}

namespace internal {

// Ww.d: the Fw.d field when it begins with a blank; otherwise a blank and the
// value in the narrowest Fn.d that holds it, so that fields never touch. Writes
// at most max(w, d + 42) characters and returns how many it wrote.
int edit_widened(float x, int w, int d, char* out) {
  if (w == 6 && (d == 1 || d == 2) && six_columns(x, d, out)) {
    if (out[0] == ' ') return w;
  } else {
    edit_fixed_general(x, w, d, out);
  }
  if (out[0] == ' ') return w;
  const int n = narrowest(x, d);
  if (n == 0) return w;  // no width avoids asterisks: keep them
  out[0] = ' ';
  edit_fixed(x, n, d, out + 1);
  return n + 1;
}

}  // namespace internal

}  // namespace textio
