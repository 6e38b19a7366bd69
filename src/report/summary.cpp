// The first page of the report: summary, well list, notes, fill and page mark.
#include <cmath>

#include "report/pages.h"
#include "report/report.h"
#include "textio/textio.h"

namespace report {
namespace {

using textio::kReportUnit;
using textio::layout;

// The values fill the number fields in order: NX, NY, T, S, TDAYS, DX. Moving a field here means
// moving its value in write_summary() too.
constexpr textio::Layout kSummary = layout(
    R"~(/, /, /, 20X, "SUMMARY OF INPUT DATA", /, /, 12X, "MODEL GRID:", I6, 1X, "X", I5, /, /, )~"
    R"~(12X, "TRANSIENT No-LEAKY ARTESIAN AQUIFER MODEL", /, /, 16X, "TRANSMISSIVITY = ", F12.0, )~"
    R"~(/, /, 11X, "STORAGE COEFFICIENT = ", F12.8, /, /, 19X, "TIME (DAYS) = ", F12.4, /, /, )~"
    R"~(18X, "NODE SPACING = ", I12, /, /, /, 22X, "WELL DESCRIPTIONS", /, /, 11X, "X-LOCATION", )~"
    R"~(5X, "Y-LOCATION", 7X, "Q(GPD)", /, /)~");
constexpr textio::Layout kWellLine = layout(R"~(13X, F6.2, 10X, F6.2, 5X, F12.2, 5X, /)~");
constexpr textio::Layout kNoteActual =
    layout(R"~(/, /, 7X, "--DISPLAY DRAWDOWNS ARE ACTUAL DRAWDOWN VALUES--")~");
constexpr textio::Layout kNoteTenth =
    layout(R"~(/, /, 6X, "--DISPLAY DRAWDOWNS ARE ONE TENTH ACTUAL VALUES--")~");
constexpr textio::Layout kNoteRounding =
    layout(R"~(/, /, 15X, "--ROUNDED UP ON 5 AND DOWN ON 4--")~");
// A lone slash ends one record and begins another, so each use writes two empty records.
constexpr textio::Layout kFill = layout("/");
constexpr textio::Layout kPageMark = layout(R"~("Q", /, /, /, /, /)~");

}  // namespace

void write_summary(const model::Run& run) {
  textio::write(kReportUnit, kSummary, {run.NX, run.NY, run.T, run.S, run.TDAYS, run.DX});
}

void write_well_line(const model::Run& run, std::int32_t K) {
  const std::size_t k = model::WellTable::index(K);
  textio::write(kReportUnit, kWellLine, {run.WELLS.WX[k], run.WELLS.WY[k], run.WELLS.WQ[k]});
}

// Six records in all, which write_first_page_end() counts as its 6.0; a longer note needs that
// number changed as well.
void write_notes(std::int32_t IDISP) {
  textio::write(kReportUnit, IDISP <= 1 ? kNoteActual : kNoteTenth);
  textio::write(kReportUnit, kNoteRounding);
}

void write_first_page_end(const model::Run& run, float NLINE) {
  write_notes(run.IDISP);
  NLINE = static_cast<float>(static_cast<double>(NLINE) + 6.0);
  // The room left on a page of 66 records, halved because kFill writes two. NLINE = 30 becomes 36,
  // PAD is 15 and 30 records follow. NLINE = 31 gives 14.5, cut to 14, which leaves the page one
  // record short of 66.
  const float PAD = static_cast<float>((66.0 - static_cast<double>(NLINE)) / 2.0);
  // Truncation toward zero, not rounding: the page length is counted in pairs.
  const auto fill = static_cast<std::int32_t>(std::trunc(PAD));
  // Once NLINE passes 60 the fill is zero or negative and nothing is written; the page mark still
  // follows.
  for (std::int32_t n = 0; n < fill; ++n) textio::write(kReportUnit, kFill);
  textio::write(kReportUnit, kPageMark);
}

}  // namespace report
