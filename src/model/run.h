// The model of a run as one value: the settings as read from the input file,
// the wells and every source, the grid and the drawdowns at the observation
// points. The driver holds it; the model and the outputs take it, or the piece
// of it that they need, by reference.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"
#include "model/points.h"

namespace model {

struct Run {
  // Settings as read from the input file, each zero until read.
  std::int32_t NX = 0, NY = 0;    // nodes west to east, south to north
  std::int32_t NDIG = 0;          // decimals of the printed map
  std::int32_t IDISP = 0;         // 2 or more: one tenth of every drawdown
  std::int32_t XLL = 0, YLL = 0;  // lower-left corner, for the grid file
  float T = 0.0F;                 // transmissivity, gallons per day per foot
  float S = 0.0F;                 // storage coefficient
  float TDAYS = 0.0F;             // time of pumping, days
  std::int32_t DX = 0;            // node spacing, feet
  std::int32_t NWELL = 0;         // wells that follow in the input

  WellTable WELLS;
  // The wells of the wells file, placed in node units once XLL, YLL and DX are
  // read, and every source of the run in summing order.
  std::vector<ScheduledWell> scheduled;
  // Straight boundaries (none without --boundary): the sources hold every
  // well's images right after the well.
  Boundaries boundaries;
  std::vector<Source> sources;
  WellFunction well_function = WellFunction::series;
  Units units = Units::us;
  DrawdownGrid DRAW;

  // Observation points in file order (or the wells), their times ascending,
  // and the drawdown of point p at times[k] in point_drawdowns[p * times.size()
  // + k]; filled once the grid is complete, when an output wants them.
  std::vector<ObservationPoint> points;
  std::vector<float> times;
  std::vector<float> point_drawdowns;

  Aquifer aquifer() const { return {T, S, TDAYS, DX, IDISP, units}; }
  // Wells in the table: none for a count of zero or less.
  std::int32_t wells_read() const { return NWELL > 0 ? NWELL : 0; }
};

}  // namespace model
