// Around the plot: its frame, the axes and the north arrow.
#include <cmath>
#include <string>

#include "report/svg_pieces.h"

namespace report::svg {

// The frame on whole pixels at the plot's edge, where it covers no node's
// centre; round coordinates along it, crowded labels left out.
void put_axes(Doc& doc, const Frame& f, const Axes& axes) {
  // A stroke one pixel wide fills a whole pixel only when centred on a half: a plot from 80 to 580
  // gets its sides at 79.5 and 580.5, just outside it.
  const double frame_x0 = std::ceil(f.x0) - 0.5, frame_y0 = std::ceil(f.y0) - 0.5;
  const double frame_x1 = std::floor(f.x0 + f.w) + 0.5, frame_y1 = std::floor(f.y0 + f.h) + 0.5;
  doc.put("<rect x=\"" + px(frame_x0) + "\" y=\"" + px(frame_y0) + "\" width=\"" +
          px(frame_x1 - frame_x0) + "\" height=\"" + px(frame_y1 - frame_y0) +
          "\" fill=\"none\" stroke=\"#333\" stroke-width=\"1\"/>\n");
  std::string ticks;
  // Far enough away that the first label is never taken for crowded.
  double last = -1e9;  // where the last label went
  for (const Tick& t : ticks_of(axes.east, f.win.west, f.win.west + f.win.wide)) {
    const double x = f.px_x(t.node);
    ticks += "M" + px(x) + " " + px(frame_y1) + "v5";
    // The tick is already in the path, so a crowded label goes but its tick stays. Distance counts
    // from the last label drawn, not the last tick.
    if (std::fabs(x - last) < kCharWidth * chars(t.label) + 10) continue;
    last = x;
    doc.text(x, frame_y1 + 20, t.label, "text-anchor=\"middle\" class=\"axis-label\"");
  }
  last = -1e9;
  for (const Tick& t : ticks_of(axes.north, f.win.north - f.win.high, f.win.north)) {
    const double y = f.px_y(t.node);
    ticks += "M" + px(frame_x0) + " " + px(y) + "h-5";
    // Labels above one another crowd by their height, whatever their length.
    if (std::fabs(y - last) < 17) continue;
    last = y;
    doc.text(frame_x0 - 8, y + 4, t.label, "text-anchor=\"end\" class=\"axis-label\"");
  }
  doc.put("<path stroke=\"#333\" d=\"" + ticks + "\"/>\n");
  doc.text(f.x0 + f.w / 2, f.y0 + f.h + 42, axes.east_title,
           "text-anchor=\"middle\" class=\"axis-title\"");
  const double x = 22, y = f.y0 + f.h / 2;
  // Written at the origin and then moved, so that the rotation turns the title about its own
  // middle.
  doc.text(0, 0, axes.north_title,
           "text-anchor=\"middle\" transform=\"translate(" + px(x) + " " + px(y) +
               ") rotate(-90)\" class=\"axis-title\"");
}

// x is the middle and y the top: the letter's baseline is at y + 12, the arrow runs from y + 16 to
// y + 40.
void put_north_arrow(Doc& doc, double x, double y) {
  doc.put("<path d=\"M" + px(x) + " " + px(y + 16) + "l8 24l-8 -6l-8 6z\" fill=\"#222\"/>\n");
  doc.text(x, y + 12, "N",
           "text-anchor=\"middle\" font-weight=\"bold\" font-size=\"15\" class=\"north\"");
}

// Returns the right end of what it drew, or x unchanged when there is no bar.
double put_scale_bar(Doc& doc, const Frame& f, const SvgMap& map, double x, double y) {
  if (map.DX <= 0 || f.k <= 0) return x;
  const double per_px = map.DX / f.k;
  constexpr double kLongest = 130;
  // The longest 1, 2 or 5 times a power of ten that fits.
  double length = 0;
  SvgLevels round{};
  // Candidates grow, so the last that fits is the longest. With DX = 100 and 4 pixels a node, a
  // pixel is 25 units: 2000 takes 80 pixels and stays, 5000 would take 200.
  for (int e = -3; e <= 9; ++e) {
    for (const int m : {1, 2, 5}) {
      const SvgLevels l{m, e, 1, 1};
      if (l.value(1) / per_px <= kLongest) {
        length = l.value(1);
        round = l;
      }
    }
  }
  if (length == 0) return x;
  const double w = length / per_px;
  const std::string half = px(w / 2);
  doc.put(
      "<g class=\"scale-bar\" stroke=\"#222\" stroke-width=\"0.8\">"
      "<rect x=\"" +
      px(x) + "\" y=\"" + px(y) + "\" width=\"" + half +
      "\" height=\"5\" fill=\"#222\"/><rect x=\"" + px(x + w / 2) + "\" y=\"" + px(y) +
      "\" width=\"" + half + "\" height=\"5\" fill=\"#fff\"/></g>\n");
  doc.text(x, y - 5, "0", "text-anchor=\"middle\" class=\"scale-label\"");
  const std::string value = svg_grouped(round.label(1));
  const std::string label = value + " " + map.unit;
  doc.text(x + w, y - 5, label, "text-anchor=\"middle\" class=\"scale-label\"");
  // The label is centred on the bar's end, so half of it reaches beyond.
  return x + w + svg_text_ems(label) * kFontSize / 2;
}

}  // namespace report::svg
