// The drawdown map of a completed run, as an SVG document.
#include "report/report.h"
#include "report/svg.h"
#include "textio/textio.h"

namespace report {

void write_picture(int unit, const std::string& file, const model::Run& run) {
  SvgMap map;
  map.NX = run.NX;
  map.NY = run.NY;
  map.DX = run.DX;
  map.T = run.T;
  map.S = run.S;
  map.TDAYS = run.TDAYS;
  map.IDISP = run.IDISP;
  map.values = run.DRAW.cells.data();
  for (std::int32_t K = 1; K <= run.NWELL; ++K) {
    const std::size_t k = model::WellTable::index(K);
    map.wells.push_back({run.WELLS.WX[k], run.WELLS.WY[k], run.WELLS.WQ[k]});
  }
  textio::connect(unit, file);
  textio::write_text(unit, svg_map(map));
}

}  // namespace report
