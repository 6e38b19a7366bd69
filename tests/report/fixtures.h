// Grids with known shapes for the picture's tests, and the means to look at
// what a document draws: its elements, and its pixels once rendered.
//
// Set DRAWDOWN_SVG_KEEP to a folder to keep the rendered documents and PNGs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/model.h"
#include "png_decode.h"
#include "report/field.h"
#include "report/scale.h"
#include "report/svg.h"

namespace svgtest {

using report::SvgMap;
using report::SvgRgb;
using report::SvgWell;

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

// The published viridis map at its ends: the deepest drawdown and none; and
// the ends of the reds for a rise of the water level.
inline constexpr SvgRgb kDeepest{68, 1, 84};
inline constexpr SvgRgb kHighest{253, 231, 37};
inline constexpr SvgRgb kHighestRise{103, 0, 13};
inline constexpr SvgRgb kSlightRise{252, 187, 161};
inline constexpr SvgRgb kGrey{128, 128, 128};

// A grid of zeros, on the heap.
struct Grid {
  std::unique_ptr<model::DrawdownGrid> cells = std::make_unique<model::DrawdownGrid>();
  float& at(int i, int j) { return cells->cell(i, j); }
  void fill(float v) { cells->cells.fill(v); }
};

// nx by ny nodes of g, 100 ft apart; T = 10000, S = 0.0001, 1.5 days.
SvgMap make_map(const Grid& g, int nx, int ny, std::vector<SvgWell> wells = {});
inline report::SvgField field_of(const SvgMap& m) {
  return report::svg_field(m);
}

// Adds one well's drawdown after the transient well solution, W(u) = E1(u).
void add_theis(Grid& g, const SvgMap& m, const SvgWell& w);
// A dozen wells, two of them recharging, on 100 by 100 nodes.
SvgMap well_field(Grid& g);
// The well field with scheduled wells among its wells: pumping, recharging
// and idle (rate 0 at TDAYS), names with markup and UTF-8 among them.
SvgMap scheduled_field(Grid& g);
// A pumping well west of a slanted river, a constant-head line through nodes
// (51, 5) and (52, 10), on 80 by 60 nodes; and one in a no-flow corner, walls
// on node column 12 and node row 48 (outside west and north), on 70 by 60
// nodes. Each grid holds the well and its images, beyond the lines too.
SvgMap river_field(Grid& g);
SvgMap corner_field(Grid& g);
// A smooth bump of height h and width sigma (nodes) centred on node (ci, cj),
// cut to exactly zero beyond four widths.
void add_bump(Grid& g, int nx, int ny, int ci, int cj, double h, double sigma);

::testing::AssertionResult near(SvgRgb want, SvgRgb got, int tolerance);
inline SvgRgb rgb(const std::array<std::uint8_t, 4>& p) {
  return {p[0], p[1], p[2]};
}

// Renders with rsvg-convert at the document's own size; empty on failure.
Image render(const std::string& svg, const std::string& name);

// The value of an attribute in an element's start tag, and the first start tag
// of an element.
std::string attribute(const std::string& element, const std::string& name);
std::string element(const std::string& svg, const std::string& tag);

// Where the document puts node (I, J): from its raster's box.
struct Placement {
  double x0, y0, w, h;
  int nx, ny;
  double x(double I) const { return x0 + (I - 0.5) * w / nx; }
  double y(double J) const { return y0 + (ny + 0.5 - J) * h / ny; }
};
Placement placement(const std::string& svg, int nx, int ny);
// rsvg-convert smooths an enlarged raster; the pixel whose centre is the node's
// centre still shows the node's own colour.
SvgRgb rendered_at(const Image& img, const Placement& p, int I, int J);

// The document cut down to its head and definitions, a white ground, and the
// lines (one element each) that keep accepts.
std::string only(const std::string& svg, bool (*keep)(const std::string& line));

// Where the renderer inks each element of some classes: each is drawn in a
// colour of its own, halos left out, and its strongest pixels bound its box
// (empty for an element that draws nothing); `inked` holds every pixel that
// any of them touches. At most 24 elements.
struct InkBox {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // pixels, inclusive
  bool empty() const { return x1 < x0; }
  bool overlaps(const InkBox& o) const {
    return !empty() && !o.empty() && x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1;
  }
};
struct Inks {
  std::vector<InkBox> boxes;
  std::vector<bool> inked;  // row by row
};
Inks inks(const std::string& svg, const std::vector<std::string>& classes, const std::string& name);
// The pixels that the well and observation symbols ink.
std::vector<bool> symbol_pixels(const std::string& svg, const std::string& name, int& width);

// The texts of the elements of a class.
std::vector<std::string> texts_of_class(const std::string& svg, const std::string& cls);
std::size_t count(const std::string& text, const std::string& what);

}  // namespace svgtest
