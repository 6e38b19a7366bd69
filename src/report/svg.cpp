// The drawdown picture: the document's head and definitions, then its pieces
// (svg_pieces.h) in the order they are drawn.
#include "report/svg.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "report/svg_pieces.h"

namespace report {
namespace {

using namespace svg;

const char* const kFont = "DejaVu Sans, Verdana, Arial, sans-serif";

// Runs last in svg_map, because width and height are known only once the body has been laid out.
// The viewBox equals the size in pixels, so the coordinates of the pieces are pixels, and text
// that sets no font of its own inherits the one given here.
void put_head(Doc& doc, double width, double height, const std::string& title) {
  doc.put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
  doc.put(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "version=\"1.1\" width=\"" +
      svg_fixed(width, 0) + "\" height=\"" + svg_fixed(height, 0) + "\" viewBox=\"0 0 " +
      svg_fixed(width, 0) + " " + svg_fixed(height, 0) + "\" font-family=\"" + kFont +
      "\" font-size=\"" + svg_fixed(kFontSize, 0) + "\">\n");
  doc.put("<title>" + svg_escaped(title) + "</title>\n");
}

// The ramps' stops from zero outwards; the colour bar places them.
void put_gradient(Doc& doc, const char* id, std::span<const SvgRgb> stops) {
  doc.put(std::string("<linearGradient id=\"") + id + "\">");
  // Needs at least two stops, as the offsets divide by the last index: five stops stand at 0,
  // 0.25, 0.5, 0.75 and 1.
  const auto last = stops.size() - 1;
  for (std::size_t k = 0; k <= last; ++k) {
    doc.put("<stop offset=\"" + svg_fixed(static_cast<double>(k) / static_cast<double>(last), 4) +
            "\" stop-color=\"" + svg_hex(stops[k]) + "\"/>");
  }
  doc.put("</linearGradient>\n");
}

// Symbols: a well's is filled as its use says, with the colour of its node,
// so that even a mound of one node shows; an observation point's is white.
void put_defs(Doc& doc, const Frame& f) {
  const double r = f.r;
  doc.put("<defs>\n");
  // Each symbol is drawn twice about the origin, so that its use only has to move it to the node.
  // The white stroke of 3 lies under the black one of 1.3 and shows 0.85 beyond it, which sets the
  // symbol off from dark colours. The second shape names no fill, or it could not take the one of
  // its use.
  doc.put("<g id=\"pumping\"><circle r=\"" + px(r) +
          "\" fill=\"none\" stroke=\"#fff\" stroke-width=\"3\"/><circle r=\"" + px(r) +
          "\" stroke=\"#000\" stroke-width=\"1.3\"/></g>\n");
  // The y axis points down, so the negative y is the tip: with r = 5 it stands at -6 and the base
  // runs from -5.25 to 5.25 at y = 3.
  const std::string triangle = "M0 " + px(-1.2 * r) + "L" + px(1.05 * r) + " " + px(0.6 * r) + "L" +
                               px(-1.05 * r) + " " + px(0.6 * r) + "z";
  doc.put("<g id=\"recharge\" stroke-linejoin=\"round\"><path d=\"" + triangle +
          "\" fill=\"none\" stroke=\"#fff\" stroke-width=\"3\"/><path d=\"" + triangle +
          "\" stroke=\"#000\" stroke-width=\"1.3\"/></g>\n");
  const std::string diamond =
      "M0 " + px(-1.1 * r) + "L" + px(1.1 * r) + " 0L0 " + px(1.1 * r) + "L" + px(-1.1 * r) + " 0z";
  doc.put("<g id=\"observation\" stroke-linejoin=\"round\"><path d=\"" + diamond +
          "\" fill=\"none\" stroke=\"#fff\" stroke-width=\"3\"/><path d=\"" + diamond +
          "\" fill=\"#fff\" stroke=\"#000\" stroke-width=\"1.3\"/></g>\n");
  put_gradient(doc, "drawdown-stops", svg_drawdown_stops());
  put_gradient(doc, "rise-stops", svg_rise_stops());
  doc.put("</defs>\n");
}

}  // namespace

// Measures first and draws afterwards: margins, title lines and label places settle the frame, the
// pieces then go into a body of their own, and the head is written once their extent is known.
std::string svg_map(const SvgMap& map) {
  const SvgField field = svg_field(map);
  const SvgScale scale = svg_scale(field);
  const SvgLevels levels = svg_picture_levels(scale, map.contour_interval);
  const Axes axes = axes_of(map);
  const Window win = window_of(map, std::max(field.nx, 1), std::max(field.ny, 1));
  // Room on the left for the widest label of the north axis.
  double widest = 0;
  for (const Tick& t : ticks_of(axes.north, win.north - win.high, win.north)) {
    widest = std::max(widest, kCharWidth * chars(t.label));
  }
  // put_axes ends these labels 8 pixels left of the frame and centres the turned axis title at x =
  // 22; the 38 makes room for both. A widest label of 40.3 asks for 79.
  const double left = std::max(kMinLeft, std::ceil(38 + widest));
  const bool tenth = map.IDISP >= 2;
  const std::string title = !map.title.empty()
                                ? svg_clean_name(map.title)
                                : std::string(tenth ? "One tenth of the drawdown" : "Drawdown") +
                                      " after " + svg_setting(map.TDAYS) + " days of pumping";
  // The times sign is spelt as its two UTF-8 bytes, so it does not depend on the encoding the
  // source is compiled in.
  const std::string subtitle = "T = " + svg_setting(map.T) + " " + transmissivity_unit(map) +
                               ",  S = " + svg_setting(map.S) + ",  t = " + svg_setting(map.TDAYS) +
                               " days;  " + std::to_string(map.NX) + " \xC3\x97 " +
                               std::to_string(map.NY) + " nodes, " + std::to_string(map.DX) + " " +
                               map.unit + " apart";

  // A long title in lines that keep within the widest figure.
  const auto title_chars =
      static_cast<std::size_t>((kMaxWidth - left - kMargin) / (0.62 * kTitleSize));
  const std::vector<std::string> title_lines = svg_wrapped(title, title_chars);
  // Title baselines start at 30 and go down by 24, with the subtitle 22 below the last: 52 for one
  // line, 76 for two. There must be at least one line, since the size is unsigned.
  const double subtitle_y = 30 + 24 * static_cast<double>(title_lines.size() - 1) + 22;
  // The east axis' last label stands half out beyond the plot.
  const std::vector<Tick> east = ticks_of(axes.east, win.west, win.west + win.wide);
  const double overhang = east.empty() ? 0 : std::ceil(kCharWidth * chars(east.back().label) / 2);
  const Frame f = frame_of(field, win, left, subtitle_y + 26, overhang);
  const std::vector<WellMark> wells = well_marks(map, f);
  const std::vector<ObservationMark> observations = observation_marks(map, f);
  // Placed before anything is drawn, because contours, wells, observations and legend all work
  // from the same labels.
  Labels labels = place_labels(f, wells, observations);

  Doc body;
  body.out.reserve(200000);
  put_defs(body, f);
  body.put("<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
  // The furthest right that anything reaches so far; it becomes the width. Text widths are only
  // estimates, hence the slack of 1.1 for the bold title and 1.05 for plain text.
  double right = f.x0 + f.w + overhang;
  for (std::size_t n = 0; n < title_lines.size(); ++n) {
    body.text(
        f.left, 30 + 24 * static_cast<double>(n), title_lines[n],
        "font-size=\"" + svg_fixed(kTitleSize, 0) + "\" font-weight=\"bold\" class=\"title\"");
    right = std::max(right, f.left + svg_text_ems(title_lines[n]) * kTitleSize * 1.1);
  }
  body.text(f.left, subtitle_y, subtitle, "class=\"subtitle\"");
  right = std::max(right, f.left + svg_text_ems(subtitle) * kFontSize * 1.05);
  // SVG paints in document order, so each piece covers those before it: the outside tone hides the
  // raster's staircase, and the well symbols stay on top of contours and boundaries.
  put_field(body, f, field, scale);
  put_outside(body, f, field);
  put_contours(body, f, field, scale, levels, wells, labels);
  // Gathers what was really drawn, such as a constant head line that crosses the plot. put_legend
  // reads it, so it has to come after these calls.
  Kinds kinds;
  put_boundaries(body, f, map.boundaries, kinds);
  put_wells(body, f, field, scale, wells, labels, kinds);
  put_observations(body, f, observations, labels, kinds);
  put_axes(body, f, axes);
  // The east axis title has its baseline 42 below the plot. A caption goes to 72 and moves the
  // legend to 94; without one the legend starts at 72.
  double below = f.y0 + f.h + 50;
  if (!map.crs_name.empty()) {
    const std::string caption = "coordinate system: " + svg_clean_name(map.crs_name);
    below += 22;
    body.text(f.x0, below, caption, "class=\"caption\"");
    right = std::max(right, f.x0 + svg_text_ems(caption) * kFontSize * 1.05);
  }
  const SvgPixel legend = put_legend(body, f, below + 22, scale, levels, map, labels, kinds);
  body.put("</svg>\n");

  const double width = std::ceil(std::max(right, legend.x) + kMargin);
  // The legend is the lowest piece, so its bottom alone sets the height.
  const double height = std::ceil(legend.y + kMargin);
  Doc doc;
  put_head(doc, width, height, title);
  doc.put(body.out);
  // A member of a local is not moved on return by itself; without the move the whole document
  // would be copied.
  return std::move(doc.out);
}

}  // namespace report
