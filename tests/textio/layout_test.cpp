// Walking a layout: which records a write makes and what each holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/sanitizer.h"
#include "textio/internal.h"
#include "textio/textio.h"

namespace {

using textio::layout;
using textio::Value;

// Formats small layouts and compares the bytes with records spelled out by hand. Most tests call
// format(), which starts from an empty string, and build the expected bytes with records(),
// blanks() and counting(). The walk_cases() table serves twice: once into a growing string and
// once into room of a fixed size. The last tests write through the console unit in a child process
// whose standard output is a file, which the parent reads afterwards.
std::string format(const textio::Layout& l, const std::vector<Value>& values) {
  std::string out;
  textio::internal::format(l, values, out);
  return out;
}

// Records given one per line, each ended by CR LF.
std::string records(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}

// Both ends are included, and a last below first gives no values.
std::vector<Value> counting(int first, int last) {
  std::vector<Value> v;
  for (int i = first; i <= last; ++i) v.emplace_back(i);
  return v;
}

// Made-up layouts, one feature of the walk each; the product's own records
// are held against the stored golden runs.
constexpr textio::Layout kTwoSlashes = layout("/, /");
// A slash ends one record and opens the next, so two slashes give three records: E and two empty
// ones.
constexpr textio::Layout kMarkThenSlashes = layout(R"("E", /, /)");
constexpr textio::Layout kPair = layout(R"(4X, F5.1, 3X, F7.3, /)");
// The $ applies to the empty record after the slash, which therefore adds no bytes; the output
// ends with the CR LF of the first.
constexpr textio::Layout kPrompt = layout(R"("Type a name:", /, $)");
constexpr textio::Layout kLabels = layout(R"("nx", I4, 1X, /, "cell", I7)");
constexpr textio::Layout kTooWide = layout(R"(I2, 1X, I2)");
// Values that run out stop the walk at the next data edit, after the texts before it: one value
// gives "A 1x". A third value starts a new record at the group, without repeating the A.
constexpr textio::Layout kGroupEnd = layout(R"("A", 2(I2, "x"), "B")");
// Reuse goes back to the outer group, not to the 2(I1) inside it: after 1[23][45]6 the next record
// opens with a bracket, and its counts start again from two.
constexpr textio::Layout kNested = layout(R"(I1, 2("[", 2(I1), "]"), I1)");
// Of two groups the last is reused: the fifth and sixth values give 56, with no dash after them.
constexpr textio::Layout kTwoGroups = layout(R"(2(I1), "-", 2(I1))");
// With no group to return to, the whole list starts over, one record for each value.
constexpr textio::Layout kNoGroup = layout(R"(I2, "|")");
constexpr textio::Layout kTextOnly = layout(R"("abc", $)");
constexpr textio::Layout kDollar = layout("$");
// The first record is empty and has no terminator; the single CR LF belongs to the record after
// the slash.
constexpr textio::Layout kDollarSlash = layout("$, /");
// A skip moves the column and is written out as blanks when a character follows. The 3X shows, and
// the 2X at the end leaves nothing.
constexpr textio::Layout kSkipThenText = layout(R"(3X, "a", 2X)");
constexpr textio::Layout kTrailingBlanks = layout(R"("ab  ", 4X)");
constexpr textio::Layout kSlashesFirst = layout(R"(/, /, "t", /)");
constexpr textio::Layout kMixed = layout(R"(I3, F5.1, 2X, I1)");
// The same values as for kFixed: 100 and -10 fill six columns and are each widened to seven, so
// the record has 28 characters against 26.
constexpr textio::Layout kWidened = layout(R"(2X, 4W6.2)");
constexpr textio::Layout kFixed = layout(R"(2X, 4F6.2)");
constexpr textio::Layout kWidenedTenths = layout(R"(4W5.1)");

struct WalkCase {
  const char* name;
  const textio::Layout* layout;
  std::vector<Value> values;
  std::string bytes;
};

// Built on the first call and then shared by the tests. The rows point at the layouts above, which
// last as long as the program.
const std::vector<WalkCase>& walk_cases() {
  static const std::vector<WalkCase> cases = {
      {"two slashes", &kTwoSlashes, {}, records({"", "", ""})},
      {"text, then slashes", &kMarkThenSlashes, {}, records({"E", "", ""})},
      {"slashes before a text", &kSlashesFirst, {}, records({"", "", "t", ""})},
      {"skips and reals, then a slash",
       &kPair,
       {2.0F, -1.5F},
       records({blanks(4) + "  2.0" + blanks(3) + " -1.500", ""})},
      {"record without terminator after a slash", &kPrompt, {}, "Type a name:\r\n"},
      {"skip before a slash writes nothing",
       &kLabels,
       {3, 100},
       records({"nx   3", "cell    100"})},
      {"integers filling their fields",
       &kLabels,
       {-999, 1234567},
       records({"nx-999", "cell1234567"})},
      {"integers too wide for their fields", &kTooWide, {100, -10}, records({"** **"})},
      {"values end inside a group", &kGroupEnd, {1}, records({"A 1x"})},
      {"group used up, text after it", &kGroupEnd, {1, 2}, records({"A 1x 2xB"})},
      {"reuse from the group", &kGroupEnd, {1, 2, 3}, records({"A 1x 2xB", " 3x"})},
      {"reuse restarts nested counts", &kNested, counting(1, 9), records({"1[23][45]6", "[78][9"})},
      {"reuse from the last group", &kTwoGroups, counting(1, 6), records({"12-34", "56"})},
      {"reuse without a group", &kNoGroup, {1, 2, 3}, records({" 1|", " 2|", " 3|"})},
      {"no terminator", &kTextOnly, {}, "abc"},
      {"empty record without terminator", &kDollar, {}, ""},
      {"flag belongs to its record", &kDollarSlash, {}, "\r\n"},
      {"skips count only before a character", &kSkipThenText, {}, records({"   a"})},
      {"blanks of a text are kept", &kTrailingBlanks, {}, records({"ab  "})},
      {"integer and real in turn", &kMixed, {-12, 2.25F, 7}, records({"-12  2.3  7"})},
      {"no values: stops at the first data edit", &kMixed, {}, records({""})},
      {"values end after a skip", &kMixed, {-12, 2.25F}, records({"-12  2.3"})},
      {"widened fields move the column",
       &kWidened,
       {1.0F, 100.0F, -10.0F, 2.0F},
       records({"    1.00 100.00 -10.00  2.00"})},
      {"widened field as wide as the value",
       &kWidened,
       {1234.5F, 1.0F},
       records({"   1234.50  1.00"})},
      {"fixed fields touch",
       &kFixed,
       {1.0F, 100.0F, -10.0F, 2.0F},
       records({"    1.00100.00-10.00  2.00"})},
      {"widened tenths",
       &kWidenedTenths,
       {99.9F, 100.0F, -9.9F, -10.0F},
       records({" 99.9 100.0 -9.9 -10.0"})},
  };
  return cases;
}

TEST(LayoutWalk, Table) {
  for (const WalkCase& c : walk_cases()) {
    EXPECT_EQ(format(*c.layout, c.values), c.bytes) << c.name;
  }
}

// Into room of a fixed size: the same bytes when they fit exactly, nothing
// when one byte is missing, and never a byte written beyond the room.
TEST(LayoutWalk, FixedRoomHoldsTheSameBytesOrNone) {
  for (const WalkCase& c : walk_cases()) {
    const std::size_t n = c.bytes.size();
    // One byte more than the result needs; the span leaves it out, so it must still be #
    // afterwards.
    std::string room(n + 1, '#');
    const auto made = textio::format_records(*c.layout, c.values, std::span(room.data(), n));
    // Fatal, because the lines below read the count through made.
    ASSERT_TRUE(made.has_value()) << c.name;
    EXPECT_EQ(room.substr(0, *made), c.bytes) << c.name;
    EXPECT_EQ(room[n], '#') << c.name;
    // The layout with a lone $ makes no bytes, and n - 1 would wrap round for it.
    if (n == 0) continue;
    std::string short_room(n, '#');
    // One byte short must be refused. The test asks only that the byte past the span is untouched,
    // not what the room holds after a refusal.
    EXPECT_FALSE(textio::format_records(*c.layout, c.values, std::span(short_room.data(), n - 1)))
        << c.name;
    EXPECT_EQ(short_room[n - 1], '#') << c.name;
  }
}

TEST(LayoutWalk, AppendsToWhatIsThere) {
  std::string out = "before";
  const std::vector<Value> v = {1, 2};
  textio::internal::format(kNoGroup, v, out);
  EXPECT_EQ(out, "before 1|\r\n 2|\r\n");
}

// A repeated edit with slashes after it: reached only when the repeat is used up.
constexpr textio::Layout kRow = layout(R"(2X, I2, 5F7.3, /, /)");

// Returns 7 for the I2 and then count reals, and sets fields to the text expected for the reals.
// They start at -2.25 and rise by 0.75, so both signs occur.
std::vector<Value> row_values(int count, std::string& fields) {
  std::vector<Value> v = {7};
  fields.clear();
  for (int i = 1; i <= count; ++i) {
    // Quarters are exact in three decimals, so printf writes what the edit must.
    const float x = static_cast<float>(i) * 0.75F - 3.0F;
    v.emplace_back(x);
    char text[16];
    std::snprintf(text, sizeof text, "%7.3f", static_cast<double>(x));
    fields += text;
  }
  return v;
}

// Four reals leave the fifth F7.3 waiting for a value. The walk stops there, before the slashes,
// and a single CR LF ends the record.
TEST(LayoutWalk, RepeatNotUsedUpEndsWithTheValues) {
  std::string fields;
  const std::vector<Value> v = row_values(4, fields);
  EXPECT_EQ(format(kRow, v), "   7" + fields + "\r\n");
}

// The fifth real completes the repeat, so both slashes are carried out: one ends the row, and two
// empty records follow, three CR LF in all.
TEST(LayoutWalk, RepeatUsedUpReachesBothSlashes) {
  std::string fields;
  const std::vector<Value> v = row_values(5, fields);
  EXPECT_EQ(format(kRow, v), "   7" + fields + "\r\n\r\n\r\n");
}

// A counted group: each number in " nn ", the last blank of a record not written.
constexpr textio::Layout kRuler = layout(R"(3X, 4(1X, I2, 1X), /)");

// Needs first <= last, because the last blank is taken off and an empty string has none. That
// blank is the closing 1X of the final group, which no character follows.
std::string ruler_groups(int first, int last) {
  std::string s;
  char text[16];
  for (int i = first; i <= last; ++i) {
    std::snprintf(text, sizeof text, " %2d ", i);
    s += i < 100 ? text : " ** ";  // three digits do not fit I2
  }
  s.pop_back();
  return s;
}

TEST(LayoutWalk, GroupUsesAllRepeatsThenIsReused) {
  const std::string full = blanks(3) + ruler_groups(1, 4);
  // Three values stop at the fourth I2. Its 1X has been passed but not written, and the slash is
  // not reached, so there is no empty record.
  EXPECT_EQ(format(kRuler, counting(1, 3)), records({blanks(3) + ruler_groups(1, 3)}));
  EXPECT_EQ(format(kRuler, counting(1, 4)), records({full, ""}));
  // The slash ends the full record; the reuse then writes the empty one and
  // goes on from the group, without the leading 3X.
  EXPECT_EQ(format(kRuler, counting(1, 5)), records({full, "", ruler_groups(5, 5)}));
  EXPECT_EQ(format(kRuler, counting(1, 8)), records({full, "", ruler_groups(5, 8), ""}));
  EXPECT_EQ(format(kRuler, counting(1, 9)),
            records({full, "", ruler_groups(5, 8), "", ruler_groups(9, 9)}));
  // Here 100 and 101 overflow I2 and show as stars; an overflow still uses up its value and its
  // turn in the group.
  EXPECT_EQ(format(kRuler, counting(97, 101)),
            records({blanks(3) + ruler_groups(97, 100), "", ruler_groups(101, 101)}));
}

TEST(LayoutWalk, AWriteOfManyMegabytesComesOutWhole) {
  // Large enough that the walk hands its records over several times.
  constexpr textio::Layout kWide = layout(R"(3X, 50(1X, I6, 1X), /)");
  constexpr int kNumbers = 900000;
  auto groups = [](int first, int last) {
    std::string s;
    char text[16];
    for (int i = first; i <= last; ++i) {
      std::snprintf(text, sizeof text, " %6d ", i);
      s += text;
    }
    s.pop_back();
    return s;
  };
  // The first record alone has the leading 3X; later ones come from reuse of the group.
  std::vector<std::string> expected = {blanks(3) + groups(1, 50)};
  // After each full record the slash leaves an empty one, which reuse ends before it writes the
  // next fifty numbers.
  for (int first = 51; first <= kNumbers; first += 50) {
    expected.push_back("");
    expected.push_back(groups(first, std::min(first + 49, kNumbers)));
  }
  expected.push_back("");
  const std::string bytes = format(kWide, counting(1, kNumbers));
  // Makes sure the case stays large if the numbers are changed: 18,000 full records of about 400
  // bytes come to some 7.25 million, against a floor of 4,194,304.
  EXPECT_GT(bytes.size(), std::size_t{4} << 20);
  EXPECT_EQ(bytes, records(expected));
}

TEST(LayoutWalk, RecordsHaveNoLengthLimit) {
  // The skips are far larger than the text, so nearly all of the 150,009 bytes are blanks the walk
  // has to fill in.
  constexpr textio::Layout kLong = layout(R"(100000X, "a", 3(I1), 50000X, F3.1)");
  const std::string bytes = format(kLong, {1, 2, 3, 0.5F});
  EXPECT_EQ(bytes, blanks(100000) + "a123" + blanks(50000) + "0.5\r\n");
}

// ---- Writes through a unit ----------------------------------------------------

using testsupport::kSanitized;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard output of the death-test child goes to a file of its own.
void stdout_to(const std::string& path) {
  // Run in the child, so the test program's own output stays where it was. Status 99 differs from
  // those the tests expect, and a failed redirection cannot pass as a result.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(99);
}

TEST(LayoutWriteDeathTest, ConsoleGetsPromptAndFreeFormLine) {
  const std::string path = testing::TempDir() + "layout_write_console";
  // The prompt leaves its last record open, so the free-form line follows directly, with a blank
  // put before it and its own trailing blanks kept. The child leaves by _Exit, which flushes no
  // stream, so the bytes must have gone out before that.
  EXPECT_EXIT(
      {
        stdout_to(path);
        textio::write(textio::kConsoleOut, kPrompt);
        textio::console_line("A QUESTION  ");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(path), "Type a name:\r\n A QUESTION  \r\n");
}

// The child: at most a gigabyte of address space, then a record of two.
void write_beyond_memory(const std::string& path) {
  constexpr textio::Layout kHuge = layout(R"("first", /, "partial", 2000000000X, "a")");
  stdout_to(path);
  // Both limits go to 2^30 bytes, while the second record needs a little over 2,000,000,000, so
  // its memory cannot be had. The limit holds for the child alone.
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = rlim_t{1} << 30;
  ::setrlimit(RLIMIT_AS, &limit);
  // Must not return: the _Exit(0) after it would give status 0 where the test expects 66.
  textio::write(textio::kConsoleOut, kHuge);
  std::_Exit(0);
}

TEST(LayoutWriteDeathTest, RecordThatCannotGrowEndsTheRunWith66) {
  if (kSanitized) GTEST_SKIP() << "an address-space limit and the sanitizer do not mix";
  const std::string path = testing::TempDir() + "layout_write_66";
  EXPECT_EXIT(write_beyond_memory(path), testing::ExitedWithCode(66),
              "severe \\(66\\): output statement overflows record, unit -1, file CONOUT\\$");
  // The record finished before the failure is kept; the one being built is not.
  EXPECT_EQ(read_file(path), "first\r\n");
}

}  // namespace
