// The drawdown map of a completed run, as an SVG document.
#include "report/report.h"
#include "report/svg.h"
#include "textio/textio.h"

namespace report {
namespace {

// The rate of the well's last step that has begun by time t; 0 before its
// first.
float rate_in_force(const model::ScheduledWell& well, float t) {
  float rate = 0.0F;
  for (const model::Step& step : well.steps) {
    if (model::adds_at({well.x, well.y, step.rate, step.start}, t)) rate = step.rate;
  }
  return rate;
}

}  // namespace

void write_picture(int unit, const std::string& file, const model::Run& run,
                   const Settings& settings) {
  SvgMap map;
  map.NX = run.NX;
  map.NY = run.NY;
  map.DX = run.DX;
  map.length_unit = length_unit(settings);
  map.T = run.T;
  map.S = run.S;
  map.TDAYS = run.TDAYS;
  map.IDISP = run.IDISP;
  map.grid = &run.DRAW;
  for (std::int32_t K = 1; K <= run.NWELL; ++K) {
    const std::size_t k = model::WellTable::index(K);
    map.wells.push_back({run.WELLS.WX[k], run.WELLS.WY[k], run.WELLS.WQ[k]});
  }
  for (const model::ScheduledWell& w : run.scheduled) {
    map.scheduled.push_back({w.name, {w.x, w.y, rate_in_force(w, run.TDAYS)}});
  }
  for (const model::ObservationPoint& p : run.points) {
    if (settings.points_given) map.observations.push_back({p.name, p.x, p.y});
  }
  // The map shows what the grid holds: one tenth of each drawdown with IDISP 2.
  if (settings.contour_feet > 0.0) {
    map.contour_interval =
        static_cast<float>(run.IDISP <= 1 ? settings.contour_feet : settings.contour_feet / 10.0);
  }
  map.map_axes = settings.map_axes;
  map.XLL = run.XLL;
  map.YLL = run.YLL;
  map.boundaries = run.boundaries;
  textio::replace_file(unit, file, svg_map(map));
}

}  // namespace report
