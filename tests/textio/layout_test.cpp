// Walking a layout: which records a write makes and what each holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "textio/internal.h"
#include "textio/textio.h"

namespace {

using textio::layout;
using textio::Value;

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

std::vector<Value> counting(int first, int last) {
  std::vector<Value> v;
  for (int i = first; i <= last; ++i) v.emplace_back(i);
  return v;
}

constexpr textio::Layout kSlashes = layout("/, /, /");
constexpr textio::Layout kPageMark = layout(R"("Q", /, /, /, /, /)");
constexpr textio::Layout kWell = layout(R"(13X, F6.2, 10X, F6.2, 5X, F12.2, 5X, /)");
constexpr textio::Layout kRuler = layout(R"(5X, 300(2X, I3, 1X), /)");
constexpr textio::Layout kPrompt = layout(R"("Enter output file name:", /, $)");
constexpr textio::Layout kGridHeader =
    layout(R"("ncol", I6, 1X, /, "nrow", I6, 1X, /, "xllcorner", I12, /, "yllcorner", I12, /, )"
           R"("cellsize", I10, /, "nodata_value", 1X, "-9999")");
constexpr textio::Layout kGroupEnd = layout(R"("A", 2(I2, "x"), "B")");
constexpr textio::Layout kNested = layout(R"(I1, 2("[", 2(I1), "]"), I1)");
constexpr textio::Layout kTwoGroups = layout(R"(2(I1), "-", 2(I1))");
constexpr textio::Layout kNoGroup = layout(R"(I2, "|")");
constexpr textio::Layout kTextOnly = layout(R"("abc", $)");
constexpr textio::Layout kDollar = layout("$");
constexpr textio::Layout kDollarSlash = layout("$, /");
constexpr textio::Layout kSkipThenText = layout(R"(3X, "a", 2X)");
constexpr textio::Layout kTrailingBlanks = layout(R"("ab  ", 4X)");
constexpr textio::Layout kSlashesFirst = layout(R"(/, /, "t", /)");
constexpr textio::Layout kMixed = layout(R"(I3, F5.1, 2X, I1)");

struct WalkCase {
  const char* name;
  const textio::Layout* layout;
  std::vector<Value> values;
  std::string bytes;
};

const std::vector<WalkCase>& walk_cases() {
  static const std::vector<WalkCase> cases = {
      {"three slashes", &kSlashes, {}, records({"", "", "", ""})},
      {"page mark", &kPageMark, {}, records({"Q", "", "", "", "", ""})},
      {"slashes before a text", &kSlashesFirst, {}, records({"", "", "t", ""})},
      {"well line",
       &kWell,
       {2.0F, 1.0F, 100000.0F},
       records({blanks(13) + "  2.00" + blanks(10) + "  1.00" + blanks(5) + "   100000.00", ""})},
      {"ruler of three", &kRuler, counting(1, 3), records({blanks(5) + "    1     2     3"})},
      {"prompt", &kPrompt, {}, "Enter output file name:\r\n"},
      {"grid header",
       &kGridHeader,
       {3, 2, 1000, 2000, 100},
       records({"ncol     3", "nrow     2", "xllcorner        1000", "yllcorner        2000",
                "cellsize       100", "nodata_value -9999"})},
      {"grid header, wide values",
       &kGridHeader,
       {300, 300, 0, -1000, 1234567890},
       records({"ncol   300", "nrow   300", "xllcorner           0", "yllcorner       -1000",
                "cellsize1234567890", "nodata_value -9999"})},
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
  };
  return cases;
}

TEST(LayoutWalk, Table) {
  for (const WalkCase& c : walk_cases()) {
    EXPECT_EQ(format(*c.layout, c.values), c.bytes) << c.name;
  }
}

TEST(LayoutWalk, AppendsToWhatIsThere) {
  std::string out = "before";
  const std::vector<Value> v = {1, 2};
  textio::internal::format(kNoGroup, v, out);
  EXPECT_EQ(out, "before 1|\r\n 2|\r\n");
}

// A row line of the map: five columns of row number, then six per value.
constexpr textio::Layout kRow = layout(R"(1X, I3, 1X, 300F6.2, /, /)");

std::vector<Value> row_values(int count, std::string& fields) {
  std::vector<Value> v = {7};
  fields.clear();
  for (int i = 1; i <= count; ++i) {
    // Whole and half hundredths are exact, so printf rounds them as the edit must.
    const float x = static_cast<float>(i) * 0.75F - 60.0F;
    v.emplace_back(x);
    char text[16];
    std::snprintf(text, sizeof text, "%6.2f", static_cast<double>(x));
    fields += text;
  }
  return v;
}

TEST(LayoutWalk, MapRowShortOfTheRepeatEndsWithTheValues) {
  std::string fields;
  const std::vector<Value> v = row_values(299, fields);
  const std::string bytes = format(kRow, v);
  EXPECT_EQ(bytes, "   7 " + fields + "\r\n");
  EXPECT_EQ(bytes.size(), 1799U + 2U);
}

TEST(LayoutWalk, FullMapRowReachesBothSlashes) {
  std::string fields;
  const std::vector<Value> v = row_values(300, fields);
  const std::string bytes = format(kRow, v);
  EXPECT_EQ(bytes, "   7 " + fields + "\r\n\r\n\r\n");
  EXPECT_EQ(bytes.size(), 1805U + 6U);
}

std::string ruler_groups(int first, int last) {
  std::string s;
  char text[16];
  for (int i = first; i <= last; ++i) {
    std::snprintf(text, sizeof text, "  %3d ", i);
    s += i < 1000 ? text : "  *** ";  // four digits do not fit I3
  }
  s.pop_back();  // the 1X after the last value writes nothing
  return s;
}

TEST(LayoutWalk, RulerUsesAllRepeatsThenReusesTheGroup) {
  EXPECT_EQ(format(kRuler, counting(1, 300)), records({blanks(5) + ruler_groups(1, 300), ""}));
  // The slash ends the full record; the reuse then writes the empty one and
  // goes on from the group, without the leading 5X.
  EXPECT_EQ(format(kRuler, counting(1, 301)),
            records({blanks(5) + ruler_groups(1, 300), "", ruler_groups(301, 301)}));
  EXPECT_EQ(format(kRuler, counting(1, 305)),
            records({blanks(5) + ruler_groups(1, 300), "", ruler_groups(301, 305)}));
  EXPECT_EQ(format(kRuler, counting(1, 601)),
            records({blanks(5) + ruler_groups(1, 300), "", ruler_groups(301, 600), "",
                     ruler_groups(601, 601)}));
  EXPECT_EQ(format(kRuler, counting(1, 300)).size(), 1804U + 4U);
}

TEST(LayoutWalk, AWriteOfManyMegabytesComesOutWhole) {
  // Large enough that the walk hands its records over several times.
  constexpr int kNumbers = 900000;
  std::vector<std::string> expected = {blanks(5) + ruler_groups(1, 300)};
  for (int first = 301; first <= kNumbers; first += 300) {
    expected.push_back("");
    expected.push_back(ruler_groups(first, std::min(first + 299, kNumbers)));
  }
  expected.push_back("");
  const std::string bytes = format(kRuler, counting(1, kNumbers));
  EXPECT_GT(bytes.size(), std::size_t{4} << 20);
  EXPECT_EQ(bytes, records(expected));
}

TEST(LayoutWalk, RecordsHaveNoLengthLimit) {
  constexpr textio::Layout kLong = layout(R"(100000X, "a", 3(I1), 50000X, F3.1)");
  const std::string bytes = format(kLong, {1, 2, 3, 0.5F});
  EXPECT_EQ(bytes, blanks(100000) + "a123" + blanks(50000) + "0.5\r\n");
}

// The first report page of the worked example, records 1 to 31, as the four
// writes that make it.
constexpr textio::Layout kSummary = layout(
    R"L(/, /, /, 20X, "SUMMARY OF INPUT DATA", /, /, 12X, "MODEL GRID:", I6, 1X, "X", I5, /, /, )L"
    R"L(12X, "TRANSIENT No-LEAKY ARTESIAN AQUIFER MODEL", /, /, 16X, "TRANSMISSIVITY = ", )L"
    R"L(F12.0, /, /, 11X, "STORAGE COEFFICIENT = ", F12.8, /, /, 19X, "TIME (DAYS) = ", )L"
    R"L(F12.4, /, /, 18X, "NODE SPACING = ", I12, /, /, /, 22X, "WELL DESCRIPTIONS", /, /, )L"
    R"L(11X, "X-LOCATION", 5X, "Y-LOCATION", 7X, "Q(GPD)", /, /)L");
constexpr textio::Layout kActualNote =
    layout(R"(/, /, 7X, "--DISPLAY DRAWDOWNS ARE ACTUAL DRAWDOWN VALUES--")");
constexpr textio::Layout kRoundingNote =
    layout(R"(/, /, 15X, "--ROUNDED UP ON 5 AND DOWN ON 4--")");

constexpr const char* kFirstPage = R"(


