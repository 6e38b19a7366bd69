// The run as one value: what the command line asked for, the settings as read
// from the input file, the well table and the grid. main owns it; every part
// of the program takes it, or the piece of it that it needs, by reference.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/points.h"

namespace model {

// What the command line asks of a run.
struct Options {
  std::optional<std::string> input_name, report_name;  // both or neither
  // Output files by option ("--grid", "--svg"): as named on the command line,
  // else an output's default name; an output without either is not written.
  std::map<std::string, std::string, std::less<>> files;
  bool quiet = false;              // leave out the console questions
  std::optional<std::string> crs;  // the grid's coordinate system, as given
  // Observation points (--points) and their times (--times), as given.
  std::optional<std::string> points_file, times;
  // The map's contour interval in feet of drawdown (--contour-interval), as
  // given, and its axes in map coordinates (--map-axes).
  std::optional<std::string> contour_interval;
  bool map_axes = false;
  // Scheduled wells (--wells) and the well function (--well-function), as
  // given.
  std::optional<std::string> wells_file, well_function;
};

// Where the values stood in the input file, as the reader told them: for the
// notes after a failure report.
struct InputLines {
  std::array<std::int32_t, 11> setting{};  // the lines of NX .. NWELL; 0 until read
  std::int32_t crowded = 0;                // the first line holding more than one number
  std::int32_t crowded_numbers = 0;
  bool existed = true;  // false: the input file was missing and the run made it
};

struct Run {
  Options options;
  std::string input_name;   // unit 11, as given or answered
  std::string report_name;  // unit 12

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
  std::vector<Source> sources;
  WellFunction well_function = WellFunction::series;
  DrawdownGrid DRAW;
  InputLines input_lines;

  std::string grid_crs_wkt;   // ESRI WKT of options.crs; empty without
  double contour_feet = 0.0;  // options.contour_interval; 0: chosen from the data

  // Observation points in file order (or the wells), their times ascending,
  // and the drawdown of point p at times[k] in point_drawdowns[p * times.size()
  // + k]; filled once the grid is complete, when an output wants them.
  std::vector<ObservationPoint> points;
  std::vector<float> times;
  std::vector<float> point_drawdowns;

  Aquifer aquifer() const { return {T, S, TDAYS, DX, IDISP}; }
  // Wells in the table: none for a count of zero or less.
  std::int32_t wells_read() const { return NWELL > 0 ? NWELL : 0; }
};

}  // namespace model
