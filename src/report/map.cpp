// The drawdown map: one row line per grid row, northern row first, each
// followed by the same row in the grid file.
#include <algorithm>
#include <vector>

#include "report/pages.h"
#include "report/report.h"
#include "textio/textio.h"

namespace report {
namespace {

using textio::kReportUnit;
using textio::layout;

constexpr textio::Layout kMapOpening = layout("/, /, /");
constexpr textio::Layout kRowOneDecimal = layout("1X, I3, 1X, 300F6.1, /, /");
constexpr textio::Layout kRowTwoDecimals = layout("1X, I3, 1X, 300F6.2, /, /");
constexpr textio::Layout kAxisRuler = layout("5X, 300(2X, I3, 1X), /");
constexpr textio::Layout kAxisHeading = layout(R"~(/, /, /, 50X, "X AXIS")~");

}  // namespace

void write_map_opening() {
  textio::write(kReportUnit, kMapOpening);
}

void write_map_row(const model::Run& run, std::int32_t L) {
  const std::int32_t NX = run.NX;
  const model::DrawdownGrid& DRAW = run.DRAW;
  const textio::Layout& row_line = run.NDIG <= 1 ? kRowOneDecimal : kRowTwoDecimals;
  std::vector<textio::Value> items;
  items.reserve(static_cast<std::size_t>(std::clamp(NX, 0, model::DrawdownGrid::kSize)) + 1);
  items.emplace_back(L);
  for (std::int32_t I = 1; I <= NX; ++I) items.emplace_back(DRAW.at(I, L));
  textio::write(kReportUnit, row_line, items);
  write_grid_row(NX, L, DRAW);
}

void write_map_end(const model::Run& run) {
  textio::write_counting(kReportUnit, kAxisRuler, run.NX);
  textio::write(kReportUnit, kAxisHeading);
  write_notes(run.IDISP);
}

}  // namespace report
