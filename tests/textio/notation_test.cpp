// The layout parser runs at compile time, so most of its checks are too.
#include "textio/notation.h"

#include <array>

namespace {

using textio::Edit;
using textio::layout;
using Kind = textio::Edit::Kind;

// Made-up layouts: the product's own are held against the stored golden runs.
constexpr textio::Layout kPair = layout(R"(11X, F7.3, 4X, F15.1, 2X, /)");
// An item without a count still gets a repeat of 1, as the F7.3 check shows, so code that
// multiplies by repeat needs no special case.
static_assert(kPair.count == 6);
static_assert(kPair.edits[0].kind == Kind::skip && kPair.edits[0].width == 11);
static_assert(kPair.edits[1].kind == Kind::fixed && kPair.edits[1].width == 7 &&
              kPair.edits[1].decimals == 3 && kPair.edits[1].repeat == 1);
static_assert(kPair.edits[3].kind == Kind::fixed && kPair.edits[3].width == 15 &&
              kPair.edits[3].decimals == 1);
static_assert(kPair.edits[5].kind == Kind::slash);
// With no group in the layout, reuse goes back to the first edit.
static_assert(kPair.reuse_from == 0);

constexpr textio::Layout kRow = layout(R"(2X, I4, 3X, 1234F9.0, /, /)");
static_assert(kRow.count == 6);
static_assert(kRow.edits[1].kind == Kind::integer && kRow.edits[1].width == 4);
// A count on a single item stays in that item's repeat and adds no table entries: 1234F9.0 takes
// one of the six edits.
static_assert(kRow.edits[3].repeat == 1234 && kRow.edits[3].width == 9 &&
              kRow.edits[3].decimals == 0);

constexpr textio::Layout kRuler = layout(R"(7X, 25(3X, I5, 2X), /)");
// The group's two parentheses take an entry of their own: 7X, open, 3X, I5, 2X, close and the
// slash make seven. The 25 sits on the open edit.
static_assert(kRuler.count == 7);
static_assert(kRuler.edits[1].kind == Kind::open && kRuler.edits[1].repeat == 25);
// Open and close hold each other's index, so a walk over the table can jump either way without
// searching for the match.
static_assert(kRuler.edits[1].partner == 5 && kRuler.edits[5].partner == 1);
static_assert(kRuler.edits[3].kind == Kind::integer && kRuler.edits[3].width == 5);
static_assert(kRuler.edits[4].kind == Kind::skip && kRuler.edits[4].width == 2);
static_assert(kRuler.edits[5].kind == Kind::close && kRuler.edits[6].kind == Kind::slash);
static_assert(kRuler.reuse_from == 1);

// Reuse starts at the last group directly inside the layout, not at a nested
// one and not at an earlier one.
constexpr textio::Layout kNested = layout(R"(I1, 2(I1, 3(I1)), "-", 4(I2), I3)");
// The indexes run I1 at 0, open 1, I1 at 2, open 3, I1 at 4, close 5, close 6, the dash at 7 and
// open 8. The outer open must therefore skip the inner close at 5 and pair with 6.
static_assert(kNested.edits[1].kind == Kind::open && kNested.edits[1].partner == 6);
static_assert(kNested.edits[3].kind == Kind::open && kNested.edits[3].repeat == 3 &&
              kNested.edits[3].partner == 5);
static_assert(kNested.edits[8].kind == Kind::open && kNested.edits[8].repeat == 4);
static_assert(kNested.reuse_from == 8);
constexpr textio::Layout kNestedOnly = layout(R"(I1, 2(I1, 3(I1)), I3)");
// The inner group opens later, at index 3, yet reuse starts at 1 because nested groups do not
// count.
static_assert(kNestedOnly.reuse_from == 1);

// Texts keep their blanks, commas and parentheses; blanks between items do not count.
constexpr textio::Layout kTexts = layout(R"L(  "RATE = " ,"a, (b)",2X,"" , $ )L");
static_assert(kTexts.count == 5);
static_assert(kTexts.edits[0].text == "RATE = ");
static_assert(kTexts.edits[1].text == "a, (b)");
static_assert(kTexts.edits[2].kind == Kind::skip && kTexts.edits[2].width == 2);
// An empty pair of quotes is still an edit of kind text; dropping it would shift the dollar edit
// from index 4 to 3.
static_assert(kTexts.edits[3].kind == Kind::text && kTexts.edits[3].text.empty());
static_assert(kTexts.edits[4].kind == Kind::dollar);

constexpr textio::Layout kWidened = layout(R"(3X, 17W8.3)");
static_assert(kWidened.edits[1].kind == Kind::widened && kWidened.edits[1].repeat == 17 &&
              kWidened.edits[1].width == 8 && kWidened.edits[1].decimals == 3);

constexpr textio::Layout kPrompt = layout(R"("Name?", /, $)");
static_assert(kPrompt.count == 3 && kPrompt.edits[2].kind == Kind::dollar);

constexpr textio::Layout kSlashes = layout("/, /, /, /");
static_assert(kSlashes.count == 4 && kSlashes.edits[3].kind == Kind::slash);

// A layout of exactly as many edits as the table holds.
constexpr textio::Layout kFull = layout(
    R"L(/, "a", I1, 2X, F3.1, /, "b", I2, 3X, F4.1, /, "c", I3, 4X, F5.1, /, "d", I4, 5X, F6.1, )L"
    R"L(/, "e", I5, 6X, F7.1, /, "f", I6, 7X, F8.1, /, "g", I7, 8X, F9.1, /, "h", I8, 9X, )L"
    R"L(F10.1, /, "i", I9, 1X, F3.2, /, "j", I1, 2X, F4.2, /, "k", I2, 3X, F5.2, /, )L"
    R"L(2(I1, "x"), "end", /, /, "z")L");
// Eleven runs of slash, text, I, X and F fill indexes 0 to 54, a slash takes 55, the group 56 to
// 59 and the tail 60 to 63.
static_assert(kFull.count == textio::kMaxEdits);
static_assert(kFull.edits[4].kind == Kind::fixed && kFull.edits[4].decimals == 1);
static_assert(kFull.edits[56].kind == Kind::open && kFull.edits[59].kind == Kind::close);
static_assert(kFull.edits[63].text == "z" && kFull.reuse_from == 56);

constexpr textio::Layout kEmpty = layout("");
static_assert(kEmpty.count == 0 && kEmpty.reuse_from == 0);

// Counts the data edits a layout offers in one pass, repeats included.
constexpr int data_edits(const textio::Layout& l) {
  // The factor is the product of the repeats of the groups open at this point, so an edit inside
  // them adds that product times its own repeat.
  int total = 0;
  int factor = 1;
  // One saved factor per open group, so a layout passed here may nest at most eight deep.
  std::array<int, 8> factors{};
  int depth = 0;
  for (int i = 0; i < l.count; ++i) {
    const Edit& e = l.edits[static_cast<std::size_t>(i)];
    if (e.kind == Kind::open) {
      factors[static_cast<std::size_t>(depth++)] = factor;
      factor *= e.repeat;
    } else if (e.kind == Kind::close) {
      // Restoring the saved factor undoes the group's repeat without needing to look up the
      // matching open edit.
      factor = factors[static_cast<std::size_t>(--depth)];
    } else if (e.kind == Kind::integer || e.kind == Kind::fixed || e.kind == Kind::widened) {
      // The item's repeat applies to this edit alone, so it is divided out again after the sum;
      // the division is exact but needs a repeat other than 0.
      factor *= e.repeat;
      total += factor;
      factor /= e.repeat;
    }
  }
  return total;
}
static_assert(data_edits(kFull) == 2 * 11 + 2);
static_assert(data_edits(kRuler) == 25);
static_assert(data_edits(kRow) == 1 + 1234);
// The running total goes 1, then 3 with factor 2, 9 with factor 6, 13 with factor 4 and 14 back at
// factor 1.
static_assert(data_edits(kNested) == 1 + 2 * (1 + 3) + 4 + 1);

}  // namespace
