// The pieces of the picture, each written by a function of its own, and what
// they share: the document under way, the frame that places nodes on the
// page, the marks on the plot and their labels. Not for use outside
// src/report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/contour.h"
#include "report/field.h"
#include "report/labels.h"
#include "report/scale.h"
#include "report/svg.h"
#include "report/svg_text.h"

namespace report::svg {

// ---- layout, in pixels

// The longer side of the plot at most. A whole number of pixels per node keeps
// every node the same size when a viewer enlarges the raster without smoothing.
inline constexpr int kPlotSize = 640;
// Printed 6.5 in (468 pt) wide, no text is under 8 pt: every size is at least
// kFontSize and the figure at most kMaxWidth wide, kFontSize * 468 / 8 down.
inline constexpr double kFontSize = 13, kTitleSize = 18;
inline constexpr double kCharWidth = 7.3;  // DejaVu Sans at 13 px, roughly
inline constexpr double kMaxWidth = 760;
inline constexpr double kMinLeft = 78, kMargin = 16;
// The legend's columns under the plot: the colour bar, then the rest.
inline constexpr double kBarColumn = 210;

inline std::string px(double v) {
  return svg_fixed(v, 2);
}

// Characters, not bytes, of UTF-8 text.
double chars(std::string_view utf8);

struct Doc {
  std::string out;
  void put(std::string_view s) { out += s; }
  void text(double x, double y, std::string_view s, std::string_view attrs = {}) {
    put("<text x=\"" + px(x) + "\" y=\"" + px(y) + "\"");
    if (!attrs.empty()) {
      put(" ");
      put(attrs);
    }
    put(">" + svg_escaped(s) + "</text>\n");
  }
};

// A coordinate along one axis of the document's node units.
struct Axis {
  double origin = 0, per_node = 1;
  bool grouped = false;  // labels with thousands separators, as map coordinates
  double at(double x) const { return origin + x * per_node; }
  double node(double v) const { return (v - origin) / per_node; }
};

struct Axes {
  Axis east, north;
  std::string east_title, north_title;
};

Axes axes_of(const SvgMap& map);
// T's unit.
std::string transmissivity_unit(const SvgMap& map);

struct Tick {
  double node = 0;
  std::string label;
};

// Round coordinates between two node positions, ends included.
std::vector<Tick> ticks_of(const Axis& axis, double from, double to);

// The piece of the plane the plot shows, node units, in whole nodes: the grid's
// cells, and more where observation points lie close beyond them.
struct Window {
  double west = 0.5, north = 1.5;
  int wide = 1, high = 1;
  bool contains(double x, double y) const {
    return x >= west && x <= west + wide && y >= north - high && y <= north;
  }
};

Window window_of(const SvgMap& map, int nx, int ny);

struct Frame {
  int nx = 1, ny = 1;  // the grid's nodes, at least one each way, for the layout
  Window win;
  double k = 0;  // pixels per node spacing
  double x0 = 0, y0 = 0, w = 0, h = 0;
  double r = 0;  // radius of a well's symbol
  double left = 0;
  double px_x(double x) const { return x0 + (x - win.west) * k; }
  double px_y(double y) const { return y0 + (win.north - y) * k; }
  SvgBox plot() const { return {x0, y0, x0 + w, y0 + h}; }
};

// The plot's frame with its left edge `left` pixels in and its top `top`
// down, as large as the figure's width allows with `beyond` pixels kept on
// its right.
Frame frame_of(const SvgField& field, const Window& win, double left, double top,
               double beyond = 0);

// ---- marks on the plot and their labels

struct WellMark {
  const SvgWell* well;
  int number;  // in input order, from 1; 0 for a scheduled well
  double x, y;
  SvgBox box;        // the symbol with its halo
  std::string name;  // a scheduled well's, clean UTF-8
};

struct ObservationMark {
  std::string name;  // clean UTF-8
  double x, y;       // where the mark stands: on the point, or on the edge towards it
  bool beyond;       // the point lies beyond the map; the mark is an arrow towards it
  double dx, dy;     // the arrow's direction, unit length
  SvgBox box;
};

// The wells on the plot, the input's then the scheduled ones, and every
// observation point: on the plot, or on its edge towards a point beyond it.
std::vector<WellMark> well_marks(const SvgMap& map, const Frame& f);
std::vector<ObservationMark> observation_marks(const SvgMap& map, const Frame& f);

// A label touches its own mark and stands clear of every other; or it stands
// further off, joined to its mark by a leader from the symbol's edge to the
// label's nearest point that crosses no other mark and no label.
struct Label {
  SvgBox box;
  bool leader;
  SvgPixel from, to;  // the leader's ends
};

// The labels' places, mark by mark, and the room that marks, labels and
// leaders take.
struct Labels {
  std::vector<std::optional<Label>> wells, observations;
  int numbered = 0, wells_without = 0;  // wells with a number, and without for want of room
  int names_without = 0;                // scheduled wells without their names, likewise
  int points_without = 0;               // observation points without their names, likewise
  SvgTaken taken, symbols, centres, leaders;
};

// Well numbers first, then the scheduled wells' names, then the observation
// points', each clear of every mark, label and leader placed before it; a
// label with no such place is left out. A mark on the edge for a point beyond
// the map keeps its label at the mark.
Labels place_labels(const Frame& f, const std::vector<WellMark>& wells,
                    const std::vector<ObservationMark>& observations);

// ---- the pieces, in the order they are drawn

// The raster of the field, or a note that there are no nodes. A node whose
// cell lies wholly beyond a boundary has the outside tone; the others their
// colour, which put_outside then covers where it is beyond.
void put_field(Doc& doc, const Frame& f, const SvgField& field, const SvgScale& scale);
// The contour lines and their labels, which take what room the marks' labels
// leave.
void put_contours(Doc& doc, const Frame& f, const SvgField& field, const SvgScale& scale,
                  const SvgLevels& levels, const std::vector<WellMark>& wells, Labels& room);

// The kinds of mark drawn, for the legend.
struct Kinds {
  bool pumping = false, recharge = false, idle = false, observation = false, beyond = false;
  bool constant_head = false, no_flow = false;
};

// Over the raster: the field's cells beyond each boundary, cut at the line.
void put_outside(Doc& doc, const Frame& f, const SvgField& field);
// Each boundary across the plot, its kind by its style.
void put_boundaries(Doc& doc, const Frame& f, const model::Boundaries& b, Kinds& kinds);
// A short stretch of a boundary's line for the legend, from (x, y) to the right.
std::string boundary_sample(model::BoundaryKind kind, double x, double y);

void put_wells(Doc& doc, const Frame& f, const SvgField& field, const SvgScale& scale,
               const std::vector<WellMark>& wells, const Labels& labels, Kinds& kinds);
void put_observations(Doc& doc, const Frame& f, const std::vector<ObservationMark>& marks,
                      const Labels& labels, Kinds& kinds);
void put_axes(Doc& doc, const Frame& f, const Axes& axes);
// The north arrow with its top at (x, y).
void put_north_arrow(Doc& doc, double x, double y);
// A bar of a round length in the map's unit at (x, y); none without a
// spacing. Returns its right end.
double put_scale_bar(Doc& doc, const Frame& f, const SvgMap& map, double x, double y);
// Under the plot from `top` down: the colour bar in the first column; the
// north arrow, scale bar, notes and symbols in the second. Returns the
// legend's lowest point and its right end.
SvgPixel put_legend(Doc& doc, const Frame& f, double top, const SvgScale& scale,
                    const SvgLevels& levels, const SvgMap& map, const Labels& labels,
                    const Kinds& kinds);

}  // namespace report::svg
