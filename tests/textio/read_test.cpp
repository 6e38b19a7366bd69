/*
 * Feeds lines of text to the list-directed scanner and compares what it reports with the value,
 * the missing value or the failure number wanted. Most tests are tables: check_all gives every row
 * new Lines, scans one value from them and hands the result to expect, so no row depends on
 * another. The ReadLines tests that count lines instead keep one Lines over several scans, because
 * what a statement leaves behind is their subject. In the rows, 24 stands for input that ends too
 * early, 59 for characters or lengths the syntax rejects, and 64 for a value that does not fit the
 * target.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/bits.h"
#include "textio/textio.h"

namespace {

using namespace std::string_literals;
using textio::Scanned;
using textio::Target;

// Hands out its lines one by one and counts how many were taken.
class Lines {
 public:
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  // The position is a member, so a second scan goes on with the line after the last one taken, as
  // successive read statements on one file do. Once the lines are used up, further scans see the
  // end again.
  Scanned scan(Target target) {
    return textio::scan(target, [this](std::string& line) {
      if (taken_ == lines_.size()) return false;
      line = lines_[taken_++];
      return true;
    });
  }
  std::size_t taken() const { return taken_; }

 private:
  std::vector<std::string> lines_;
  std::size_t taken_ = 0;
};

// The kind says which of the other fields counts. The helpers below fill the struct by position,
// so the order of its members must match theirs.
struct Outcome {
  enum class Kind : std::uint8_t { integer, real, text, unchanged, failure };
  Kind kind;
  std::int32_t integer = 0;
  std::uint32_t bits = 0;
  std::string text;
  int failure = 0;
};
Outcome integer(std::int32_t v) {
  return {Outcome::Kind::integer, v, 0, {}, 0};
}
Outcome bits(std::uint32_t b) {
  return {Outcome::Kind::real, 0, b, {}, 0};
}
Outcome real(float f) {
  return bits(testsupport::bits(f));
}
Outcome text(std::string s) {
  return {Outcome::Kind::text, 0, 0, std::move(s), 0};
}
// A null value: the statement succeeds but supplies nothing, so the variable being read would keep
// what it had.
Outcome unchanged() {
  return {Outcome::Kind::unchanged, 0, 0, {}, 0};
}
Outcome fails(int n) {
  return {Outcome::Kind::failure, 0, 0, {}, n};
}

// Returns void because the ASSERT macros leave the function with a plain return. A failed scan is
// checked for its number alone; its other fields are not looked at.
void expect(const Scanned& got, const Outcome& want) {
  switch (want.kind) {
    case Outcome::Kind::failure:
      EXPECT_EQ(got.failure, want.failure);
      return;
    case Outcome::Kind::unchanged:
      EXPECT_EQ(got.failure, 0);
      EXPECT_FALSE(got.has_value);
      return;
    default:
      break;
  }
  // These two stop the check before a value field is compared that the scan may not have set.
  ASSERT_EQ(got.failure, 0);
  ASSERT_TRUE(got.has_value);
  if (want.kind == Outcome::Kind::integer) {
    EXPECT_EQ(got.integer, want.integer);
  }
  if (want.kind == Outcome::Kind::real) {
    EXPECT_EQ(testsupport::bits(got.real), want.bits) << "got " << static_cast<double>(got.real);
  }
  if (want.kind == Outcome::Kind::text) {
    EXPECT_EQ(got.text, want.text);
  }
}

struct Case {
  std::vector<std::string> lines;
  Target target;
  Outcome want;
};

std::string shown(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& line : lines) {
    s += '[';
    // Lines over 60 characters are cut and their length added, since some rows hold a million
    // characters that would flood the test log.
    s += line.size() > 60 ? line.substr(0, 60) + "...(" + std::to_string(line.size()) + ")" : line;
    s += ']';
  }
  return s;
}

void check_all(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // The EXPECT calls sit in a shared function, so without this trace a failure would not tell
    // which row it came from.
    SCOPED_TRACE(shown(c.lines) + " target " + std::to_string(static_cast<int>(c.target)));
    Lines lines(c.lines);
    expect(lines.scan(c.target), c.want);
  }
}

constexpr auto I = Target::integer;
constexpr auto R = Target::real;
constexpr auto N = Target::name;
constexpr std::uint32_t kTenThousandth = 0x38D1B717;  // nearest float to 0.0001
constexpr std::uint32_t kFloatMax = 0x7F7FFFFF;

// The same characters mean different things by target: "2.75" is cut to 2 for an integer, and
// "TEN" is a true value, -1, because of its first letter. A comma ends a value, so "1,5" gives 1,
// and a comma in front makes the value null.
TEST(ReadTable, EdgeCasesOfOneStatement) {
  check_all({
      {{"300 nodes"}, I, integer(300)},
      {{"  \t 7"}, I, integer(7)},
      {{"", "", "12"}, I, integer(12)},
      {{"1,5"}, R, real(1.0F)},
      {{",5"}, I, unchanged()},
      {{"/"}, I, unchanged()},
      {{"/"}, R, unchanged()},
      {{"/"}, N, text("/")},  // a slash belongs to a name
      {{"3*45"}, I, integer(45)},
      {{"3*"}, I, unchanged()},
      {{"25"}, R, real(25.0F)},
      {{"2.75"}, I, integer(2)},
      {{"-0.5"}, I, integer(0)},
      {{"1.0E2"}, I, integer(100)},
      {{"1.5E"}, R, real(1.5F)},
      {{"TEN"}, R, real(-1.0F)},
      {{".false."}, I, integer(0)},
      {{"0.0001"}, R, bits(kTenThousandth)},
      {{"1E-4"}, R, bits(kTenThousandth)},
      {{"1.0D-4"}, R, bits(kTenThousandth)},
      {{"1-4"}, R, bits(kTenThousandth)},
      {{"1.5.2"}, R, fails(59)},
      {{"12a"}, I, fails(59)},
      {{"12-3"}, I, fails(64)},
      {{"99999999999"}, I, fails(64)},
      {{"1E39"}, R, fails(64)},
      {{"1E-50"}, R, bits(0)},
      {{R"(C:\runs\well data.txt)"}, N, text(R"(C:\runs\well)")},
      {{R"('C:\runs\well data.txt')"}, N, text(R"(C:\runs\well data.txt)")},
      {{"data/input.txt"}, N, text("data/input.txt")},
      {{"'it''s'"}, N, text("it's")},
      {{"''"}, N, text("")},
      {{}, I, fails(24)},
      {{}, R, fails(24)},
      {{}, N, fails(24)},
  });
}

// Blank lines are passed over in search of a value and never count as an empty value, so a file of
// blanks ends in failure 24.
TEST(ReadTable, BlankLinesUpToTheEndAreEndOfFile) {
  check_all({
      {{"", " ", "\t \t"}, I, fails(24)},
      {{"   "}, R, fails(24)},
      {{""}, N, fails(24)},
  });
}

// A count and an asterisk repeat a value, so "3*45" gives 45. With a blank, comma, slash or line
// end after the asterisk the value is null. A count that is not a plain integer in range gives 64,
// as "2.5*3" does, while a second asterisk gives 59. After a count, a name must be quoted: "3*'x'"
// is read but "3*x" is not.
TEST(ReadRepeat, CountForms) {
  check_all({
      {{"3*45"}, I, integer(45)},
      {{"3*45 6"}, I, integer(45)},
      {{"+3*-7"}, I, integer(-7)},
      {{"3*"}, I, unchanged()},
      {{"3* 7"}, I, unchanged()},
      {{"3*\t7"}, I, unchanged()},
      {{"3*,7"}, I, unchanged()},
      {{"3*/"}, I, unchanged()},
      {{"2*2.5"}, R, real(2.5F)},
      {{"2*T"}, I, integer(-1)},
      {{"2*.F."}, R, real(0.0F)},
      {{"*5"}, I, fails(59)},
      {{"*5"}, R, fails(59)},
      {{"2.5*3"}, I, fails(64)},
      {{"1E1*3"}, R, fails(64)},
      {{"1-2*3"}, I, fails(64)},
      {{"+*3"}, I, fails(64)},
      {{"99999999999*3"}, I, fails(64)},
      {{"3*4*5"}, I, fails(59)},
      {{"3*)"}, I, fails(59)},
      {{"3*1x"}, I, fails(59)},
      {{"3*'x'"}, I, fails(64)},
      {{"3*'x'"}, N, text("x")},
      {{"3*\"a b\""}, N, text("a b")},
      {{"3*x"}, N, fails(59)},
      {{"3*7"}, N, fails(59)},
      {{"3*/x"}, N, fails(59)},
      {{"3*"}, N, unchanged()},
      {{"3* 'x'"}, N, unchanged()},
      {{"3*,'x'"}, N, unchanged()},
      {{"99999999999*'x'"}, N, fails(64)},
      // Only a run of digits before the asterisk counts for a name.
      {{"*5"}, N, text("*5")},
      {{"2.5*3"}, N, text("2.5*3")},
      {{"+3*'x'"}, N, text("+3*'x'")},
  });
}

