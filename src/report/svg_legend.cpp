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
  constexpr double kWidth = 18, kHeight = 170, kTriangle = 12, kLine = 15;
  if (scale.rise_extended()) top += kTriangle;
  const double bottom = top + kHeight;
  const double lo = -static_cast<double>(scale.lo), hi = static_cast<double>(scale.hi);
  // The bar runs over the values the nodes take: from the least drawdown
  // when nothing rises, to the least rise when nothing is drawn down.
  const double first = lo > 0 ? -lo : std::clamp(static_cast<double>(scale.data_min), 0.0, hi);
  const double last = hi > 0 ? hi : std::clamp(static_cast<double>(scale.data_max), -lo, 0.0);
  const double rise_share = hi <= 0 && lo > 0 ? 1.0
                            : lo <= 0         ? 0.0
                                              : std::clamp(lo / (lo + hi), 0.25, 0.75);
  const double zero = top + rise_share * kHeight;
  // Linear on each side, from the side's end to where it meets the other.
  auto y_of = [&](double v) {
    if (v < 0 || (v == 0 && hi <= 0)) {
      const double end = std::min(last, 0.0);
      return end > first ? top + (v - first) / (end - first) * (zero - top) : zero;
    }
    const double start = std::max(first, 0.0);
    return last > start ? zero + (v - start) / (last - start) * (bottom - zero) : zero;
  };
  // Each ramp from zero outwards, placed where its values stand on the bar.
  auto ramp = [&](const char* id, double y0, double y1, double from, double to) {
    if (!(y1 > y0)) return;
    doc.put(std::string("<linearGradient id=\"") + id +
            "\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"" + px(y_of(from)) +
            "\" x2=\"0\" y2=\"" + px(y_of(to)) + "\" xlink:href=\"#" + id + "-stops\"/>\n");
    doc.put("<rect x=\"" + px(x) + "\" y=\"" + px(y0) + "\" width=\"" + px(kWidth) +
            "\" height=\"" + px(y1 - y0) + "\" fill=\"url(#" + id + ")\"/>\n");
  };
  if (lo > 0) ramp("rise", top, zero, 0, -lo);
  if (hi > 0) ramp("drawdown", zero, bottom, 0, hi);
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
  auto label = [&](double y, bool tick, const std::string& s, bool strong) {
    if (std::any_of(used.begin(), used.end(), [&](double u) { return std::fabs(u - y) < kLine; })) {
      return;
    }
    used.push_back(y);
    if (tick) ticks += "M" + px(x + kWidth) + " " + px(y) + "h" + (strong ? "9" : "5");
    doc.text(x + kWidth + 12, y + 4, s,
             std::string(strong ? "font-weight=\"bold\" " : "") + "class=\"bar-label\"");
  };
  if (first <= 0 && last >= 0) label(zero, true, "0", true);
  if (first > 0) label(top, true, svg_significant(first), false);
  if (last < 0) label(bottom, true, svg_significant(last), false);
  if (hi > 0) {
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
  // leaves a line between them on the side. Too few levels to read the bar
  // by, round values along it instead.
  const SvgLevels marks = levels.count() >= 3 ? levels : svg_round_levels(first, last, 4, 8, true);
  const double step = marks.mantissa != 0 ? marks.value(1) : 0;
  auto stride = [&](double per_unit) {
    for (std::int64_t n = 1;; n *= 10) {
      for (std::int64_t m : {n, 2 * n, 5 * n}) {
        if (static_cast<double>(m) * step * per_unit >= kLine || m > 1000000) return m;
      }
    }
  };
  const double per_down = hi > 0 ? (bottom - zero) / (last - std::max(first, 0.0)) : 0;
  const double per_up = lo > 0 ? (zero - top) / (std::min(last, 0.0) - first) : 0;
  const std::int64_t down = hi > 0 ? stride(per_down) : 1;
  const std::int64_t up = lo > 0 ? stride(per_up) : 1;
  // Ticks closer than this would run together.
  const bool ticks_down = hi > 0 && step * per_down >= 3;
  const bool ticks_up = lo > 0 && step * per_up >= 3;
  for (std::int64_t k = marks.first; k <= marks.last && marks.mantissa != 0; ++k) {
    const double y = y_of(marks.value(k));
    if (k % (k < 0 ? up : down) == 0) label(y, true, marks.label(k), false);
    if (k < 0 ? ticks_up : ticks_down) ticks += "M" + px(x + kWidth) + " " + px(y) + "h3";
  }
  if (scale.drawdown_extended()) label(bottom, true, svg_significant(hi), false);
  if (scale.rise_extended()) label(top, true, svg_significant(-lo), false);
  doc.put("<path stroke=\"#333\" d=\"" + ticks + "\"/>\n");
  return scale.drawdown_extended() ? bottom + kTriangle : bottom;
}

}  // namespace

