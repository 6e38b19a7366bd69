// The grid file, in the ESRI ASCII grid layout that GIS readers accept: "ncols"
// and "nrows", and every value separated from its neighbour by a blank (the
// widened edit W6.2 makes room where F6.2 would fill its field).
#include <cstdio>
#include <string>

#include "report/pages.h"
#include "report/report.h"
#include "textio/textio.h"

namespace report {
namespace {

using textio::layout;

constexpr textio::Layout kGridHeader =
    layout(R"~("ncols", I5, 1X, /, "nrows", I5, 1X, /, "xllcorner", I12, /, "yllcorner", I12, /, )~"
           R"~("cellsize", I10, /, "nodata_value", 1X, "-9999")~");
constexpr textio::Layout kGridRow = layout("1X, 300W6.2");
// The header's nodata_value; widened as any value that fills its field, it
// reads back as exactly that number.
constexpr float kNoData = -9999.0F;

// The images make numbers beyond a boundary that no water level has.
void mark_outside(const model::Boundaries& boundaries, std::int32_t L, RowValues& items,
                  std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    if (model::outside(boundaries, static_cast<double>(k + 1), static_cast<double>(L)))
      items[k] = kNoData;
  }
}

}  // namespace

void write_grid_header(const model::Run& run, const Settings& settings) {
  textio::write(kGridUnit, kGridHeader, {run.NX, run.NY, run.XLL, run.YLL, run.DX});
  // A GIS would style the new grid from the statistics it kept of the old one.
  const std::string side_file = settings.files.at("--grid") + ".aux.xml";
  static_cast<void>(std::remove(side_file.c_str()));
}

void write_grid_row(const model::Run& run, std::int32_t L) {
  RowValues items;
  std::size_t n = 0;
  // The index check ends the run at the first column beyond the grid.
  for (std::int32_t I = 1; I <= run.NX; ++I) items[n++] = run.DRAW.at(I, L);
  if (!run.boundaries.lines.empty()) mark_outside(run.boundaries, L, items, n);
  textio::write(kGridUnit, kGridRow, std::span(items.data(), n));
}

std::optional<std::size_t> format_grid_row(const model::Run& run, std::int32_t L,
                                           std::span<char> out) {
  RowValues items;
  const auto n = static_cast<std::size_t>(run.NX);
  for (std::int32_t I = 1; I <= run.NX; ++I) {
    items[static_cast<std::size_t>(I - 1)] = run.DRAW.cell(I, L);
  }
  if (!run.boundaries.lines.empty()) mark_outside(run.boundaries, L, items, n);
  return textio::format_records(kGridRow, std::span(items.data(), n), out);
}

}  // namespace report