// Every row equals 0.0001 in decimal, so the results must agree to the bit. The exponent letter
// may be E, D or Q in either case, or be left out before a sign: "10-5" is 10 times 10 to the
// power of -5.
TEST(ReadReal, ExponentFormsGiveTheSameFloat) {
  check_all({
      {{"0.0001"}, R, bits(kTenThousandth)},
      {{"1E-4"}, R, bits(kTenThousandth)},
      {{"1e-4"}, R, bits(kTenThousandth)},
      {{"1.0D-4"}, R, bits(kTenThousandth)},
      {{"1d-4"}, R, bits(kTenThousandth)},
      {{"1-4"}, R, bits(kTenThousandth)},
      {{"1.0q-4"}, R, bits(kTenThousandth)},
      {{"1Q-4"}, R, bits(kTenThousandth)},
      {{"1.0E-04"}, R, bits(kTenThousandth)},
      {{"+1-4"}, R, bits(kTenThousandth)},
      {{"10-5"}, R, bits(kTenThousandth)},
      {{".1-3"}, R, bits(kTenThousandth)},
      {{"100E-6"}, R, bits(kTenThousandth)},
      {{"0.01e-2"}, R, bits(kTenThousandth)},
      {{"00.000100"}, R, bits(kTenThousandth)},
  });
}

