// The integer, fixed-point and widened edits: tables of known fields, then
// comparisons with the exact reference over ties, boundaries and a spread of
// bit patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/bits.h"
#include "textio/edit_reference.h"
#include "textio/internal.h"
#include "textio/textio.h"

namespace {

// Checks the integer, fixed-point and widened edits in two ways: against literal fields in tables,
// then against edit_reference over many values. The F tables also run through the reference
// itself. Table tests take their fields from field(), which asserts on guard bytes, while the
// larger F sweeps go through Comparison, which counts differences and prints ten at most, so a
// broad failure stays readable. Widened fields are taken from a whole formatted record, which
// widened_record() cuts down to the field.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kMinSub = std::numeric_limits<float>::denorm_min();
// All fraction bits set under a zero exponent, one bit pattern below kMinNormal. The two stand on
// either side of a change of form: with two decimals kMinNormal shows as 0.00 and kMaxSub as
// 0.00E+00.
constexpr float kMaxSub = testsupport::from_bits(0x007FFFFFU);
constexpr float kMinNormal = std::numeric_limits<float>::min();

// The field an edit writes, with a guard byte each side to catch writes
// outside its w columns.
template <class Edit>
std::string field(int w, Edit edit) {
  // An edit writes w characters and no terminating zero, so the string has w + 2 bytes and the
  // edit is given the address of the second. A terminator after the field would overwrite the last
  // guard.
  std::string s(static_cast<std::size_t>(w) + 2, '#');
  edit(s.data() + 1);
  EXPECT_EQ(s.front(), '#') << "wrote before the field";
  EXPECT_EQ(s.back(), '#') << "wrote after the field";
  return s.substr(1, static_cast<std::size_t>(w));
}

std::string integer_field(std::int32_t v, int w) {
  return field(w, [&](char* out) { textio::edit_integer(v, w, out); });
}

std::string fixed_field(float x, int w, int d) {
  return field(w, [&](char* out) { textio::edit_fixed(x, w, d, out); });
}

// Nine significant digits tell any two finite floats apart; the bits do the same for NaN payloads,
// which %.9g does not show.
std::string describe(float x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g (bits %08X)", static_cast<double>(x),
                testsupport::bits(x));
  return text;
}

struct ICase {
  std::int32_t v;
  int w;
  const char* field;
};

// The sign needs a column like a digit: -99 fits I3, while -999 needs four and becomes three
// stars. The lowest value is spelled -2147483647 - 1 because 2147483648 does not fit an int; with
// its sign it takes eleven columns, so I10 overflows.
constexpr ICase kIntegerCases[] = {
    {7, 12, "           7"},
    {-12, 3, "-12"},
    {1000, 3, "***"},
    {-999, 3, "***"},
    {999, 3, "999"},
    {-99, 3, "-99"},
    {0, 6, "     0"},
    {0, 12, "           0"},
    {0, 1, "0"},
    {-1, 1, "*"},
    {-2147483647 - 1, 12, " -2147483648"},
    {-2147483647 - 1, 11, "-2147483648"},
    {-2147483647 - 1, 10, "**********"},
    {2147483647, 10, "2147483647"},
    {2147483647, 9, "*********"},
    {1234567890, 10, "1234567890"},
    {300, 6, "   300"},
    {-1000, 12, "       -1000"},
};

TEST(IntegerEdit, Table) {
  for (const ICase& c : kIntegerCases) {
    EXPECT_EQ(integer_field(c.v, c.w), c.field) << c.v << " in I" << c.w;
  }
}

