// The first page of the report: summary, well lists, notes, fill and page mark.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "report/pages.h"
#include "report/report.h"
#include "textio/textio.h"

namespace report {
namespace {

using textio::layout;

// The summary in two parts, so that the well function's line can stand
// between them.
constexpr textio::Layout kSummaryHead = layout(
    R"~(/, /, /, 20X, "SUMMARY OF INPUT DATA", /, /, 12X, "MODEL GRID:", I6, 1X, "X", I5, /, /, )~"
    R"~(12X, "TRANSIENT No-LEAKY ARTESIAN AQUIFER MODEL", /, /, 16X, "TRANSMISSIVITY = ", F12.0, )~"
    R"~(/, /, 11X, "STORAGE COEFFICIENT = ", F12.8, /, /, 19X, "TIME (DAYS) = ", F12.4, /)~");
// In SI units the same records name the units of T, DX and the rates.
constexpr textio::Layout kSummaryHeadSi = layout(
    R"~(/, /, /, 20X, "SUMMARY OF INPUT DATA", /, /, 12X, "MODEL GRID:", I6, 1X, "X", I5, /, /, )~"
    R"~(12X, "TRANSIENT No-LEAKY ARTESIAN AQUIFER MODEL", /, /, 16X, "TRANSMISSIVITY = ", F12.0, )~"
    R"~(1X, "M2/DAY", /, /, 11X, "STORAGE COEFFICIENT = ", F12.8, /, /, 19X, "TIME (DAYS) = ", )~"
    R"~(F12.4, /)~");
constexpr textio::Layout kWellFunction =
    layout(R"~(17X, "WELL FUNCTION = EXPONENTIAL INTEGRAL E1(U)", /)~");
constexpr textio::Layout kSummaryTail = layout(
    R"~(18X, "NODE SPACING = ", I12, /, /, /, 22X, "WELL DESCRIPTIONS", /, /, 11X, "X-LOCATION", )~"
    R"~(5X, "Y-LOCATION", 7X, "Q(GPD)", /, /)~");
constexpr textio::Layout kSummaryTailSi = layout(
    R"~(18X, "NODE SPACING = ", I12, 1X, "METRES", /, /, /, 22X, "WELL DESCRIPTIONS", /, /, 11X, )~"
    R"~("X-LOCATION", 5X, "Y-LOCATION", 7X, "Q(M3/DAY)", /, /)~");
constexpr textio::Layout kWellLine = layout(R"~(13X, F6.2, 10X, F6.2, 5X, F12.2, 5X, /)~");
constexpr textio::Layout kNoteActual =
    layout(R"~(/, /, 7X, "--DISPLAY DRAWDOWNS ARE ACTUAL DRAWDOWN VALUES--")~");
constexpr textio::Layout kNoteTenth =
    layout(R"~(/, /, 6X, "--DISPLAY DRAWDOWNS ARE ONE TENTH ACTUAL VALUES--")~");
constexpr textio::Layout kNoteRounding =
    layout(R"~(/, /, 15X, "--ROUNDED UP ON 5 AND DOWN ON 4--")~");
constexpr textio::Layout kFill = layout("/");
constexpr textio::Layout kPageMark = layout(R"~("Q", /, /, /, /, /)~");

// The scheduled wells: six records of heading, then two records a step. The
// fields are wide enough for any node of the grid, and a value too wide for
// its field widens it rather than turning to asterisks.
constexpr textio::Layout kScheduledHeading =
    layout(R"~(/, 22X, "SCHEDULED WELLS", /, /, 11X, "X-LOCATION", 5X, "Y-LOCATION", 4X, )~"
           R"~("START (DAYS)", 11X, "Q(GPD)", 5X, "NAME", /, /)~");
constexpr textio::Layout kScheduledContinued = layout(
    R"~(/, 22X, "SCHEDULED WELLS (CONTINUED)", /, /, 11X, "X-LOCATION", 5X, "Y-LOCATION", 4X, )~"
    R"~("START (DAYS)", 11X, "Q(GPD)", 5X, "NAME", /, /)~");
constexpr textio::Layout kScheduledHeadingSi =
    layout(R"~(/, 22X, "SCHEDULED WELLS", /, /, 11X, "X-LOCATION", 5X, "Y-LOCATION", 4X, )~"
           R"~("START (DAYS)", 8X, "Q(M3/DAY)", 5X, "NAME", /, /)~");
constexpr textio::Layout kScheduledContinuedSi = layout(
    R"~(/, 22X, "SCHEDULED WELLS (CONTINUED)", /, /, 11X, "X-LOCATION", 5X, "Y-LOCATION", 4X, )~"
    R"~("START (DAYS)", 8X, "Q(M3/DAY)", 5X, "NAME", /, /)~");
// The name is no value that a layout could edit: its empty text is replaced
// by the name's bytes, whatever their length, after the aligned columns.
constexpr textio::Layout kScheduledFirstStep =
    layout(R"~(12X, W7.2, 9X, W7.2, 5X, W12.4, 5X, W12.2, 5X, "", /)~");
constexpr textio::Layout kScheduledStep = layout(R"~(40X, W12.4, 5X, W12.2, /)~");

// The boundaries: six records of heading, two a boundary, two for the image
// wells. Each boundary's line is text made whole, as its points were written.
constexpr textio::Layout kBoundaryHeading =
    layout(R"~(/, 22X, "BOUNDARIES", /, /, 14X, "KIND", 11X, "THROUGH (E, N)", 12X, )~"
           R"~("AND (E, N)", /, /)~");
constexpr textio::Layout kBoundaryLine = layout(R"~(11X, "", /)~");
constexpr textio::Layout kImageWells = layout(R"~(11X, "IMAGE WELLS =", I10, /)~");
constexpr textio::Layout kStripImages =
    layout(R"~(11X, "IMAGE WELLS =", I10, 5X, "STRIP DEPTH =", I6, /)~");
constexpr double kBoundaryLines = 2.0, kImageLines = 2.0;

consteval int last_text(const textio::Layout& l) {
  int at = -1;
  for (int i = 0; i < l.count; ++i) {
    if (l.edits[static_cast<std::size_t>(i)].kind == textio::Edit::Kind::text) at = i;
  }
  return at;
}
constexpr auto kNameEdit = static_cast<std::size_t>(last_text(kScheduledFirstStep));
constexpr auto kBoundaryText = static_cast<std::size_t>(last_text(kBoundaryLine));

// A page holds 66 lines as NLINE counts them before its fill; the notes take
// 6 of them, the heading 6, each step 2. A new page has the page mark's
// five empty records, counted as 4 (as the summary's 23 records count 22).
constexpr double kPageLines = 66.0, kNoteLines = 6.0, kHeadingLines = 6.0, kStepLines = 2.0;
constexpr double kNewPageLines = 4.0;

// The fill of empty record pairs to the page's end, then the page mark.
void write_page_end(float NLINE) {
  const float PAD = static_cast<float>((kPageLines - static_cast<double>(NLINE)) / 2.0);
  // Truncation toward zero, not rounding: the page length is counted in pairs.
  const auto fill = static_cast<std::int32_t>(std::trunc(PAD));
  for (std::int32_t n = 0; n < fill; ++n) textio::write(kReportUnit, kFill);
  textio::write(kReportUnit, kPageMark);
}

}  // namespace

float summary_lines(const model::Run& run) {
  return run.well_function == model::WellFunction::exact ? 24.0F : 22.0F;
}

void write_summary(const model::Run& run) {
  const bool si = run.units == model::Units::si;
  textio::write(kReportUnit, si ? kSummaryHeadSi : kSummaryHead,
                {run.NX, run.NY, run.T, run.S, run.TDAYS});
  if (run.well_function == model::WellFunction::exact) textio::write(kReportUnit, kWellFunction);
  textio::write(kReportUnit, si ? kSummaryTailSi : kSummaryTail, {run.DX});
}

void write_well_line(const model::Run& run, std::int32_t K) {
  const std::size_t k = model::WellTable::index(K);
  textio::write(kReportUnit, kWellLine, {run.WELLS.WX[k], run.WELLS.WY[k], run.WELLS.WQ[k]});
}

float write_scheduled_wells(const model::Run& run, float NLINE) {
  auto lines = static_cast<double>(NLINE);
  const auto heading = [&](const textio::Layout& layout) {
    textio::write(kReportUnit, layout);
    lines += kHeadingLines;
  };
  // Every page keeps room for the notes, so the page where the list ends
  // takes them.
  const auto fits = [&](double more) { return lines + more + kNoteLines <= kPageLines; };
  const auto new_page = [&] {
    write_page_end(static_cast<float>(lines));
    lines = kNewPageLines;
  };
  const bool si = run.units == model::Units::si;
  if (!fits(kHeadingLines + kStepLines)) new_page();
  heading(si ? kScheduledHeadingSi : kScheduledHeading);
  for (const model::ScheduledWell& well : run.scheduled) {
    bool first = true;  // on this page: the well's position and name go with it
    for (const model::Step& step : well.steps) {
      if (!fits(kStepLines)) {
        new_page();
        heading(si ? kScheduledContinuedSi : kScheduledContinued);
        first = true;
      }
      if (first) {
        textio::Layout line = kScheduledFirstStep;
        line.edits[kNameEdit].text = well.name;
        textio::write(kReportUnit, line, {well.x, well.y, step.start, step.rate});
      } else {
        textio::write(kReportUnit, kScheduledStep, {step.start, step.rate});
      }
      lines += kStepLines;
      first = false;
    }
  }
  return static_cast<float>(lines);
}

float write_boundaries(const model::Run& run, std::span<const BoundaryPoints> points, float NLINE) {
  const model::Boundaries& b = run.boundaries;
  auto lines = static_cast<double>(NLINE);
  const std::size_t count = std::min(b.lines.size(), points.size());
  const double block = kHeadingLines + kBoundaryLines * static_cast<double>(count) + kImageLines;
  if (lines + block + kNoteLines > kPageLines) {
    write_page_end(static_cast<float>(lines));
    lines = kNewPageLines;
  }
  textio::write(kReportUnit, kBoundaryHeading);
  const auto padded = [](std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
  };
  for (std::size_t k = 0; k < count; ++k) {
    const bool head = b.lines[k].kind == model::BoundaryKind::constant_head;
    const std::string text = std::string(1, static_cast<char>('A' + k)) + "  " +
                             padded(head ? "CONSTANT HEAD" : "NO FLOW", 15) +
                             padded(points[k].first, 26) + points[k].second;
    textio::Layout line = kBoundaryLine;
    line.edits[kBoundaryText].text = text;
    textio::write(kReportUnit, line);
  }
  const auto wells =
      static_cast<std::int64_t>(run.wells_read()) + static_cast<std::int64_t>(run.scheduled.size());
  const auto images =
      static_cast<std::int32_t>(wells * static_cast<std::int64_t>(model::images_per_well(b)));
  if (b.parallel) {
    textio::write(kReportUnit, kStripImages, {images, static_cast<std::int32_t>(b.depths)});
  } else {
    textio::write(kReportUnit, kImageWells, {images});
  }
  lines += block;
  return static_cast<float>(lines);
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
  write_page_end(NLINE);
}

}  // namespace report