// An exponent without digits counts as zero, so "1.5E+" is 1.5. Above 16777216 floats are 2 apart:
// 16777217 goes down to 16777216 and 16777219 up to 16777220, the neighbours with an even last
// bit.
TEST(ReadReal, MantissaAndExponentRules) {
  check_all({
      {{"1.5D"}, R, real(1.5F)},
      {{"1.5E+"}, R, real(1.5F)},
      {{"2-"}, R, real(2.0F)},
      {{"-2.5"}, R, real(-2.5F)},
      {{"+.5"}, R, real(0.5F)},
      {{"5."}, R, real(5.0F)},
      {{"12.5E+1"}, R, real(125.0F)},
      {{"-1.5-1"}, R, real(-0.15F)},
      {{"0.1"}, R, bits(0x3DCCCCCD)},
      {{"16777217"}, R, bits(0x4B800000)},  // tie, to even
      {{"16777219"}, R, bits(0x4B800002)},  // tie, to even
      {{"5)"}, R, real(5.0F)},
      {{"1E2.5"}, R, fails(64)},
      {{"1.0E2.5"}, R, fails(59)},  // the second point is checked first
      {{"1E5."}, R, fails(64)},
      {{"1-4-5"}, R, fails(64)},
      {{"1-4E5"}, R, fails(64)},
      {{"1.0+-4"}, R, fails(64)},
      {{"'1.5'"}, R, fails(64)},
      {{"\"2\""}, R, fails(64)},
  });
}

