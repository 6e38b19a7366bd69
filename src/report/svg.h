// The drawdown picture: one self-contained SVG 1.1 document of a run's grid,
// to go into a report or over a base map. The field in colour (drawdown along
// viridis, a rise of the water level in reds; the nodes at the wells may
// saturate, and the colour bar says so), contour lines with a heavier zero
// line round every mound, the wells numbered in input order, the scheduled
// wells by name, observation points, straight boundaries and the area beyond
// them, axes in feet, a north arrow and a legend. This header is all that a
// caller needs.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"

namespace report {

struct SvgWell {
  float x = 0, y = 0;  // node units
  float q = 0;         // gallons per day; negative for a recharge well
};

// A well of the wells file, marked by what it does at TDAYS and named.
struct SvgScheduledWell {
  std::string name;  // UTF-8
  SvgWell well;      // q: the rate in force at TDAYS; 0: idle (not yet started, or stopped)
};

struct SvgObservation {
  std::string name;    // UTF-8
  float x = 0, y = 0;  // node units; off the grid, the map takes it in or points to it
};

struct SvgMap {
  int NX = 0, NY = 0;  // nodes; only 1..300 of each are drawn
  int DX = 0;          // node spacing, in unit
  float T = 0, S = 0, TDAYS = 0;
  int IDISP = 1;  // 2 or more: the values are one tenth of the drawdown
  // Node (I, J) is grid->cell(I, J); a value that is not finite is no data.
  // Null: no node has data.
  const model::DrawdownGrid* grid = nullptr;
  std::vector<SvgWell> wells;               // in input order, and so numbered from 1
  std::vector<SvgScheduledWell> scheduled;  // after them, each by its name
  std::vector<SvgObservation> observations;

  // Contour interval in the values' units (feet; tenths of feet with IDISP 2);
  // 0: chosen from the data.
  float contour_interval = 0;
  // Axes in the grid file's map coordinates, node I's cell centred at
  // XLL + (I - 0.5) * DX and node J's at YLL + (J - 0.5) * DX; otherwise in
  // feet from the reference point, node I at I * DX.
  bool map_axes = false;
  int XLL = 0, YLL = 0;

  // Of every length: the spacing, the axes, drawdown; "ft", or "m" in SI
  // units, where T is in square metres per day and the rates in cubic metres
  // per day.
  std::string unit = "ft";
  std::string title;     // the figure's title; empty: its own
  std::string crs_name;  // the coordinate system's name for the caption; empty: none

  // Straight boundaries in node units, none by default: nodes strictly beyond
  // a line are outside the aquifer, drawn in a neutral tone, left out of the
  // colour scale and the contours; each line is drawn across the plot.
  model::Boundaries boundaries;
};

// The whole document, UTF-8.
std::string svg_map(const SvgMap& map);

}  // namespace report