TEST(IntegerEdit, AgainstReference) {
  std::vector<std::int32_t> values;
  // The product wraps modulo 2^32, and the multiplier is odd, so the 100000 indices give 100000
  // different values spread over both signs.
  for (std::uint32_t i = 0; i < 100000; ++i)
    values.push_back(static_cast<std::int32_t>(i * 2654435761U));
  // Held in 64 bits because 10^10, and the 10^11 left after the last step, do not fit 32. The
  // number of digits changes between 999 and 1000, so three neighbours each side of every power
  // are tried, with both signs.
  std::int64_t p = 1;
  for (int k = 0; k <= 10; ++k, p *= 10) {
    for (std::int64_t delta = -3; delta <= 3; ++delta) {
      for (std::int64_t v : {p + delta, -p + delta}) {
        // The range is tested before the cast; without it 10^10 would wrap round to an unrelated
        // value.
        if (v >= INT32_MIN && v <= INT32_MAX) values.push_back(static_cast<std::int32_t>(v));
      }
    }
  }
  values.push_back(INT32_MIN);
  values.push_back(INT32_MAX);
  int mismatches = 0;
  for (int w : {1, 2, 3, 5, 6, 10, 11, 12, 15}) {
    for (std::int32_t v : values) {
      const std::string got = integer_field(v, w);
      const std::string want = edit_reference::integer(v, w);
      // The count goes up on every difference, but the failure text stops after ten; the final
      // expectation then gives the full total.
      if (got != want && ++mismatches <= 10)
        ADD_FAILURE() << v << " I" << w << ": got [" << got << "] want [" << want << "]";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

struct FCase {
  float x;
  int w;
  int d;
  const char* field;
};

// Rounding of the exact binary value, ties away from zero, and the sign.
constexpr FCase kSignsAndTies[] = {
    {0.125F, 6, 2, "  0.13"},
    {-0.125F, 6, 2, " -0.13"},
    {0.375F, 6, 2, "  0.38"},
    {1.125F, 6, 2, "  1.13"},
    {0.25F, 6, 1, "   0.3"},
    {-0.25F, 6, 1, "  -0.3"},
    {2.5F, 6, 0, "    3."},
    {-2.5F, 6, 0, "   -3."},
    {0.5F, 12, 0, "          1."},
    {12345.5F, 12, 0, "      12346."},
    {2.675F, 6, 2, "  2.67"},  // 2.67499995...
    {1.005F, 6, 2, "  1.00"},  // 1.00499999...
    {0.35F, 6, 1, "   0.3"},   // 0.34999999...
    {0.15F, 6, 1, "   0.2"},   // 0.15000000596...
    {999.995F, 6, 2, "999.99"},
    {99.999F, 6, 2, "100.00"},
    {-9.999F, 6, 2, "-10.00"},
    {9999.9F, 6, 1, "9999.9"},
    {0.0F, 6, 2, "  0.00"},
    {-0.0F, 6, 2, "  0.00"},
    {-0.004F, 6, 2, "  0.00"},
    {-0.005F, 6, 2, "  0.00"},  // -0.004999999888...
    {-0.006F, 6, 2, " -0.01"},
    {-0.04F, 6, 1, "   0.0"},
    {-0.4F, 12, 0, "          0."},
    {-0.5F, 12, 0, "         -1."},
    {0.0001F, 12, 8, "  0.00010000"},
    {1.5F, 12, 4, "      1.5000"},
    {10000.0F, 12, 0, "      10000."},
    {100000.0F, 12, 2, "   100000.00"},
    {6.694568F, 6, 2, "  6.69"},
    {14.023825F, 6, 1, "  14.0"},
    {kMinNormal, 6, 2, "  0.00"},
    {-kMinNormal, 6, 2, "  0.00"},
};

// The 0 before the point appears only when the field has a column to spare.
constexpr FCase kLeadingZero[] = {
    {0.5F, 4, 2, "0.50"},    {0.5F, 3, 2, ".50"},   {-0.5F, 4, 2, "-.50"}, {-0.5F, 5, 2, "-0.50"},
    {-0.5F, 6, 2, " -0.50"}, {0.0F, 3, 2, ".00"},   {0.0F, 2, 0, "0."},    {0.0F, 1, 0, "."},
    {-0.4F, 2, 0, "0."},     {-0.6F, 3, 0, "-1."},  {0.96F, 3, 1, "1.0"},  {0.94F, 3, 1, "0.9"},
    {0.94F, 2, 1, ".9"},     {-0.94F, 3, 1, "-.9"}, {-0.96F, 3, 1, "***"},
};

// Sign, integer digits, point and decimals must fit; the optional 0 need not.
constexpr FCase kOverflow[] = {
    {1000.0F, 6, 2, "******"},
    {-99.995F, 6, 2, "******"},  // -99.9950027...
    {-99.994F, 6, 2, "-99.99"},
    {999.99F, 6, 2, "999.99"},
    {99999.95F, 6, 0, "******"},  // 99999.953125 rounds to 100000
    {99999.4F, 6, 0, "99999."},
    {0.0F, 2, 2, "**"},
    {-0.6F, 2, 0, "**"},
    {1e10F, 12, 0, "10000000000."},
    {1e11F, 12, 0, "99999997952."},  // the float lies below 10^11
    {1.0000001e11F, 12, 0, "************"},
    {-1e10F, 12, 0, "************"},
    {-999999999.0F, 12, 0, "-1000000000."},  // the float is 1000000000
    {FLT_MAX, 12, 2, "************"},
    {-FLT_MAX, 12, 8, "************"},
    {1e19F, 21, 2, "*********************"},
};

// Decimals beyond what double arithmetic can hold exactly, and values of more
// than nineteen digits.
constexpr FCase kWideAndLong[] = {
    {0.1F, 20, 17, " 0.10000000149011612"},
    {0.1F, 33, 30, " 0.100000001490116119384765625000"},
    {0.0009765625F, 12, 9, " 0.000976563"},  // a tie at nine decimals
    {-0.0009765625F, 12, 9, "-0.000976563"},
    {-0.0009765625F, 11, 9, "-.000976563"},
    {FLT_MAX, 45, 0, "     340282346638528859811704183484516925440."},
    {-FLT_MAX, 43, 2, "-340282346638528859811704183484516925440.00"},
    {1e19F, 24, 2, "  9999999980506447872.00"},
    {kMinNormal, 50, 45, "   0.000000000000000000000000000000000000011754944"},
    {2e17F, 21, 2, "199999996861349888.00"},  // past 2^64 hundredths
    {1e17F, 21, 2, " 99999998430674944.00"},
};

// Not a number, the infinities and the subnormals.
constexpr FCase kSpecials[] = {
    {kNaN, 6, 2, " NaN  "},
    {-kNaN, 6, 2, " NaN  "},
    {testsupport::from_bits(0x7F800001U), 6, 2, " NaN  "},
    {testsupport::from_bits(0xFFC12345U), 12, 8, " NaN        "},
    {kNaN, 4, 1, " NaN"},
    {kNaN, 3, 1, "***"},
    {kNaN, 6, 0, "******"},
    {kInf, 12, 2, " Infinity   "},
    {kInf, 9, 1, " Infinity"},
    {kInf, 8, 1, "********"},
    {kInf, 6, 2, "******"},
    {kInf, 12, 0, "************"},
    {-kInf, 12, 2, " -Infinity  "},
    {-kInf, 10, 4, " -Infinity"},
    {-kInf, 9, 1, "*********"},
    {-kInf, 12, 0, "************"},
    {kMinSub, 12, 2, "    0.00E+00"},
    {-kMinSub, 12, 2, "    0.00E+00"},
    {kMaxSub, 12, 2, "    0.00E+00"},
    {kMaxSub, 6, 1, ".0E+00"},
    {kMinSub, 7, 1, "0.0E+00"},
    {-kMaxSub, 6, 2, "******"},
    {kMinSub, 12, 0, "************"},
    {kMinSub, 12, 8, "************"},
    {kMinSub, 13, 8, ".00000000E+00"},
};

// Takes a pair of pointers so that tables of different lengths share one loop. The checks are not
// fatal, so one wrong row does not hide the rows after it.
void check_table(const FCase* begin, const FCase* end) {
  for (const FCase* c = begin; c != end; ++c) {
    EXPECT_EQ(fixed_field(c->x, c->w, c->d), c->field)
        << describe(c->x) << " in F" << c->w << "." << c->d;
  }
}

TEST(FixedEdit, SignsAndTies) {
  // The sign is settled after rounding: -0.004 becomes 0.00 and loses its minus, while -0.006
  // becomes -0.01 and keeps it.
  check_table(std::begin(kSignsAndTies), std::end(kSignsAndTies));
}
TEST(FixedEdit, LeadingZero) {
  // Rounding comes before the count of columns. In F3.1, -0.94 rounds to 0.9 and fits as -.9 once
  // the 0 is dropped; -0.96 rounds to 1.0, whose 1 cannot be dropped, so -1.0 needs four columns
  // and the field is stars.
  check_table(std::begin(kLeadingZero), std::end(kLeadingZero));
}
TEST(FixedEdit, Overflow) {
  // The limits are exact: 1e10 in F12.0 takes eleven digits and the point, filling all twelve
  // columns, and the minus of -1e10 is one character too many.
  check_table(std::begin(kOverflow), std::end(kOverflow));
}
TEST(FixedEdit, WideAndLong) {
  // The last two rows lie on either side of 2^64, about 1.84e19, when counted in hundredths: 1e17
  // makes about 1e19 of them and 2e17 about 2e19. The float 0.1 has 27 decimals, so F33.30 ends in
  // three zeros.
  check_table(std::begin(kWideAndLong), std::end(kWideAndLong));
}
TEST(FixedEdit, SpecialValues) {
  // Widths here follow from the text: a blank and NaN need 4 columns, a blank and Infinity 9, a
  // blank and -Infinity 10. A subnormal shows as zero with an exponent and needs d + 5 columns,
  // one more if negative; the minus itself is not written. With no decimals all of these give
  // stars.
  check_table(std::begin(kSpecials), std::end(kSpecials));
}

// The reference agrees with the tables, so that a sweep against it means something.
TEST(FixedEditReference, AgreesWithTheTables) {
  // The same walk as check_table, with the reference in place of the library, so each row is
  // judged twice against one literal.
  auto check = [](const FCase* begin, const FCase* end) {
    for (const FCase* c = begin; c != end; ++c) {
      EXPECT_EQ(edit_reference::fixed(c->x, c->w, c->d), c->field)
          << describe(c->x) << " in F" << c->w << "." << c->d;
    }
  };
  check(std::begin(kSignsAndTies), std::end(kSignsAndTies));
  check(std::begin(kLeadingZero), std::end(kLeadingZero));
  check(std::begin(kOverflow), std::end(kOverflow));
  check(std::begin(kWideAndLong), std::end(kWideAndLong));
  check(std::begin(kSpecials), std::end(kSpecials));
  // A tie leaves exactly one half after scaling: 0.125 is 12.5 hundredths. The sign plays no part,
  // as -2.5 shows.
  EXPECT_TRUE(edit_reference::is_tie(0.125F, 2));
  EXPECT_TRUE(edit_reference::is_tie(-2.5F, 0));
  // Neither is a tie: the float nearest 2.675 lies just below the half, and 0.25 is a whole number
  // of hundredths with nothing to round.
  EXPECT_FALSE(edit_reference::is_tie(2.675F, 2));
  EXPECT_FALSE(edit_reference::is_tie(0.25F, 2));
}

// Compares the edit with the reference for each value; reports the first few
// differences.
class Comparison {
 public:
  // The buffer holds the field and two guards, so w may be at most 62. It is filled afresh on each
  // call, or a stray write in one call could be taken for the work of the next.
  void fixed(float x, int w, int d) {
    ++count_;
    // Guard bytes each side, checked without an assertion per value.
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    textio::edit_fixed(x, w, d, buffer + 1);
    std::string got(buffer + 1, static_cast<std::size_t>(w));
    // The added words make got differ from want even when the field itself is right, so a write
    // outside it counts as a mismatch.
    if (buffer[0] != '#' || buffer[w + 1] != '#') got += " (outside its field)";
    const std::string want = edit_reference::fixed(x, w, d);
    if (got != want && ++mismatches_ <= 10) {
      ADD_FAILURE() << describe(x) << " in F" << w << "." << d << ": got [" << got << "] want ["
                    << want << "]";
    }
  }
  int mismatches() const { return mismatches_; }
  long count() const { return count_; }

 private:
  int mismatches_ = 0;
  long count_ = 0;
};

TEST(FixedEditAgainstReference, Ties) {
  Comparison cmp;
  int not_ties = 0;
  for (const auto& f : edit_reference::kLayoutFormats) {
    // About 60,000 ties of each format, evenly spread; the slow suite takes all.
    const double limit = edit_reference::fit_limit(f.w, f.d, false);
    // Ties at d decimals are the odd multiples of 2^-(d+1): 0.125 is one eighth and 0.375 three.
    // They lie 2^-d apart, which puts limit * 2^d of them below the limit. A float has 24
    // significant bits, so there are at most 2^23 odd multipliers to go with that step.
    const double ties = std::min(std::ldexp(1.0, 23), limit * std::ldexp(1.0, f.d));
    // At least 1, since a format with fewer than 60,000 ties would otherwise get a stride of 0.
    // With the full 2^23 ties the stride is 139.
    const auto stride = static_cast<std::uint32_t>(std::max(1.0, ties / 60000.0));
    edit_reference::for_each_tie(f.d, limit, stride, [&](float x) {
      // Checks the generator too: values that were not ties could all match the reference and
      // still leave the rounding of halves untested.
      if (!edit_reference::is_tie(x, f.d)) ++not_ties;
      cmp.fixed(x, f.w, f.d);
      // Both signs, because rounding a half away from zero goes up for x and down for -x.
      cmp.fixed(-x, f.w, f.d);
    });
  }
  EXPECT_EQ(not_ties, 0);
  // Fails if the loops produced too little; with no comparisons at all the mismatch count would be
  // 0 as well.
  EXPECT_GT(cmp.count(), 500000);
  EXPECT_EQ(cmp.mismatches(), 0);
}

TEST(FixedEditAgainstReference, NearPowersOfTenAndOverflowLimits) {
  Comparison cmp;
  for (const auto& f : edit_reference::kLayoutFormats) {
    for (float x : edit_reference::boundaries(f.w, f.d, 64)) cmp.fixed(x, f.w, f.d);
  }
  EXPECT_EQ(cmp.mismatches(), 0);
}

TEST(FixedEditAgainstReference, PrimeStrideOverAllBitPatterns) {
  Comparison cmp;
  for (const auto& f : edit_reference::kLayoutFormats) {
    for (std::uint64_t i = 0; i < 200000; ++i) cmp.fixed(edit_reference::prime_stride(i), f.w, f.d);
  }
  EXPECT_EQ(cmp.mismatches(), 0);
}

// Widths and decimals that no layout uses, including the exact path for more
// than eight decimals, over values of every magnitude that can show digits.
TEST(FixedEditAgainstReference, OtherWidthsAndDecimals) {
  Comparison cmp;
  std::vector<float> values;
  // The bits of positive floats rise with their values, so any integer from lo up to hi is the
  // pattern of a float in that range. Steps in the bits spread the values over the exponents
  // instead of crowding them near 1e21.
  const auto lo = testsupport::bits(1e-12F);
  const auto hi = testsupport::bits(1e21F);
  for (std::uint32_t i = 0; i < 600; ++i) {
    // Multiplied in 64 bits, so the product does not wrap before the remainder brings it into the
    // range.
    const float x = testsupport::from_bits(
        lo + static_cast<std::uint32_t>((static_cast<std::uint64_t>(i) * 2654435761U) % (hi - lo)));
    values.push_back(i % 2 == 0 ? x : -x);
  }
  for (float special : {kNaN, -kNaN, kInf, -kInf, kMinSub, -kMaxSub, 0.0F, -0.0F}) {
    values.push_back(special);
  }
  // Decimals run past the width on purpose: from d = w on there is no room for the point and the
  // decimals, and stars are due. The 403 formats and 608 values make about 245,000 comparisons.
  for (int w = 1; w <= 26; ++w) {
    for (int d = 0; d <= w + 1; ++d) {
      for (float x : values) cmp.fixed(x, w, d);
    }
  }
  EXPECT_EQ(cmp.mismatches(), 0);
}

// ---- Widened edit ------------------------------------------------------------

constexpr textio::Layout kW62 = textio::layout("W6.2");
// Being constexpr, the layouts are built at compile time, and their static storage lets the rows
// of kWidened keep pointers to them.
constexpr textio::Layout kW61 = textio::layout("W6.1");
constexpr textio::Layout kW42 = textio::layout("W4.2");
constexpr textio::Layout kW60 = textio::layout("W6.0");

// The CR LF that ends the record is checked and cut off, so the tables hold the field alone.
// Blanks written by the field stay, as in the NaN row.
std::string widened_record(const textio::Layout& layout, float x) {
  std::string out;
  const textio::Value v[] = {x};
  textio::internal::format(layout, v, out);
  EXPECT_GE(out.size(), 2U);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  return out.substr(0, out.size() - 2);
}

struct WCase {
  const textio::Layout* layout;
  float x;
  const char* field;
};

const WCase kWidened[] = {
    {&kW62, 6.14F, "  6.14"},
    {&kW62, 0.0F, "  0.00"},
    {&kW62, 99.994F, " 99.99"},
    {&kW62, 100.0F, " 100.00"},
    {&kW62, 99.999F, " 100.00"},
    {&kW62, -10.0F, " -10.00"},
    {&kW62, -9.999F, " -10.00"},
    {&kW62, -9.994F, " -9.99"},
    {&kW62, 1234.5F, " 1234.50"},
    {&kW62, -99.995F, " -100.00"},
    {&kW62, FLT_MAX, " 340282346638528859811704183484516925440.00"},
    {&kW62, kInf, "  Infinity"},
    {&kW62, -kInf, "  -Infinity"},
    {&kW62, kNaN, " NaN  "},
    {&kW62, kMinSub, " .00E+00"},
    {&kW61, 9999.9F, " 9999.9"},
    {&kW61, 999.9F, " 999.9"},
    {&kW61, -100.0F, " -100.0"},
    {&kW42, 0.5F, " .50"},    // the field began with its 0, not a blank
    {&kW60, kInf, "******"},  // no width shows an infinity without decimals
    {&kW60, 123456.0F, " 123456."},
};

TEST(WidenedEdit, Table) {
  for (const WCase& c : kWidened) {
    EXPECT_EQ(widened_record(*c.layout, c.x), c.field) << describe(c.x);
    // Width and decimals are read from the layout's first edit, so the reference works from the
    // same numbers as the library.
    EXPECT_EQ(edit_reference::widened(c.x, c.layout->edits[0].width, c.layout->edits[0].decimals),
              c.field)
        << "reference, " << describe(c.x);
  }
}

TEST(WidenedEdit, AgainstReference) {
  std::vector<float> values = edit_reference::boundaries(6, 2, 32);
  for (std::uint64_t i = 0; i < 20000; ++i) values.push_back(edit_reference::prime_stride(i));
  int mismatches = 0;
  for (float x : values) {
    const std::string got = widened_record(kW62, x);
    const std::string want = edit_reference::widened(x, 6, 2);
    if (got != want && ++mismatches <= 10) {
      ADD_FAILURE() << describe(x) << ": got [" << got << "] want [" << want << "]";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