// Too large is a failure, too small is not: the value becomes zero and keeps its sign. A zero
// mantissa stays zero whatever the exponent, so "0E99999999999999999999" must not be taken for an
// overflow.
TEST(ReadReal, RangeBoundaries) {
  check_all({
      {{"3.4028235E38"}, R, bits(kFloatMax)},
      {{"-3.4028235E38"}, R, bits(0xFF7FFFFF)},
      {{"3.40282356E38"}, R, bits(kFloatMax)},
      // Just below and exactly at the midpoint between FLT_MAX and the next power of two.
      {{"340282356779733661637539395458142568447"}, R, bits(kFloatMax)},
      {{"340282356779733661637539395458142568448"}, R, fails(64)},
      {{"3.4028236E38"}, R, fails(64)},
      {{"-3.4028236E38"}, R, fails(64)},
      {{"1E38"}, R, bits(0x7E967699)},
      {{"1E39"}, R, fails(64)},
      {{"1E99999999999999999999"}, R, fails(64)},
      {{"1.17549435E-38"}, R, bits(0x00800000)},
      {{"1E-40"}, R, bits(0x000116C2)},
      {{"1.4E-45"}, R, bits(0x00000001)},
      {{"1E-45"}, R, bits(0x00000001)},
      // Half the smallest subnormal: exactly is a tie to zero, a hair above rounds up.
      {{"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743"
        "319094181060791015625E-46"},
       R,
       bits(0)},
      {{"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743"
        "3190941810607910156250001E-46"},
       R,
       bits(1)},
      {{"7E-46"}, R, bits(0)},
      {{"1E-50"}, R, bits(0)},
      {{"-1E-50"}, R, bits(0x80000000)},
      {{"1E-99999999999999999999"}, R, bits(0)},
      {{"0E99999999999999999999"}, R, bits(0)},
  });
}

// Decimals that land within half a double's spacing of a tie between two
// floats: rounding through double first would make them ties and pick wrongly.
TEST(ReadReal, RoundsOnceToSinglePrecision) {
  // Halfway between 1 and the next float, 0x3F800001. The tie goes to the even pattern 0x3F800000,
  // and one more non-zero digit, however far out, tips it up to 0x3F800001.
  const std::string tie_up = "1.000000059604644775390625";    // 1 + 2^-24
  // Halfway between 0x3F800001 and 0x3F800002, so the tie goes to 0x3F800002. The shorter
  // 1.0000001788139343 in the table lies just below it and must give 0x3F800001.
  const std::string tie_even = "1.000000178813934326171875";  // 1 + 3 * 2^-24
  check_all({
      {{tie_up}, R, bits(0x3F800000)},
      {{tie_even}, R, bits(0x3F800002)},
      {{"1.0000000596046448"}, R, bits(0x3F800001)},
      {{"1.0000001788139343"}, R, bits(0x3F800001)},
      {{tie_up + "00000000000000000001"}, R, bits(0x3F800001)},
      // A non-zero digit far beyond any tie's length still decides.
      {{tie_up + std::string(3000, '0') + "1"}, R, bits(0x3F800001)},
      {{tie_up + std::string(3000, '0')}, R, bits(0x3F800000)},
      {{"-" + tie_up + std::string(3000, '0') + "1E0"}, R, bits(0xBF800001)},
  });
}

// The fraction is dropped before the range is checked, so "2147483647.9" fits and "2147483648.0"
// does not. A bare sign reads as 0. An exponent without a letter needs a decimal point here:
// "1.+2" is 100, but "1+2" fails with 64, although a real target accepts such forms.
TEST(ReadInteger, RangeSignsAndTruncation) {
  check_all({
      {{"2147483647"}, I, integer(2147483647)},
      {{"-2147483648"}, I, integer(-2147483647 - 1)},
      {{"2147483648"}, I, fails(64)},
      {{"-2147483649"}, I, fails(64)},
      {{"00000000000000000000002147483647"}, I, integer(2147483647)},
      {{"+17"}, I, integer(17)},
      {{"+"}, I, integer(0)},
      {{"-"}, I, integer(0)},
      {{"1+2"}, I, fails(64)},
      {{"5-"}, I, fails(64)},
      {{"--5"}, I, fails(64)},
      {{"2.9"}, I, integer(2)},
      {{"-2.9"}, I, integer(-2)},
      {{"12.5E1"}, I, integer(125)},
      {{"1.+2"}, I, integer(100)},
      {{"1.5-3"}, I, integer(0)},
      {{"1E-400"}, I, integer(0)},
      {{"2147483647.9"}, I, integer(2147483647)},
      {{"-2147483648.9"}, I, integer(-2147483647 - 1)},
      {{"2147483648.0"}, I, fails(64)},
      {{"-2147483649.0"}, I, fails(64)},
      {{"1E10"}, I, fails(64)},
      {{"1E400"}, I, fails(64)},
      {{"1E2.5"}, I, fails(64)},
      {{"'7'"}, I, fails(64)},
      {{"12)"}, I, integer(12)},
      {{"(1,2)"}, I, fails(64)},
      {{"(1.0,2.0)"}, R, fails(64)},
  });
}

