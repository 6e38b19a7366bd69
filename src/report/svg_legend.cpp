// The legend: the colour bar under its heading, notes and the symbols.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "report/svg_pieces.h"

namespace report::svg {
namespace {

// The colour bar: the rise at the top (highest mound uppermost), drawdown
// below (deepest at the bottom), a triangle at an end beyond which nodes
// saturate. Labels, by rank, at least a line apart: zero, the data's
// extremes, the contour levels (every n-th where they crowd), the ends where
// nodes saturate beyond them. Returns the bar's lowest point.
double put_colour_bar(Doc& doc, const SvgScale& scale, const SvgLevels& levels, double x,
                      double top) {
  // The bar is as wide as kWidth and kHeight tall, with kTriangle for the height of an end piece
  // and kLine for the least distance between two labels, all in pixels.
  constexpr double kWidth = 18, kHeight = 250, kTriangle = 12, kLine = 13;
  // The upper triangle takes its space from below the caller's top, so the bar moves down and
  // nothing is drawn above the given y.
  if (scale.rise_extended()) top += kTriangle;
  const double bottom = top + kHeight;
  // lo is the rise turned positive, so both sides are plain sizes: a scale.lo of -2 gives lo = 2,
  // and without a rise lo is not above 0.
  const double lo = -static_cast<double>(scale.lo), hi = static_cast<double>(scale.hi);
  // The share of the bar above zero. A rise of 1 against a drawdown of 9 would get 0.1, or 25 px;
  // the clamp makes it 0.25, or 62.5 px, so the smaller side stays readable. The two sides may
  // therefore differ in pixels per unit. With neither side the share is 0 and all of the bar is
  // drawdown.
  const double rise_share = hi <= 0 && lo > 0 ? 1.0
                            : lo <= 0         ? 0.0
                                              : std::clamp(lo / (lo + hi), 0.25, 0.75);
  const double zero = top + rise_share * kHeight;
  // A fraction of -1 lands on top, 0 on zero and 1 on bottom, each side being stretched over its
  // own part of the bar.
  auto y_of = [&](double v) {
    const double t = scale.fraction(static_cast<float>(v));
    return t < 0 ? zero + t * (zero - top) : zero + t * (bottom - zero);
  };
  auto rect = [&](double y0, double y1, const char* fill) {
    doc.put("<rect x=\"" + px(x) + "\" y=\"" + px(y0) + "\" width=\"" + px(kWidth) +
            "\" height=\"" + px(y1 - y0) + "\" fill=\"" + fill + "\"/>\n");
  };
  // A side without height is left out rather than drawn as an empty rectangle.
  if (zero > top) rect(top, zero, "url(#rise)");
  if (bottom > zero) rect(zero, bottom, "url(#drawdown)");
  doc.put("<rect x=\"" + px(x) + "\" y=\"" + px(top) + "\" width=\"" + px(kWidth) + "\" height=\"" +
          px(kHeight) + "\" fill=\"none\" stroke=\"#333\" stroke-width=\"0.8\"/>\n");
  auto triangle = [&](double base, double tip, SvgRgb fill) {
    doc.put("<path class=\"bar-extension\" d=\"M" + px(x) + " " + px(base) + "L" + px(x + kWidth) +
            " " + px(base) + "L" + px(x + kWidth / 2) + " " + px(tip) + "z\" fill=\"" +
            svg_hex(fill) + "\" stroke=\"#333\" stroke-width=\"0.8\"/>\n");
  };
  if (scale.rise_extended()) triangle(top, top - kTriangle, scale.colour(scale.data_min));
  if (scale.drawdown_extended()) triangle(bottom, bottom + kTriangle, scale.colour(scale.data_max));

  std::vector<double> used;
  std::string ticks;
  // The first label to claim a place keeps it, so the order of the calls below is the ranking. A
  // refused label adds neither its text nor its tick; one exactly kLine away is still accepted.
  auto label = [&](double y, bool tick, const std::string& s, bool strong) {
    if (std::any_of(used.begin(), used.end(), [&](double u) { return std::fabs(u - y) < kLine; })) {
      return;
    }
    used.push_back(y);
    if (tick) ticks += "M" + px(x + kWidth) + " " + px(y) + "h" + (strong ? "9" : "5");
    doc.text(x + kWidth + 12, y + 4, s,
             std::string(strong ? "font-weight=\"bold\" " : "") + "class=\"bar-label\"");
  };
  // Zero comes first, while used is empty, so it is never refused and ticks is never empty when
  // the path is written.
  label(zero, true, "0", true);
  if (hi > 0) {
    // Where the bar is extended, the data's extreme stands at the triangle's tip without a tick;
    // otherwise the scale's own end is labelled on the bar.
    const double v = static_cast<double>(scale.data_max);
    if (scale.drawdown_extended())
      label(bottom + kTriangle, false, svg_significant(v), false);
    else
      label(bottom, true, svg_significant(hi), false);
  }
  if (lo > 0) {
    const double v = static_cast<double>(scale.data_min);
    if (scale.rise_extended())
      label(top - kTriangle, false, svg_significant(v), false);
    else
      label(top, true, svg_significant(-lo), false);
  }
  // Every level has its tick where there is room; labels go to levels a
  // whole multiple of n steps from zero, n the least of 1, 2, 5, 10, ... that
  // leaves a line between them on the side.
  const double step = levels.mantissa != 0 ? levels.value(1) : 0;
  // Takes pixels per unit as if levels were evenly spaced along the side. With 10 px per unit and
  // a step of 0.5, levels are 5 px apart: 1 gives 5, 2 gives 10, 5 gives 25, so every fifth is
  // labelled. The limit on m ends the search when step is 0.
  auto stride = [&](double per_unit) {
    for (std::int64_t n = 1;; n *= 10) {
      for (std::int64_t m : {n, 2 * n, 5 * n}) {
        if (static_cast<double>(m) * step * per_unit >= kLine || m > 1000000) return m;
      }
    }
  };
  // Each side has its own stride because the clamp above can give them different scales. A missing
  // side gets 1, which avoids dividing by zero here and keeps the remainder below defined.
  const std::int64_t down = hi > 0 ? stride((bottom - zero) / hi) : 1;
  const std::int64_t up = lo > 0 ? stride((zero - top) / lo) : 1;
  // Ticks closer than this would run together.
  const bool ticks_down = hi > 0 && step * (bottom - zero) / hi >= 3;
  const bool ticks_up = lo > 0 && step * (zero - top) / lo >= 3;
  for (std::int64_t k = levels.first; k <= levels.last && levels.mantissa != 0; ++k) {
    const double y = y_of(levels.value(k));
    // Levels are numbered from zero, so a stride of 5 picks -5, 5, 10 and so on; level 0 meets the
    // label already standing at zero and is dropped.
    if (k % (k < 0 ? up : down) == 0) label(y, true, levels.label(k), false);
    if (k < 0 ? ticks_up : ticks_down) ticks += "M" + px(x + kWidth) + " " + px(y) + "h3";
  }
  if (scale.drawdown_extended()) label(bottom, true, svg_significant(hi), false);
  if (scale.rise_extended()) label(top, true, svg_significant(-lo), false);
  doc.put("<path stroke=\"#333\" d=\"" + ticks + "\"/>\n");
  return scale.drawdown_extended() ? bottom + kTriangle : bottom;
}

}  // namespace

// Rows are stacked downwards through y, and the y after the last row is returned. The marks must
// be placed and drawn first: place_labels counts what found no room, and put_wells and
// put_observations set the flags in kinds.
double put_legend(Doc& doc, const Frame& f, const SvgScale& scale, const SvgLevels& levels,
                  const SvgMap& map, const Labels& labels, const Kinds& kinds) {
  const double x = f.legend_x;
  // Only the wording changes here; the numbers from scale and levels are printed as they come,
  // with no division.
  const bool tenth = map.IDISP >= 2;
  double y = kTop + 66;
  doc.text(x, y, (tenth ? "Drawdown \xC3\xB7 10, " : "Drawdown, ") + length_word(map),
           "font-weight=\"bold\"");
  if (tenth) {
    y += 15;
    doc.text(x, y, "values are one tenth", "font-size=\"10\"");
    y += 13;
    doc.text(x, y, "of the drawdown", "font-size=\"10\"");
  }
  y = put_colour_bar(doc, scale, levels, x, y + 12) + 20;
  auto note = [&](const std::string& s) {
    doc.text(x, y, s, "font-size=\"10\"");
    y += 14;
  };
  if (scale.lo < 0) note("negative: the water level rises");
  if (levels.count() > 0) {
    std::string s = "contour interval " + levels.label(1);
    const float asked = map.contour_interval;
    // An asked interval that is zero, negative or not finite counts as none, and only the interval
    // in use is named.
    if (asked > 0 && std::isfinite(asked) && levels.value(1) != static_cast<double>(asked)) {
      s += " (" + svg_setting(asked) + " too dense)";
    }
    note(s);
  }
  y += 10;
  // The symbol's markup is built by the caller from the current y before this runs, so y may only
  // advance after the text is put.
  auto entry = [&](const std::string& symbol, const std::string& s) {
    doc.put(symbol);
    doc.text(x + 22, y + 4, s);
    y += 22;
  };
  // The id must be defined elsewhere in the document. For the idle ring put_wells does so at the
  // first idle well, just where it sets kinds.idle.
  auto use = [&](const char* id) {
    return std::string("<use xlink:href=\"#") + id + "\" x=\"" + px(x + 8) + "\" y=\"" + px(y) +
           "\" fill=\"none\"/>\n";
  };
  if (kinds.pumping) entry(use("pumping"), "pumping well");
  if (kinds.recharge) entry(use("recharge"), "recharge well");
  if (kinds.idle) {
    entry(use("idle"), "idle well");
    // What idle means, under the entry's text.
    y -= 8;
    doc.text(x + 22, y + 4, "not yet started, or stopped", "font-size=\"10\"");
    y += 22;
  }
  if (kinds.observation) entry(use("observation"), "observation point");
  if (kinds.beyond) {
    // The tip is at x + 16 and the base at x + 4, which centres the arrow near the other symbols.
    entry("<path d=\"M" + px(x + 16) + " " + px(y) + "l-12 -5v10z\" fill=\"#000\"/>\n",
          "observation point beyond");
  }
  if (kinds.constant_head) {
    entry(boundary_sample(model::BoundaryKind::constant_head, x, y), "constant head (river, lake)");
  }
  if (kinds.no_flow) {
    entry(boundary_sample(model::BoundaryKind::no_flow, x, y), "no flow (fault, valley wall)");
  }
  // The square spans x + 2 to x + 14 and y - 6 to y + 6, so its centre is the point (x + 8, y)
  // where use puts its symbols.
  if (scale.has_outside) {
    entry("<rect class=\"outside-key\" x=\"" + px(x + 2) + "\" y=\"" + px(y - 6) +
              "\" width=\"12\" height=\"12\" fill=\"" + svg_hex(kSvgOutside) +
              "\" stroke=\"#333\" stroke-width=\"0.8\"/>\n",
          "outside the aquifer");
  }
  if (scale.has_gaps) {
    entry("<rect x=\"" + px(x + 2) + "\" y=\"" + px(y - 6) +
              "\" width=\"12\" height=\"12\" fill=\"" + svg_hex(kSvgNoData) +
              "\" stroke=\"#333\" stroke-width=\"0.8\"/>\n",
          "no data");
  }
  // numbered counts only the numbers that found a place, so this note is absent when none did,
  // while the next may still appear.
  if (labels.numbered > 0) note("wells numbered in input order");
  if (labels.wells_without > 0) {
    note(std::to_string(labels.wells_without) + (labels.wells_without == 1 ? " well" : " wells") +
         " without a number: no room");
  }
  if (labels.names_without > 0) {
    note(std::to_string(labels.names_without) +
         (labels.names_without == 1 ? " well name" : " well names") + " left out: no room");
  }
  return y;
}

}  // namespace report::svg
