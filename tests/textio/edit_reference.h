// A slow, exact model of the integer, fixed-point and widened edits, written
// apart from src/textio so that the two can be compared over many values. It
// expands a float into its exact decimal digits by long division of the
// binary fraction, rounds on those digits and builds the field as a string.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/bits.h"

namespace edit_reference {

// A small unsigned big integer, little-endian 32-bit limbs: 192 bits hold every
// float's integer part (below 2^128) and ten times any fraction numerator
// (below 2^153).
struct Big {
  std::array<std::uint32_t, 6> limb{};

  bool is_zero() const {
    for (std::uint32_t v : limb)
      if (v != 0) return false;
    return true;
  }
  void shift_left(int n) {
    const auto limbs = static_cast<std::size_t>(n / 32);
    const int bits = n % 32;
    for (std::size_t i = limb.size(); i-- > 0;) {
      std::uint64_t v = i >= limbs ? static_cast<std::uint64_t>(limb[i - limbs]) << bits : 0;
      if (bits != 0 && i >= limbs + 1) v |= limb[i - limbs - 1] >> (32 - bits);
      limb[i] = static_cast<std::uint32_t>(v);
    }
  }
  void times_ten() {
    std::uint64_t carry = 0;
    for (std::uint32_t& v : limb) {
      const std::uint64_t t = static_cast<std::uint64_t>(v) * 10U + carry;
      v = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  // Divides by the divisor and returns the remainder.
  std::uint32_t divide(std::uint32_t divisor) {
    std::uint64_t rem = 0;
    for (std::size_t i = limb.size(); i-- > 0;) {
      const std::uint64_t t = (rem << 32) | limb[i];
      limb[i] = static_cast<std::uint32_t>(t / divisor);
      rem = t % divisor;
    }
    return static_cast<std::uint32_t>(rem);
  }
  bool bit(int n) const { return ((limb[static_cast<std::size_t>(n / 32)] >> (n % 32)) & 1U) != 0; }
  void clear_bit(int n) {
    limb[static_cast<std::size_t>(n / 32)] &= ~(std::uint32_t{1} << (n % 32));
  }
};

// The exact decimal expansion of a finite float: its integer part ("" for 0),
// its first `n` fraction digits and whether any non-zero digit follows them.
struct Expansion {
  bool sign_bit = false;
  std::string integer;
  std::string fraction;
  bool rest_nonzero = false;
};

inline Expansion expand(float x, int n) {
  const auto bits = testsupport::bits(x);
  Expansion ex;
  ex.sign_bit = (bits >> 31) != 0;
  const int biased = static_cast<int>((bits >> 23) & 0xFFU);
  const std::uint32_t stored = bits & 0x7FFFFFU;
  // |x| = m * 2^e
  const std::uint32_t m = biased == 0 ? stored : stored | 0x800000U;
  const int e = biased == 0 ? -149 : biased - 150;

  Big whole;
  Big part;  // the fraction is part / 2^k
  int k = 0;
  if (e >= 0) {
    whole.limb[0] = m;
    whole.shift_left(e);
  } else {
    k = -e;
    whole.limb[0] = k >= 24 ? 0 : m >> k;
    part.limb[0] = k >= 24 ? m : m & ((std::uint32_t{1} << k) - 1);
  }
  // Nine digits at a time, least significant first.
  while (!whole.is_zero()) {
    std::uint32_t chunk = whole.divide(1000000000U);
    for (int i = 0; i < 9; ++i, chunk /= 10)
      ex.integer.push_back(static_cast<char>('0' + chunk % 10));
  }
  while (!ex.integer.empty() && ex.integer.back() == '0') ex.integer.pop_back();
  std::reverse(ex.integer.begin(), ex.integer.end());
  for (int i = 0; i < n; ++i) {
    part.times_ten();
    int digit = 0;
    for (int b = 3; b >= 0; --b) {
      digit = digit * 2 + (part.bit(k + b) ? 1 : 0);
      part.clear_bit(k + b);
    }
    ex.fraction.push_back(static_cast<char>('0' + digit));
  }
  ex.rest_nonzero = !part.is_zero();
  return ex;
}

// True when x lies exactly half way between two numbers of d decimals.
inline bool is_tie(float x, int d) {
  if (!std::isfinite(x)) return false;
  const Expansion ex = expand(x, d + 1);
  return ex.fraction.back() == '5' && !ex.rest_nonzero;
}

inline std::string pad_left(const std::string& s, int w) {
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

inline std::string asterisks(int w) {
  return std::string(static_cast<std::size_t>(w), '*');
}

inline std::string integer(std::int32_t v, int w) {
  const std::string s = std::to_string(static_cast<long long>(v));
  return static_cast<int>(s.size()) > w ? asterisks(w) : pad_left(s, w);
}

inline std::string word(const std::string& text, int w) {
  const std::string s = " " + text;
  if (static_cast<int>(s.size()) > w) return asterisks(w);
  return s + std::string(static_cast<std::size_t>(w) - s.size(), ' ');
}

inline std::string fixed(float x, int w, int d) {
  if (std::isnan(x)) return d == 0 ? asterisks(w) : word("NaN", w);
  if (std::isinf(x)) return d == 0 ? asterisks(w) : word(x < 0 ? "-Infinity" : "Infinity", w);
  if (std::fpclassify(x) == FP_SUBNORMAL) {
    if (d == 0) return asterisks(w);
    std::string s = "0." + std::string(static_cast<std::size_t>(d), '0') + "E+00";
    if (static_cast<int>(s.size()) > w) s.erase(0, 1);
    return static_cast<int>(s.size()) > w ? asterisks(w) : pad_left(s, w);
  }

  const Expansion ex = expand(x, d + 1);
  // The digits of |x| * 10^d truncated, then rounded on the first dropped
  // digit: five or more means at least one half, and a half goes up.
  std::string n = ex.integer + ex.fraction.substr(0, static_cast<std::size_t>(d));
  if (ex.fraction.back() >= '5') {
    std::size_t i = n.size();
    while (i > 0 && n[i - 1] == '9') n[--i] = '0';
    if (i == 0) {
      n.insert(n.begin(), '1');
    } else {
      ++n[i - 1];
    }
  }
  n.erase(0, n.find_first_not_of('0') == std::string::npos ? n.size() : n.find_first_not_of('0'));

  const bool negative = ex.sign_bit && !n.empty();
  std::string int_part;
  std::string frac_part;
  if (static_cast<int>(n.size()) <= d) {
    frac_part = std::string(static_cast<std::size_t>(d) - n.size(), '0') + n;
  } else {
    int_part = n.substr(0, n.size() - static_cast<std::size_t>(d));
    frac_part = n.substr(n.size() - static_cast<std::size_t>(d));
  }
  std::string s = (negative ? "-" : "") + int_part + "." + frac_part;
  if (static_cast<int>(s.size()) > w) return asterisks(w);
  if (int_part.empty() && w >= d + (negative ? 3 : 2)) s.insert(negative ? 1U : 0U, "0");
  return pad_left(s, w);
}

// Ww.d: the Fw.d field if it starts with a blank, else a blank and the value in
// the first width that shows it without asterisks (none for a special value
// with d = 0, which keeps its asterisks).
inline std::string widened(float x, int w, int d) {
  const std::string field = fixed(x, w, d);
  if (field[0] == ' ') return field;
  for (int n = 1; n <= w + d + 60; ++n) {
    const std::string narrow = fixed(x, n, d);
    if (narrow[0] != '*') return " " + narrow;
  }
  return field;
}

// ---- Where to look ----------------------------------------------------------
// The w and d of every fixed-point edit in the program's layouts.
struct Format {
  int w;
  int d;
};
inline constexpr std::array<Format, 6> kLayoutFormats = {
    {{6, 1}, {6, 2}, {12, 0}, {12, 2}, {12, 4}, {12, 8}}};

// The i-th of all 2^32 bit patterns in an order that visits every pattern once
// and spreads neighbours far apart (an odd prime stride).
inline float prime_stride(std::uint64_t i) {
  return testsupport::from_bits(static_cast<std::uint32_t>(i * 2654435761U));
}

// The largest positive value that still fits Fw.d without asterisks is below
// 10^(w-1-d) (one column for the point); a negative one needs a column more.
inline double fit_limit(int w, int d, bool negative) {
  return std::pow(10.0, w - 1 - d - (negative ? 1 : 0));
}

// Calls f(x) for the positive ties at d decimals below limit: exactly the odd
// multiples of 2^-(d+1) with a 24-bit significand, since 10^d = 2^d 5^d. Only
// every stride-th odd multiple is taken.
template <class F>
void for_each_tie(int d, double limit, std::uint32_t stride, F f) {
  for (std::uint32_t u = 1; u < (1U << 24); u += 2 * stride) {
    const float x = std::ldexp(static_cast<float>(u), -(d + 1));
    if (static_cast<double>(x) >= limit) break;
    f(x);
  }
}

// Floats next to each place where Fw.d changes its digit count or rounds
// across a power of ten: (10^k - 1/2) / 10^d for every k up to the overflow
// limit, and 10^p itself; `ulps` neighbours each side, both signs.
inline std::vector<float> boundaries(int w, int d, int ulps) {
  std::vector<double> centres;
  for (int k = 0; k <= w + 1; ++k) centres.push_back((std::pow(10.0, k) - 0.5) / std::pow(10.0, d));
  for (int p = -d - 2; p <= w + 1; ++p) centres.push_back(std::pow(10.0, p));
  std::vector<float> out;
  for (double c : centres) {
    const auto f = static_cast<float>(c);
    float lo = f;
    float hi = f;
    for (int i = 0; i < ulps; ++i) {
      lo = std::nextafter(lo, 0.0F);
      hi = std::nextafter(hi, std::numeric_limits<float>::infinity());
    }
    for (float x = lo; x <= hi; x = std::nextafter(x, std::numeric_limits<float>::infinity())) {
      out.push_back(x);
      out.push_back(-x);
    }
  }
  return out;
}

}  // namespace edit_reference