// The first letter, with or without a point before it, decides: T gives -1 and F gives 0. What
// follows is not checked, so "fish" is false and "Tx1.5.2" is true. A digit after the point still
// makes a number, as in ".5", and a name target keeps the text.
TEST(ReadInteger, LogicalValues) {
  check_all({
      {{"T"}, I, integer(-1)},
      {{"t"}, I, integer(-1)},
      {{"F"}, I, integer(0)},
      {{"f"}, I, integer(0)},
      {{".T."}, I, integer(-1)},
      {{".true."}, I, integer(-1)},
      {{".F"}, I, integer(0)},
      {{"fish"}, I, integer(0)},
      {{"T)"}, I, integer(-1)},
      {{"TRUE"}, R, real(-1.0F)},
      {{".f."}, R, real(0.0F)},
      {{"Tx1.5.2"}, R, real(-1.0F)},
      {{".5"}, R, real(0.5F)},
      {{"T"}, N, text("T")},
      {{".FALSE."}, N, text(".FALSE.")},
  });
}

// A carriage return is neither a blank nor a line end to the scanner, so a line holding just that
// fails with 59. The s suffix on the row with the zero byte matters: without it the string would
// stop before that byte and test a plain "1".
TEST(ReadSyntax, CharactersOutsideANumber) {
  check_all({
      {{"1.5.2"}, I, fails(59)},
      {{"1EE5"}, R, fails(59)},
      {{"1E5D"}, R, fails(59)},
      {{"E5"}, R, fails(59)},
      {{"d5"}, I, fails(59)},
      {{"12a"}, R, fails(59)},
      {{"1x"}, I, fails(59)},
      {{")"}, I, fails(59)},
      {{")"}, R, fails(59)},
      {{"1'"}, I, fails(59)},
      {{"1("}, R, fails(59)},
      {{"12\r3"}, I, fails(59)},
      {{"1\0"s}, I, fails(59)},
      {{"1\xC3\xA9"}, R, fails(59)},
      {{"\r"}, I, fails(59)},
      // The syntax is checked up to the token's end only.
      {{"12 a.b.c"}, I, integer(12)},
      {{"12,E"}, I, integer(12)},
      {{"12/x"}, I, integer(12)},
  });
}

// Inside quotes, blanks, commas and slashes are text, a doubled quote gives one, and the other
// kind of quote is ordinary. An open quote takes further lines until it closes, so a missing one
// ends in 24. That holds for an integer target too: "'12" gives 24, where "'7'" gives 64.
TEST(ReadText, QuotedValues) {
  check_all({
      {{"'a b,c/d'"}, N, text("a b,c/d")},
      {{"\"say 'hi'\""}, N, text("say 'hi'")},
      {{"\"a\"\"b\""}, N, text("a\"b")},
      {{"'a\"b'"}, N, text("a\"b")},
      {{"''''"}, N, text("'")},
      {{"\"\""}, N, text("")},
      {{"  'x' trailing words"}, N, text("x")},
      {{"'x'y"}, N, text("x")},
      // The line end adds no character; an empty line adds nothing.
      {{"'abc", "def'"}, N, text("abcdef")},
      {{"'a", "", "b c'"}, N, text("ab c")},
      {{"'", "'"}, N, text("")},
      {{"'abc", "def"}, N, fails(24)},
      {{"'abc"}, N, fails(24)},
      {{"'12"}, I, fails(24)},
  });
}

// A blank, tab or comma ends an unquoted name; slashes, parentheses, quotes inside it and bytes
// beyond ASCII belong to it. Digits alone are a name too, since the target decides, not the look
// of the token.
TEST(ReadText, UnquotedNames) {
  check_all({
      {{"data/in.txt"}, N, text("data/in.txt")},
      {{"/data/wells/in.txt"}, N, text("/data/wells/in.txt")},
      {{"data/in.txt,report"}, N, text("data/in.txt")},
      {{"in.txt\treport"}, N, text("in.txt")},
      {{"", "  \t in.txt  "}, N, text("in.txt")},
      {{",in.txt"}, N, unchanged()},
      {{"a)(b"}, N, text("a)(b")},
      {{"a\rb"}, N, text("a\rb")},
      {{"w\xC3\xA9ll"}, N, text("w\xC3\xA9ll")},
      {{"it's"}, N, text("it's")},
      {{"12ab*"}, N, text("12ab*")},
      {{"300"}, N, text("300")},
  });
}

