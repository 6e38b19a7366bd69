// Statements read from a connected unit give what the reader's walk gives for
// the same lines: the value's bits and its remembered place, line by line,
// however the unit's bytes are laid out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/bits.h"
#include "support/run_program.h"
#include "textio/internal.h"
#include "textio/textio.h"

namespace {

using ::testing::ExitedWithCode;
using textio::Scanned;
using textio::Target;

// What scan() makes of the lines one statement after another: the walk itself.
struct Expected {
  Scanned scanned;
  std::int64_t line = 0;  // as last_read() counts from the first line
};
std::vector<Expected> walk(Target target, const std::string& bytes) {
  const std::vector<std::string> lines = textio::split_lines(bytes);
  std::vector<Expected> out;
  std::size_t taken = 0;
  while (taken < lines.size()) {
    const std::size_t before = taken;
    Expected e;
    e.scanned = textio::scan(target, [&](std::string& line) {
      if (taken == lines.size()) return false;
      line = lines[taken++];
      return true;
    });
    if (e.scanned.failure != 0) break;
    e.line = static_cast<std::int64_t>(before) + e.scanned.value_line;
    out.push_back(std::move(e));
  }
  return out;
}

// Every statement of the file's lines read from unit 11 against the walk's.
void expect_as_walked(Target target, const std::vector<std::string>& lines, const char* eol) {
  const testsupport::TempDir dir;
  std::string bytes;
  for (const std::string& line : lines) bytes += line + eol;
  testsupport::write_file(dir.file("in.txt"), bytes);
  const std::vector<Expected> expected = walk(target, bytes);
  textio::internal::reset_units();
  textio::internal::forget_reads();
  textio::connect(textio::kInputUnit, dir.file("in.txt"));
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const Scanned& s = expected[k].scanned;
    const std::string where = "statement " + std::to_string(k + 1);
    if (target == Target::integer) {
      std::int32_t v = -77;
      textio::read_integer(textio::kInputUnit, v);
      EXPECT_EQ(v, s.has_value ? s.integer : -77) << where;
    } else {
      float v = -77.0F;
      textio::read_real(textio::kInputUnit, v);
      EXPECT_EQ(testsupport::bits(v), testsupport::bits(s.has_value ? s.real : -77.0F)) << where;
    }
    const textio::ReadPlace& p = textio::last_read(textio::kInputUnit);
    EXPECT_EQ(p.statement, static_cast<std::int64_t>(k + 1)) << where;
    EXPECT_EQ(p.line, expected[k].line) << where;
    EXPECT_EQ(p.written, s.written) << where;
    EXPECT_EQ(p.numbers, s.numbers) << where;
    EXPECT_EQ(p.cut, s.cut) << where;
  }
  textio::internal::reset_units();
}

// Lone numbers near every edge of their plain form, and the lines around them
// that are not one: blanks, a CR where it is and is not part of the line end,
// signs and points alone, too many digits, remarks, other forms.
const std::vector<std::string> kLines = {
    "300",
    "  -17  ",
    "\t+4\t",
    "0",
    "-0",
    "000000000000000000000123",
    "2147483647",
    "-2147483648",
    "2147483648",
    "9999999999",
    "10000000000",
    "269.5590",
    "-39339",
    "0.0001",
    ".5",
    "5.",
    "-.25",
    "+.",
    ".",
    "-",
    "16777216",
    "16777217",
    "1677721.7",
    "0.16777215",
    "0.0000000001",
    "0.00000000001",
    "1.0000000000",
    "12345678.9",
    "3.4028235",
    "1e5",
    "2.5d-3",
    "5 6",
    "5,",
    "7 remark",
    "5\r",
    "5\r ",
    " ",
    "",
    "1.5.5",
    "T",
    ".t",
    "3*",
    "2*9",
    "'x'",
    "/",
    ",",
    "4,5",
    "0.00000000000000000000001",
    "18446744073709551617",
};

TEST(UnitRead, LinesAsTheWalkReadsThem) {
  for (const char* eol : {"\n", "\r\n"}) {
    for (const Target target : {Target::integer, Target::real}) {
      // Each line after a first that fills the unit's bytes, and before
      // others, so that a statement that took too little or too much of the
      // unit shows in the later ones.
      for (const std::string& line : kLines) {
        SCOPED_TRACE("'" + line + "'");
        expect_as_walked(target, {"1", line, "8", "-2.5"}, eol);
      }
    }
  }
}

// Seeded lone numbers of every length and point position against the walk's
// general conversion, mantissas about 2^24 and up to 12 digits among them.
TEST(UnitRead, RandomLoneNumbersRoundAsTheWalk) {
  std::mt19937 engine(20240601);
  const auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
  std::vector<std::string> lines;
  for (int n = 0; n < 4000; ++n) {
    std::string digits;
    const int length = 1 + static_cast<int>(random() % 12);
    for (int d = 0; d < length; ++d) digits += static_cast<char>('0' + random() % 10);
    if (n % 4 == 0 && length >= 8) digits.replace(0, 8, n % 8 == 0 ? "16777216" : "33554431");
    const std::uint32_t point = random() % static_cast<std::uint32_t>(length + 2);
    if (point <= static_cast<std::uint32_t>(length)) digits.insert(point, ".");
    const std::uint32_t sign = random() % 3;
    lines.push_back((sign == 0 ? "-" : sign == 1 ? "+" : "") + digits);
  }
  expect_as_walked(Target::real, lines, "\n");
  // Those that fit an integer, as the walk stops at the first that does not.
  std::vector<std::string> short_lines;
  for (const std::string& line : lines) {
    if (line.find_first_of("0123456789") + 9 >= line.size()) short_lines.push_back(line);
  }
  ASSERT_GT(short_lines.size(), lines.size() / 2);
  expect_as_walked(Target::integer, short_lines, "\n");
}

// A last line without its LF, and a failing statement after lone numbers:
// the report and the place are the walk's.
TEST(UnitRead, EndsAndFailuresAfterLoneNumbers) {
  const testsupport::TempDir dir;
  testsupport::write_file(dir.file("in.txt"), "1\n2.5\n-3");
  textio::internal::reset_units();
  textio::internal::forget_reads();
  textio::connect(textio::kInputUnit, dir.file("in.txt"));
  float v[3] = {};
  for (float& f : v) textio::read_real(textio::kInputUnit, f);
  EXPECT_EQ(v[0], 1.0F);
  EXPECT_EQ(v[1], 2.5F);
  EXPECT_EQ(v[2], -3.0F);
  EXPECT_EQ(textio::last_read(textio::kInputUnit).line, 3);
  EXPECT_EXIT(
      {
        float f = 0.0F;
        textio::read_real(textio::kInputUnit, f);
      },
      ExitedWithCode(24), "");
  textio::internal::reset_units();

  for (const auto& [text, failure] :
       std::vector<std::pair<std::string, int>>{{"7\n2147483648\n", 64},
                                                {"7\n-2147483649\n", 64},
                                                {"7\n5\r\r\n", 59},
                                                {"7\n1.5.5\n", 59}}) {
    testsupport::write_file(dir.file("in.txt"), text);
    textio::internal::forget_reads();
    textio::connect(textio::kInputUnit, dir.file("in.txt"));
    EXPECT_EXIT(
        {
          std::int32_t n = 0;
          textio::read_integer(textio::kInputUnit, n);
          const bool first = n == 7;
          textio::read_integer(textio::kInputUnit, n);
          std::_Exit(first ? 0 : 1);
        },
        ExitedWithCode(failure), "")
        << text;
    textio::internal::reset_units();
  }
}

}  // namespace
