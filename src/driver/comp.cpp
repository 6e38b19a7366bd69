// COMP: the rest of the model from the input file, the superposition of every
// well over the grid, and the report and grid file as they are computed.
#include <algorithm>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "report/report.h"
#include "textio/textio.h"

namespace driver {
namespace {

// The wells, each stored as soon as read; then the table's all-zero entry, whose
// index check stops a count of 1000 or more.
void read_wells(Session& session) {
  model::Run& run = session.run;
  float XW = 0.0F;
  float YW = 0.0F;
  float QW = 0.0F;
  std::int32_t K = 1;
  for (std::int32_t n = 1; n <= run.NWELL; ++n) {
    read_value(session, XW);
    read_value(session, YW);
    read_value(session, QW);
    const std::size_t k = model::WellTable::index(K);
    run.WELLS.WX[k] = XW;
    run.WELLS.WY[k] = YW;
    run.WELLS.WQ[k] = QW;
    ++K;
  }
  const std::size_t k = model::WellTable::index(K);
  run.WELLS.WX[k] = 0.0F;
  run.WELLS.WY[k] = 0.0F;
  run.WELLS.WQ[k] = 0.0F;
}

void read_model(Session& session, const WellsRequest& wells) {
  model::Run& run = session.run;
  const Options& options = session.options;
  question(options, "ENTER X Coordinate of Lower-left Corner of the Model : ");
  read_value(session, run.XLL);
  question(options, "ENTER Y Coordinate of Lower-left Coner of the Model : ");
  read_value(session, run.YLL);
  const bool si = run.units == model::Units::si;
  question(options, si ? "ENTER TRANSMISSIVITY (M2/DAY) : " : "ENTER TRANSMISSIVITY (GPD/FT) : ");
  read_value(session, run.T);
  question(options, "ENTER STORAGE COEFFICIENT : ");
  read_value(session, run.S);
  question(options, "ENTER TIME OF PUMPING (DAYS) : ");
  read_value(session, run.TDAYS);
  question(options, si ? "ENTER NODE SPACING (METRES) : " : "ENTER NODE SPACING (FEET) : ");
  read_value(session, run.DX);
  place_wells(run, wells);

  report::write_summary(run);
  report::write_grid_header(run, session.report);

  // The block is cleared here only when it is larger than the grid, which
  // ends the run at its first cell outside; within it, superpose() clears it,
  // on the engine's threads where they sum.
  constexpr std::int32_t kSize = model::DrawdownGrid::kSize;
  if (run.NX > kSize || run.NY > kSize) model::clear_block(run.NX, run.NY, run.DRAW);

  question(options, "ENTER TOTAL NUMBER OF WELLS ");
  read_value(session, run.NWELL);
  std::int32_t steps = 0;
  for (const model::ScheduledWell& well : run.scheduled) {
    steps += static_cast<std::int32_t>(well.steps.size());
  }
  model::prepare_superpose(run.NX, run.NY, std::max(run.NWELL, 0) + steps);
  read_wells(session);
}

// The boundaries' points as their options wrote them.
float write_boundaries(const model::Run& run, const WellsRequest& wells, float NLINE) {
  std::vector<report::BoundaryPoints> points;
  for (const BoundaryEntry& e : wells.boundaries) {
    points.push_back({"(" + e.written[0] + ", " + e.written[1] + ")",
                      "(" + e.written[2] + ", " + e.written[3] + ")"});
  }
  return report::write_boundaries(run, points, NLINE);
}

}  // namespace

void question(const Options& options, std::string_view text) {
  if (!options.quiet) textio::console_line(text);
}

// Each well's line goes to the report before the well is added anywhere, so a
// failure while adding it keeps its place; each map row as soon as it is summed.
void COMP(Session& session, const WellsRequest& wells, bool last) {
  textio::ActiveRoutine guard("COMP", "comp.cpp", __LINE__);
  read_model(session, wells);
  model::Run& run = session.run;
  // The summary and the grid header reach their files before the long part.
  textio::flush_units();

  float NLINE = report::summary_lines(run);
  bool map_opened = false;
  const auto open_map = [&] {
    if (map_opened) return;
    map_opened = true;
    if (!run.boundaries.lines.empty()) NLINE = write_boundaries(run, wells, NLINE);
    report::write_first_page_end(run, NLINE);
    report::write_map_opening();
  };
  place_boundaries(run, wells);
  run.sources = model::sources_of(run.WELLS, run.wells_read(), run.scheduled);
  if (!run.boundaries.lines.empty()) run.sources = model::with_images(run.sources, run.boundaries);
  model::SuperposeHooks hooks;
  hooks.clear = true;
  hooks.well_started = [&](std::int32_t K) {
    if (K > run.wells_read()) {
      // The scheduled wells are listed together once every input well is in.
      if (K == run.wells_read() + 1) NLINE = report::write_scheduled_wells(run, NLINE);
      return;
    }
    report::write_well_line(run, K);
    NLINE = static_cast<float>(static_cast<double>(NLINE) + 2.0);
  };
  // Where the engine sums the grid, the threads that finish the rows make
  // their records too, and this thread only hands them on.
  report::RowsAhead ahead;
  if (model::superpose_on_engine(run.aquifer(), run.sources, run.NX, run.NY) &&
      report::make_room_for_rows(run, ahead)) {
    hooks.format_row = [&](std::int32_t L) { report::make_map_row(run, ahead, L); };
  }
  hooks.finished_row = [&](std::int32_t L) {
    open_map();
    report::write_map_row(run, L, ahead);
  };
  model::superpose(run.aquifer(), run.sources, run.well_function, run.NX, run.NY, run.DRAW, hooks);
  if (last) model::release_superpose();
  open_map();
  report::write_map_end(run);
  if (const auto given = set_values_lines(session.options.set); !given.empty())
    report::write_given_values(given);
}

}  // namespace driver
