// Drawdown at observation points and times: the grid's arithmetic with the
// node replaced by the point and TDAYS by the time.
#pragma once

#include <span>
#include <string>

#include "model/model.h"

namespace model {

struct ObservationPoint {
  std::string name;          // as written, UTF-8
  float x = 0.0F, y = 0.0F;  // node units, as a well's position is given
  float easting = 0.0F;      // map coordinates of the point, for the outputs;
  float northing = 0.0F;     // the arithmetic reads x and y only
};

// The drawdown of the sources at every point and time: point p at times[k]
// goes to out[p * times.size() + k], which must have room for them all. Each
// is the sum, source after source in order in single precision, of DRAWDN's
// actual drawdown (display mode 1) at DIST's distance from the point's
// position (DX times its node units, rounded once), with the source's
// elapsed time at that time in place of TDAYS; a source that has not started
// adds nothing. So a point on node (I, J) at TDAYS gets the bits of the
// grid's cell (I, J), as long as I * DX and J * DX fit in 32 bits.
//
// The times that could meet a math failure are worked first, by DIST and
// DRAWDN on the calling thread in the order point, time, source, so that the
// first failure in that order ends the run with the report the grid would
// give. The others go through the fast engine's lanes and threads
// (model/engine.h: DRAWDOWN_THREADS, or one per processor, fewer for little
// work), unless DRAWDOWN_ENGINE=plain asks for the plain routines there too.
// An interrupt ends the run with report 200 between points, or between blocks
// of them on the engine; memory it cannot do without, with report 41.
void point_drawdowns(const Aquifer& aquifer, std::span<const Source> sources, WellFunction function,
                     std::span<const ObservationPoint> points, std::span<const float> times,
                     std::span<float> out);

// The same for wells 1..count of the table with the series.
void point_drawdowns(const Aquifer& aquifer, const WellTable& wells, int count,
                     std::span<const ObservationPoint> points, std::span<const float> times,
                     std::span<float> out);

}  // namespace model
