// Straight boundaries (--boundary): placed in node units once the input's
// settings and wells are read.
#include <algorithm>
#include <cmath>

#include "driver/driver.h"

namespace driver {

void place_boundaries(model::Run& run, const WellsRequest& request) {
  run.boundaries = {};
  if (request.boundaries.empty()) return;
  model::Boundaries& b = run.boundaries;
  const auto DX = static_cast<double>(run.DX);
  for (const BoundaryEntry& e : request.boundaries) {
    b.lines.push_back({e.kind, (e.E1 - run.XLL) / DX + 0.5, (e.N1 - run.YLL) / DX + 0.5,
                       (e.E2 - run.XLL) / DX + 0.5, (e.N2 - run.YLL) / DX + 0.5});
  }
  // The side that holds the wells: the first well's.
  const std::vector<model::Source> wells =
      model::sources_of(run.WELLS, run.wells_read(), run.scheduled);
  for (const model::Boundary& line : b.lines) {
    const int side = wells.empty() ? 1
                                   : model::side_of(line, static_cast<double>(wells.front().x),
                                                    static_cast<double>(wells.front().y));
    b.inside.push_back(side != 0 ? side : 1);
  }
  if (b.lines.size() == 2) {
    const model::Boundary& A = b.lines[0];
    const model::Boundary& B = b.lines[1];
    const double cross = (A.x2 - A.x1) * (B.y2 - B.y1) - (A.y2 - A.y1) * (B.x2 - B.x1);
    const double norms =
        std::hypot(A.x2 - A.x1, A.y2 - A.y1) * std::hypot(B.x2 - B.x1, B.y2 - B.y1);
    b.parallel = std::fabs(cross) <= norms * std::sin(0.1 * M_PI / 180.0);
  }
  if (b.parallel) {
    model::Aquifer latest = run.aquifer();
    latest.TDAYS = std::max(run.TDAYS, request.latest_time);
    const double reach = static_cast<double>(model::reach_of(latest, run.well_function)) / DX + 1.0;
    b.depths = model::strip_depth(b, wells, reach, 1.0, std::max(run.NX, 1), 1.0,
                                  std::max(run.NY, 1), 10000);
  }
}

}  // namespace driver