SvgPixel put_legend(Doc& doc, const Frame& f, double top, const SvgScale& scale,
                    const SvgLevels& levels, const SvgMap& map, const Labels& labels,
                    const Kinds& kinds) {
  double x = f.x0;
  const bool tenth = map.IDISP >= 2;
  double y = top + 14;
  double right = x;
  // Every text of the legend is left-aligned at x.
  auto line = [&](double at, const std::string& s, const std::string& attrs) {
    doc.text(x, at, s, attrs);
    right = std::max(right, x + svg_text_ems(s) * kFontSize * 1.05);
  };
  line(y, (tenth ? "Drawdown \xC3\xB7 10, " : "Drawdown, ") + map.unit, "font-weight=\"bold\"");
  if (tenth) {
    y += 17;
    line(y, "values are one tenth", "");
    y += 17;
    line(y, "of the drawdown", "");
  }
  const double bar_bottom = put_colour_bar(doc, scale, levels, x, y + 14);
  x = f.x0 + kBarColumn;
  put_north_arrow(doc, x + 12, top);
  right = std::max(right, put_scale_bar(doc, f, map, x + 44, top + 30));
  y = top + 62;
  auto note = [&](const std::string& s) {
    line(y, s, "");
    y += 18;
  };
  if (scale.lo < 0) note("negative: the water level rises");
  if (levels.count() > 0) {
    std::string s = "contour interval " + levels.label(1) + " " + map.unit;
    const float asked = map.contour_interval;
    if (asked > 0 && std::isfinite(asked) && levels.value(1) != static_cast<double>(asked)) {
      s += " (" + svg_setting(asked) + " " + map.unit + " too dense)";
    }
    note(s);
  }
  y += 10;
  auto entry = [&](const std::string& symbol, const std::string& s) {
    doc.put(symbol);
    x += 22;
    line(y + 4, s, "");
    x -= 22;
    y += 24;
  };
  auto use = [&](const char* id) {
    return std::string("<use xlink:href=\"#") + id + "\" x=\"" + px(x + 8) + "\" y=\"" + px(y) +
           "\" fill=\"none\"/>\n";
  };
  if (kinds.pumping) entry(use("pumping"), "pumping well");
  if (kinds.recharge) entry(use("recharge"), "recharge well");
  if (kinds.idle) {
    entry(use("idle"), "idle well");
    // What idle means, under the entry's text.
    y -= 6;
    x += 22;
    line(y + 4, "not yet started, or stopped", "");
    x -= 22;
    y += 24;
  }
  if (kinds.observation) entry(use("observation"), "observation point");
  if (kinds.beyond) {
    entry("<path d=\"M" + px(x + 16) + " " + px(y) + "l-12 -5v10z\" fill=\"#000\"/>\n",
          "observation point beyond");
  }
  if (kinds.constant_head) {
    entry(boundary_sample(model::BoundaryKind::constant_head, x, y), "constant head (river, lake)");
  }
  if (kinds.no_flow) {
    entry(boundary_sample(model::BoundaryKind::no_flow, x, y), "no flow (fault, valley wall)");
  }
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
  if (labels.numbered > 0) note("wells numbered in input order");
  if (labels.wells_without > 0) {
    note(std::to_string(labels.wells_without) + (labels.wells_without == 1 ? " well" : " wells") +
         " without a number: no room");
  }
  if (labels.names_without > 0) {
    note(std::to_string(labels.names_without) +
         (labels.names_without == 1 ? " well name" : " well names") + " left out: no room");
  }
  if (labels.points_without > 0) {
    note(std::to_string(labels.points_without) +
         (labels.points_without == 1 ? " point name" : " point names") + " left out: no room");
  }
  return {right, std::max(y, bar_bottom)};
}

}  // namespace report::svg