                    SUMMARY OF INPUT DATA

            MODEL GRID:     3 X    2

            TRANSIENT No-LEAKY ARTESIAN AQUIFER MODEL

                TRANSMISSIVITY =       10000.

           STORAGE COEFFICIENT =   0.00010000

                   TIME (DAYS) =       1.5000

                  NODE SPACING =          100


                      WELL DESCRIPTIONS

           X-LOCATION     Y-LOCATION       Q(GPD)


               2.00            1.00        100000.00



       --DISPLAY DRAWDOWNS ARE ACTUAL DRAWDOWN VALUES--


               --ROUNDED UP ON 5 AND DOWN ON 4--
)";

TEST(LayoutWalk, WorkedExampleFirstPage) {
  std::string expected;
  for (const char* p = kFirstPage; *p != '\0'; ++p)
    expected += *p == '\n' ? "\r\n" : std::string(1, *p);
  std::string out;
  const std::vector<Value> summary = {3, 2, 10000.0F, 0.0001F, 1.5F, 100};
  const std::vector<Value> well = {2.0F, 1.0F, 100000.0F};
  textio::internal::format(kSummary, summary, out);
  textio::internal::format(kWell, well, out);
  textio::internal::format(kActualNote, {}, out);
  textio::internal::format(kRoundingNote, {}, out);
  EXPECT_EQ(out, expected);
}

