// The layout parser runs at compile time, so most of its checks are too.
#include "textio/notation.h"

#include <array>

namespace {

using textio::Edit;
using textio::layout;
using Kind = textio::Edit::Kind;

constexpr textio::Layout kWell = layout(R"(13X, F6.2, 10X, F6.2, 5X, F12.2, 5X, /)");
static_assert(kWell.count == 8);
static_assert(kWell.edits[0].kind == Kind::skip && kWell.edits[0].width == 13);
static_assert(kWell.edits[1].kind == Kind::fixed && kWell.edits[1].width == 6 &&
              kWell.edits[1].decimals == 2 && kWell.edits[1].repeat == 1);
static_assert(kWell.edits[5].kind == Kind::fixed && kWell.edits[5].width == 12);
static_assert(kWell.edits[7].kind == Kind::slash);
static_assert(kWell.reuse_from == 0);

constexpr textio::Layout kRow = layout(R"(1X, I3, 1X, 300F6.2, /, /)");
static_assert(kRow.count == 6);
static_assert(kRow.edits[1].kind == Kind::integer && kRow.edits[1].width == 3);
static_assert(kRow.edits[3].repeat == 300 && kRow.edits[3].width == 6 &&
              kRow.edits[3].decimals == 2);

constexpr textio::Layout kRuler = layout(R"(5X, 300(2X, I3, 1X), /)");
static_assert(kRuler.count == 7);
static_assert(kRuler.edits[1].kind == Kind::open && kRuler.edits[1].repeat == 300);
static_assert(kRuler.edits[1].partner == 5 && kRuler.edits[5].partner == 1);
static_assert(kRuler.edits[5].kind == Kind::close && kRuler.edits[6].kind == Kind::slash);
static_assert(kRuler.reuse_from == 1);

// Reuse starts at the last group directly inside the layout, not at a nested
// one and not at an earlier one.
constexpr textio::Layout kNested = layout(R"(I1, 2(I1, 3(I1)), "-", 4(I2), I3)");
static_assert(kNested.edits[1].kind == Kind::open && kNested.edits[1].partner == 6);
static_assert(kNested.edits[3].kind == Kind::open && kNested.edits[3].repeat == 3 &&
              kNested.edits[3].partner == 5);
static_assert(kNested.edits[8].kind == Kind::open && kNested.edits[8].repeat == 4);
static_assert(kNested.reuse_from == 8);
constexpr textio::Layout kNestedOnly = layout(R"(I1, 2(I1, 3(I1)), I3)");
static_assert(kNestedOnly.reuse_from == 1);

// Texts keep their blanks, commas and parentheses; blanks between items do not count.
constexpr textio::Layout kTexts = layout(R"L(  "TRANSMISSIVITY = " ,"a, (b)",2X,"" , $ )L");
static_assert(kTexts.count == 5);
static_assert(kTexts.edits[0].text == "TRANSMISSIVITY = ");
static_assert(kTexts.edits[1].text == "a, (b)");
static_assert(kTexts.edits[2].kind == Kind::skip && kTexts.edits[2].width == 2);
static_assert(kTexts.edits[3].kind == Kind::text && kTexts.edits[3].text.empty());
static_assert(kTexts.edits[4].kind == Kind::dollar);

constexpr textio::Layout kWidened = layout(R"(1X, 300W6.2)");
static_assert(kWidened.edits[1].kind == Kind::widened && kWidened.edits[1].repeat == 300 &&
              kWidened.edits[1].width == 6 && kWidened.edits[1].decimals == 2);

constexpr textio::Layout kPrompt = layout(R"("Enter output file name:", /, $)");
static_assert(kPrompt.count == 3 && kPrompt.edits[2].kind == Kind::dollar);

constexpr textio::Layout kSlashes = layout("/, /, /");
static_assert(kSlashes.count == 3 && kSlashes.edits[2].kind == Kind::slash);

// The longest layout of the report must fit the edit table.
constexpr textio::Layout kSummary = layout(
    R"L(/, /, /, 20X, "SUMMARY OF INPUT DATA", /, /, 12X, "MODEL GRID:", I6, 1X, "X", I5, /, /, )L"
    R"L(12X, "TRANSIENT No-LEAKY ARTESIAN AQUIFER MODEL", /, /, 16X, "TRANSMISSIVITY = ", )L"
    R"L(F12.0, /, /, 11X, "STORAGE COEFFICIENT = ", F12.8, /, /, 19X, "TIME (DAYS) = ", )L"
    R"L(F12.4, /, /, 18X, "NODE SPACING = ", I12, /, /, /, 22X, "WELL DESCRIPTIONS", /, /, )L"
    R"L(11X, "X-LOCATION", 5X, "Y-LOCATION", 7X, "Q(GPD)", /, /)L");
static_assert(kSummary.count == 52);
static_assert(kSummary.edits[26].kind == Kind::fixed && kSummary.edits[26].decimals == 8);

constexpr textio::Layout kEmpty = layout("");
static_assert(kEmpty.count == 0 && kEmpty.reuse_from == 0);

// Counts the data edits a layout offers in one pass, repeats included.
constexpr int data_edits(const textio::Layout& l) {
  int total = 0;
  int factor = 1;
  std::array<int, 8> factors{};
  int depth = 0;
  for (int i = 0; i < l.count; ++i) {
    const Edit& e = l.edits[static_cast<std::size_t>(i)];
    if (e.kind == Kind::open) {
      factors[static_cast<std::size_t>(depth++)] = factor;
      factor *= e.repeat;
    } else if (e.kind == Kind::close) {
      factor = factors[static_cast<std::size_t>(--depth)];
    } else if (e.kind == Kind::integer || e.kind == Kind::fixed || e.kind == Kind::widened) {
      factor *= e.repeat;
      total += factor;
      factor /= e.repeat;
    }
  }
  return total;
}
static_assert(data_edits(kSummary) == 6);
static_assert(data_edits(kRuler) == 300);
static_assert(data_edits(kNested) == 1 + 2 * (1 + 3) + 4 + 1);

}  // namespace