// The limit applies to the characters of the value, not to those typed. 2047 letters, a doubled
// quote and a b make 2049 and pass, although the quoted part is 2050 long. Text that goes on over
// a second line counts as one value: 1000 and 1049 fit, 1000 and 1050 do not.
TEST(ReadText, LengthLimit) {
  const std::string full(2049, 'n');
  // One past the limit. It gives 59 even with the closing quote missing or with an integer target,
  // so the length is found out before the missing end (24) or the wrong type (64).
  const std::string over(2050, 'n');
  check_all({
      {{full}, N, text(full)},
      {{over}, N, fails(59)},
      {{full + " more"}, N, text(full)},
      {{"'" + full + "'"}, N, text(full)},
      {{"'" + over + "'"}, N, fails(59)},
      {{"'" + over}, N, fails(59)},
      {{"'" + full.substr(0, 2047) + "''b'"}, N, text(full.substr(0, 2047) + "'b")},
      {{"'" + full.substr(0, 1000), full.substr(1000) + "'"}, N, text(full)},
      {{"'" + full.substr(0, 1000), over.substr(1000) + "'"}, N, fails(59)},
      {{"'" + over + "'"}, I, fails(59)},
      {{std::string(1'000'000, 'n')}, N, fails(59)},
  });
}

// The rest of the line is lost to the next statement: after 7 is read from "7 8", the next value
// is 9.
TEST(ReadLines, AStatementTakesTheValuesLineAndNoMore) {
  Lines plain({"7 8", "9"});
  expect(plain.scan(I), integer(7));
  EXPECT_EQ(plain.taken(), 1U);
  expect(plain.scan(I), integer(9));
  EXPECT_EQ(plain.taken(), 2U);
  expect(plain.scan(I), fails(24));

  Lines blanks({"", " \t", "12", "13"});
  expect(blanks.scan(I), integer(12));
  EXPECT_EQ(blanks.taken(), 3U);
  expect(blanks.scan(I), integer(13));

  // The quoted value ends on the second line, so two lines are taken and 'c' is dropped with the
  // second.
  Lines quoted({"'a", "b' 'c'", "d"});
  expect(quoted.scan(N), text("ab"));
  EXPECT_EQ(quoted.taken(), 2U);
  expect(quoted.scan(N), text("d"));
}

TEST(ReadLines, NullsAndCountsDoNotOutliveTheStatement) {
  Lines lines({"/ 5", ", 6", "3*", "3*4 5", "7"});
  expect(lines.scan(I), unchanged());
  EXPECT_EQ(lines.taken(), 1U);
  expect(lines.scan(R), unchanged());
  EXPECT_EQ(lines.taken(), 2U);
  expect(lines.scan(I), unchanged());
  EXPECT_EQ(lines.taken(), 3U);
  // The unused repeats of "3*4" and the 5 behind it are dropped together, so the next statement
  // reads 7 from a new line.
  expect(lines.scan(I), integer(4));
  expect(lines.scan(I), integer(7));
}

// Guards against work that grows with the square of the token's length, which a million digits
// would turn into about 10 to the power of 12 steps. The rows also check that long runs of digits
// and exponents lose nothing: a million ones with E-999990 leave ten digits before the point.
TEST(ReadLines, MegabyteTokensAreQuick) {
  const std::string ones(1'000'000, '1');
  const std::string zeros(1'000'000, '0');
  // A steady clock, so that a change of the system time during the test cannot distort the
  // measured span.
  const auto start = std::chrono::steady_clock::now();
  check_all({
      {{ones}, I, fails(64)},
      {{ones}, R, fails(64)},
      {{zeros + "5"}, I, integer(5)},
      {{zeros + "1.5"}, R, real(1.5F)},
      {{"0." + zeros + "1"}, R, bits(0)},
      {{"0." + zeros + "1"}, I, integer(0)},
      {{ones + "E-999990"}, R, bits(0x4E84746C)},  // 1111111111.1...
      {{"1E" + std::string(1'000'000, '9')}, R, fails(64)},
      {{"1E-" + std::string(1'000'000, '9')}, R, bits(0)},
      {{ones + "x"}, R, fails(59)},
  });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