// The map rows and grid rows of the worked example.
constexpr textio::Layout kRow1 = layout(R"(1X, I3, 1X, 300F6.1, /, /)");
constexpr textio::Layout kGridRow = layout(R"(1X, 300F6.2)");
constexpr textio::Layout kGridRowWidened = layout(R"(1X, 300W6.2)");

TEST(LayoutWalk, WorkedExampleRows) {
  const std::vector<Value> top = {2, 6.143078F, 6.694568F, 6.143078F};
  const std::vector<Value> bottom = {1, 6.694568F, 14.023825F, 6.694568F};
  EXPECT_EQ(format(kRow, top) + format(kRow, bottom),
            records({"   2   6.14  6.69  6.14", "   1   6.69 14.02  6.69"}));
  EXPECT_EQ(format(kRow1, top) + format(kRow1, bottom),
            records({"   2    6.1   6.7   6.1", "   1    6.7  14.0   6.7"}));
  const std::vector<Value> grid = {6.694568F, 14.023825F, 6.694568F};
  EXPECT_EQ(format(kGridRow, grid), records({"   6.69 14.02  6.69"}));
}

TEST(LayoutWalk, WidenedFieldsMoveTheColumn) {
  EXPECT_EQ(format(kGridRowWidened, {1.0F, 100.0F, -10.0F, 2.0F}),
            records({"   1.00 100.00 -10.00  2.00"}));
  EXPECT_EQ(format(kGridRowWidened, {1234.5F, 1.0F}), records({"  1234.50  1.00"}));
  EXPECT_EQ(format(kGridRow, {1.0F, 100.0F, -10.0F, 2.0F}), records({"   1.00100.00-10.00  2.00"}));
}

// ---- Writes through a unit ----------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard output of the death-test child goes to a file of its own.
void stdout_to(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) std::_Exit(99);
}

TEST(LayoutWriteDeathTest, ConsoleGetsPromptAndFreeFormLine) {
  const std::string path = testing::TempDir() + "layout_write_console";
  EXPECT_EXIT(
      {
        stdout_to(path);
        textio::write(textio::kConsoleOut, kPrompt);
        textio::console_line("A QUESTION  ");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(path), "Enter output file name:\r\n A QUESTION  \r\n");
}

// The child: at most a gigabyte of address space, then a record of two.
void write_beyond_memory(const std::string& path) {
  constexpr textio::Layout kHuge = layout(R"("first", /, "partial", 2000000000X, "a")");
  stdout_to(path);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = rlim_t{1} << 30;
  ::setrlimit(RLIMIT_AS, &limit);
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
