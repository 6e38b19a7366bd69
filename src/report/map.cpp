// The drawdown map: one row line per grid row, northern row first, each
// followed by the same row in the grid file.
#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "report/pages.h"
#include "report/report.h"
#include "textio/textio.h"

namespace report {
namespace {

using textio::layout;

constexpr textio::Layout kMapOpening = layout("/, /, /");
constexpr textio::Layout kRowOneDecimal = layout("1X, I3, 1X, 300F6.1, /, /");
constexpr textio::Layout kRowTwoDecimals = layout("1X, I3, 1X, 300F6.2, /, /");
constexpr textio::Layout kAxisRuler = layout("5X, 300(2X, I3, 1X), /");
constexpr textio::Layout kAxisHeading = layout(R"~(/, /, /, 50X, "X AXIS")~");
constexpr textio::Layout kGivenHeading =
    layout(R"~(/, /, 7X, "--FROM THE COMMAND LINE, IN PLACE OF THE INPUT FILE--", /)~");
constexpr textio::Layout kGivenLine = layout(R"~(11X, "")~");
static_assert(kGivenLine.edits[1].kind == textio::Edit::Kind::text);

const textio::Layout& row_line(const model::Run& run) {
  return run.NDIG <= 1 ? kRowOneDecimal : kRowTwoDecimals;
}

// A row's room: a number and six characters a value, then two empty records;
// a grid value seldom needs more than eight, nodata nine.
constexpr std::size_t kMapRoomFixed = 16, kMapRoomPerValue = 6;
constexpr std::size_t kGridRoomFixed = 8, kGridRoomPerValue = 8, kNoDataRoom = 9;
// Where node I's field begins in a row line: after "1X, I3, 1X".
constexpr std::size_t kFirstField = 5;

// A node beyond a boundary is no part of the aquifer: its field stays blank.
void blank_outside(const model::Run& run, std::int32_t L, char* line) {
  for (std::int32_t I = 1; I <= run.NX; ++I) {
    if (!model::outside(run.boundaries, I, L)) continue;
    const std::size_t at = kFirstField + kMapRoomPerValue * static_cast<std::size_t>(I - 1);
    std::fill_n(line + at, kMapRoomPerValue, ' ');
  }
}

char* row_bytes(const RowsAhead& rows, std::int32_t L) {
  return rows.bytes.get() + static_cast<std::size_t>(L - 1) * (rows.map_room + rows.grid_room);
}

// Row L's line of the map, made here.
void write_row_line(const model::Run& run, std::int32_t L) {
  RowValues items;
  std::size_t n = 0;
  items[n++] = L;
  // The index check ends the run at the first column beyond the grid.
  for (std::int32_t I = 1; I <= run.NX; ++I) items[n++] = run.DRAW.at(I, L);
  const std::span values(items.data(), n);
  if (run.boundaries.lines.empty()) return textio::write(kReportUnit, row_line(run), values);
  // Made as the rows ahead are, so that both give the same bytes.
  std::array<char, kMapRoomFixed + kMapRoomPerValue * model::DrawdownGrid::kSize> line;
  const auto made = textio::format_records(row_line(run), values, line);
  if (!made) return textio::write(kReportUnit, row_line(run), values);
  blank_outside(run, L, line.data());
  textio::write_records(kReportUnit, std::string_view(line.data(), *made));
}

}  // namespace

void write_map_opening() {
  textio::write(kReportUnit, kMapOpening);
}

void write_map_row(const model::Run& run, std::int32_t L) {
  write_row_line(run, L);
  write_grid_row(run, L);
}

bool make_room_for_rows(const model::Run& run, RowsAhead& rows) {
  constexpr std::int32_t kSize = model::DrawdownGrid::kSize;
  if (run.NX < 1 || run.NX > kSize || run.NY < 1 || run.NY > kSize) return false;
  const auto nx = static_cast<std::size_t>(run.NX);
  const auto ny = static_cast<std::size_t>(run.NY);
  const std::size_t map_room = kMapRoomFixed + kMapRoomPerValue * nx;
  const std::size_t per_value = run.boundaries.lines.empty() ? kGridRoomPerValue : kNoDataRoom;
  const std::size_t grid_room = kGridRoomFixed + per_value * nx;
  if (!model::memory_to_spare(ny * (map_room + grid_room))) return false;
  rows.bytes.reset(new (std::nothrow) char[ny * (map_room + grid_room)]);
  rows.length.reset(new (std::nothrow) std::uint32_t[2 * ny]());
  if (!rows.bytes || !rows.length) {
    rows = RowsAhead{};
    return false;
  }
  rows.rows = run.NY;
  rows.map_room = map_room;
  rows.grid_room = grid_room;
  return true;
}

void make_map_row(const model::Run& run, RowsAhead& rows, std::int32_t L) noexcept {
  if (L < 1 || L > rows.rows) return;
  const model::DrawdownGrid& DRAW = run.DRAW;
  RowValues items;
  std::size_t n = 0;
  items[n++] = L;
  for (std::int32_t I = 1; I <= run.NX; ++I) items[n++] = DRAW.cell(I, L);
  char* map = row_bytes(rows, L);
  std::uint32_t* length = rows.length.get() + 2 * static_cast<std::size_t>(L - 1);
  const auto made = textio::format_records(row_line(run), std::span(items.data(), n),
                                           std::span(map, rows.map_room));
  if (made && !run.boundaries.lines.empty()) blank_outside(run, L, map);
  const auto grid_made = format_grid_row(run, L, std::span(map + rows.map_room, rows.grid_room));
  length[0] = static_cast<std::uint32_t>(made.value_or(0));
  length[1] = static_cast<std::uint32_t>(grid_made.value_or(0));
}

void write_map_row(const model::Run& run, std::int32_t L, const RowsAhead& rows) {
  if (L < 1 || L > rows.rows) return write_map_row(run, L);
  const char* map = row_bytes(rows, L);
  const std::uint32_t* length = rows.length.get() + 2 * static_cast<std::size_t>(L - 1);
  // A record not made ahead, or without room enough, is made here.
  if (length[0] != 0) {
    textio::write_records(kReportUnit, std::string_view(map, length[0]));
  } else {
    write_row_line(run, L);
  }
  if (length[1] != 0) {
    textio::write_records(kGridUnit, std::string_view(map + rows.map_room, length[1]));
  } else {
    write_grid_row(run, L);
  }
}

void write_map_end(const model::Run& run) {
  textio::write_counting(kReportUnit, kAxisRuler, run.NX);
  textio::write(kReportUnit, kAxisHeading);
  write_notes(run.IDISP);
}

void write_given_values(std::span<const std::string> lines) {
  textio::write(kReportUnit, kGivenHeading);
  for (const std::string& text : lines) {
    textio::Layout line = kGivenLine;
    line.edits[1].text = text;
    textio::write(kReportUnit, line);
  }
}

}  // namespace report
