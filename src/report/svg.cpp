// The drawdown picture. The field is one embedded palette PNG, one pixel per
// node, stored uncompressed: a 300 by 300 grid costs 90 kB before base64.
// Viewers that honour image-rendering enlarge it without smoothing; for those
// that smooth, node centres sit on pixel centres. Contours come from marching
// squares on the same nodes, so lines and colours agree at every node.
#include "report/svg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/base64.h"
#include "report/contour.h"
#include "report/field.h"
#include "report/png.h"
#include "report/scale.h"

namespace report {
namespace {

const char* const kFont = "DejaVu Sans, Verdana, Arial, sans-serif";
const char* const kMinus = "\xE2\x88\x92";  // U+2212

// ---- numbers and text

std::string fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
  return s;
}

std::string px(double v) {
  return fixed(v, 2);
}

// A run setting as the user would write it.
std::string setting(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "infinity" : std::string(kMinus) + "infinity";
  char buf[64];
  const float a = std::fabs(v);
  const auto format =
      (a == 0 || (a >= 1e-4f && a < 1e9f)) ? std::chars_format::fixed : std::chars_format::general;
  auto r = std::to_chars(buf, buf + sizeof buf, v, format);
  std::string s(buf, r.ptr);
  if (s[0] == '-') s.replace(0, 1, kMinus);
  return s;
}

// Three significant digits, for the ends of the colour bar.
std::string significant(double v) {
  if (v == 0) return "0";
  const int digits = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  std::string s;
  if (digits < -4 || digits > 8) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 3);
    s.assign(buf, r.ptr);
  } else {
    s = fixed(v, std::max(0, 2 - digits));
    if (s.find('.') != std::string::npos) {
      s.erase(s.find_last_not_of('0') + 1);
      if (s.back() == '.') s.pop_back();
    }
  }
  if (s[0] == '-') s.replace(0, 1, kMinus);
  return s;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string hex(SvgRgb c) {
  static const char digits[] = "0123456789abcdef";
  std::string s = "#";
  for (std::uint8_t v : {c.r, c.g, c.b}) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

double luminance(SvgRgb c) {
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// ---- the document under way

struct Doc {
  std::string out;
  void put(std::string_view s) { out += s; }
  void text(double x, double y, std::string_view s, std::string_view attrs = {}) {
    put("<text x=\"" + px(x) + "\" y=\"" + px(y) + "\"");
    if (!attrs.empty()) {
      put(" ");
      put(attrs);
    }
    put(">" + escaped(s) + "</text>\n");
  }
};

struct Box {
  double x0, y0, x1, y1;
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// ---- layout

// The longer side of the plot at most. A whole number of pixels per node keeps
// every node the same size when a viewer enlarges the raster without smoothing.
constexpr int kPlotSize = 640;
constexpr double kLeft = 78, kTop = 70, kBottom = 60;
constexpr double kLegendGap = 34, kLegendWidth = 210, kLegendHeight = 470;
constexpr double kFontSize = 11, kCharWidth = 6.2;  // DejaVu Sans at 11 px, roughly

struct Frame {
  int nx = 1, ny = 1;  // at least one node each way, for the layout
  double k = 0;        // pixels per node spacing
  double x0 = 0, y0 = 0, w = 0, h = 0;
  double r = 0;  // radius of a well's symbol
  double legend_x = 0, width = 0, height = 0;
  double px_x(double x) const { return x0 + (x - 0.5) * k; }
  double px_y(double y) const { return y0 + (ny + 0.5 - y) * k; }
};

Frame frame_of(const SvgField& field) {
  Frame f;
  f.nx = std::max(field.nx, 1);
  f.ny = std::max(field.ny, 1);
  f.k = std::max(1, kPlotSize / std::max(f.nx, f.ny));
  // Node centres on pixel centres: a renderer that smooths the enlarged raster
  // still gives each node its own colour there.
  const double shift = static_cast<int>(f.k) % 2 == 0 ? 0.5 : 0.0;
  f.x0 = kLeft + shift;
  f.y0 = kTop + shift;
  f.w = f.nx * f.k;
  f.h = f.ny * f.k;
  f.r = std::clamp(f.k * 0.9, 3.0, 5.5);
  f.legend_x = f.x0 + f.w + kLegendGap;
  f.width = std::ceil(f.legend_x + kLegendWidth);
  f.height = std::ceil(kTop + std::max(f.h + kBottom, kLegendHeight));
  return f;
}

// Wells whose node position lies on the plot.
std::vector<const SvgWell*> wells_shown(const SvgMap& map, const Frame& f) {
  std::vector<const SvgWell*> shown;
  for (const SvgWell& w : map.wells) {
    if (w.x >= 0.5f && w.x <= static_cast<float>(f.nx) + 0.5f && w.y >= 0.5f &&
        w.y <= static_cast<float>(f.ny) + 0.5f) {
      shown.push_back(&w);
    }
  }
  return shown;
}

// ---- the parts

void put_head(Doc& doc, const Frame& f, const std::string& title) {
  doc.put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
  doc.put(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "version=\"1.1\" width=\"" +
      fixed(f.width, 0) + "\" height=\"" + fixed(f.height, 0) + "\" viewBox=\"0 0 " +
      fixed(f.width, 0) + " " + fixed(f.height, 0) + "\" font-family=\"" + kFont +
      "\" font-size=\"" + fixed(kFontSize, 0) + "\">\n");
  doc.put("<title>" + escaped(title) + "</title>\n");
}

// Well symbols, hollow so that the node's own colour shows through, and the
// colour bar's gradient.
void put_defs(Doc& doc, const Frame& f) {
  const double r = f.r;
  doc.put("<defs>\n");
  doc.put("<g id=\"pumping\" fill=\"none\"><circle r=\"" + px(r) +
          "\" stroke=\"#fff\" stroke-width=\"3\"/><circle r=\"" + px(r) +
          "\" stroke=\"#000\" stroke-width=\"1.3\"/></g>\n");
  const std::string triangle = "M0 " + px(-1.2 * r) + "L" + px(1.05 * r) + " " + px(0.6 * r) + "L" +
                               px(-1.05 * r) + " " + px(0.6 * r) + "z";
  doc.put("<g id=\"recharge\" fill=\"none\" stroke-linejoin=\"round\"><path d=\"" + triangle +
          "\" stroke=\"#fff\" stroke-width=\"3\"/><path d=\"" + triangle +
          "\" stroke=\"#000\" stroke-width=\"1.3\"/></g>\n");
  doc.put("<linearGradient id=\"scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">");
  const auto stops = svg_viridis();
  for (std::size_t k = 0; k < stops.size(); ++k) {
    doc.put("<stop offset=\"" +
            fixed(static_cast<double>(k) / static_cast<double>(stops.size() - 1), 4) +
            "\" stop-color=\"" + hex(stops[k]) + "\"/>");
  }
  doc.put("</linearGradient>\n</defs>\n");
}

// The field, row NY at the top.
void put_field(Doc& doc, const Frame& f, const SvgField& field, const SvgScale& scale) {
  if (field.nx == 0 || field.ny == 0) {
    doc.text(f.x0 + f.w / 2, f.y0 + f.h / 2, "no nodes", "text-anchor=\"middle\"");
    return;
  }
  std::string palette;
  for (const SvgRgb& c : svg_raster_palette()) {
    palette += static_cast<char>(c.r);
    palette += static_cast<char>(c.g);
    palette += static_cast<char>(c.b);
  }
  std::string indices;
  indices.reserve(static_cast<std::size_t>(field.nx * field.ny));
  for (int j = field.ny; j >= 1; --j) {
    for (int i = 1; i <= field.nx; ++i) {
      indices += static_cast<char>(scale.raster_index(field.at(i, j)));
    }
  }
  doc.put("<image x=\"" + px(f.x0) + "\" y=\"" + px(f.y0) + "\" width=\"" + px(f.w) +
          "\" height=\"" + px(f.h) +
          "\" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" "
          "style=\"image-rendering:pixelated\" xlink:href=\"data:image/png;base64,");
  doc.put(base64(png_indexed(field.nx, field.ny, palette, indices)));
  doc.put("\"/>\n");
}

// Integer tenths of a pixel, written as short decimals.
void put_tenths(std::string& out, std::int64_t v) {
  if (v < 0) {
    out += '-';
    v = -v;
  }
  out += std::to_string(v / 10);
  if (v % 10 != 0) {
    out += '.';
    out += static_cast<char>('0' + v % 10);
  }
}

// The path data of one contour in pixels at 0.1 px, relative moves after the
// first point, points closer than half a pixel to the last one dropped.
// Empty when nothing of it would show.
std::string contour_path(const Frame& f, const SvgContour& c) {
  std::vector<std::array<std::int64_t, 2>> pts;
  for (std::size_t i = 0; i < c.points.size(); ++i) {
    const std::array<std::int64_t, 2> p{std::llround(f.px_x(c.points[i].x) * 10),
                                        std::llround(f.px_y(c.points[i].y) * 10)};
    const bool end = !c.closed && i + 1 == c.points.size();
    if (!pts.empty()) {
      const auto dx = p[0] - pts.back()[0], dy = p[1] - pts.back()[1];
      if (dx * dx + dy * dy < 25 && !(end && (dx != 0 || dy != 0))) continue;
    }
    pts.push_back(p);
  }
  if (pts.size() < 2 || (c.closed && pts.size() < 3)) return {};
  std::string d = "M";
  put_tenths(d, pts[0][0]);
  d += ' ';
  put_tenths(d, pts[0][1]);
  d += 'l';
  for (std::size_t i = 1; i < pts.size(); ++i) {
    for (int a = 0; a < 2; ++a) {
      const auto delta =
          pts[i][static_cast<std::size_t>(a)] - pts[i - 1][static_cast<std::size_t>(a)];
      if (delta >= 0 && !(i == 1 && a == 0)) d += ' ';
      put_tenths(d, delta);
    }
  }
  if (c.closed) d += 'z';
  return d;
}

// Where contour labels may not go: labels already placed, and the wells'
// symbols (where they can) or at least the nodes at their centres.
struct LabelRoom {
  std::vector<Box> taken, symbols, centres;
};

LabelRoom label_room(const Frame& f, const std::vector<const SvgWell*>& shown) {
  LabelRoom room;
  for (const SvgWell* w : shown) {
    const double x = f.px_x(static_cast<double>(w->x)), y = f.px_y(static_cast<double>(w->y));
    room.symbols.push_back({x - f.r - 1, y - f.r - 1, x + f.r + 1, y + f.r + 1});
    room.centres.push_back({x - 2, y - 2, x + 2, y + 2});
  }
  return room;
}

// A label along the line, in ground-coloured halo and ink; nothing when the
// line is too short or no place along it is free.
void place_label(std::string& labels, LabelRoom& room, const Frame& f, const SvgContour& c,
                 const std::string& s, SvgRgb ground, const std::string& ink) {
  std::vector<std::array<double, 2>> p;
  for (const SvgPoint& q : c.points) p.push_back({f.px_x(q.x), f.px_y(q.y)});
  if (c.closed && !p.empty()) p.push_back(p.front());
  double length = 0;
  for (std::size_t i = 1; i < p.size(); ++i) {
    length += std::hypot(p[i][0] - p[i - 1][0], p[i][1] - p[i - 1][1]);
  }
  const double w = kCharWidth * static_cast<double>(s.size() > 3 ? s.size() - 1 : s.size()) + 4;
  if (length < 3 * w) return;
  // The point at a given distance along the line.
  auto along = [&](double at) {
    double walked = 0;
    for (std::size_t i = 1; i < p.size(); ++i) {
      const double seg = std::hypot(p[i][0] - p[i - 1][0], p[i][1] - p[i - 1][1]);
      if (walked + seg >= at && seg > 0) {
        const double u = (at - walked) / seg;
        return std::array<double, 2>{p[i - 1][0] + u * (p[i][0] - p[i - 1][0]),
                                     p[i - 1][1] + u * (p[i][1] - p[i - 1][1])};
      }
      walked += seg;
    }
    return p.back();
  };
  // The middle first, then every 15 px further out to either side, until a
  // place is free; over a crowd of wells, a place free of their centres will
  // do.
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<Box>& wells = pass == 0 ? room.symbols : room.centres;
    for (double off = 0; std::fabs(off) < length / 2 - w; off = off > 0 ? -off : 15 - off) {
      const double at = length / 2 + off;
      const auto [x, y] = along(at);
      const auto before = along(at - w / 2), after = along(at + w / 2);
      double angle =
          std::atan2(after[1] - before[1], after[0] - before[0]) * 180 / std::numbers::pi;
      if (angle > 90) angle -= 180;
      if (angle < -90) angle += 180;
      const double half = w / 2 + 2, rad = angle * std::numbers::pi / 180;
      const double ex = std::fabs(std::cos(rad)) * half + std::fabs(std::sin(rad)) * 7;
      const double ey = std::fabs(std::sin(rad)) * half + std::fabs(std::cos(rad)) * 7;
      const Box b{x - ex, y - ey, x + ex, y + ey};
      if (b.x0 < f.x0 || b.x1 > f.x0 + f.w || b.y0 < f.y0 || b.y1 > f.y0 + f.h) continue;
      auto hits = [&b](const Box& o) { return b.overlaps(o); };
      if (std::any_of(room.taken.begin(), room.taken.end(), hits) ||
          std::any_of(wells.begin(), wells.end(), hits)) {
        continue;
      }
      room.taken.push_back(b);
      const std::string place = "transform=\"translate(" + px(x) + " " + px(y) + ") rotate(" +
                                fixed(angle, 1) + ")\" text-anchor=\"middle\"";
      labels += "<text " + place + " y=\"3.5\" font-size=\"10\" fill=\"" + hex(ground) +
                "\" stroke=\"" + hex(ground) + "\" stroke-width=\"4\">" + escaped(s) + "</text>\n";
      labels += "<text " + place + " y=\"3.5\" font-size=\"10\" fill=\"" + ink +
                "\" class=\"contour-label\">" + escaped(s) + "</text>\n";
      return;
    }
  }
}

// A ring that fits inside a well's symbol is the cone of that well seen
// within one node; it would only hide the colour of the well's own node.
class SymbolRings {
 public:
  SymbolRings(const Frame& f, const std::vector<const SvgWell*>& shown)
      : f_(f), reach_(static_cast<int>(std::ceil((f.r + 1) / f.k)) + 1) {
    for (const SvgWell* w : shown) {
      at_[key(static_cast<double>(w->x), static_cast<double>(w->y))].push_back(w);
    }
  }
  bool inside(const SvgContour& c) const {
    const SvgPoint& a = c.points.front();
    for (int dj = -reach_; dj <= reach_; ++dj) {
      for (int di = -reach_; di <= reach_; ++di) {
        const auto hit = at_.find(key(a.x + di, a.y + dj));
        if (hit == at_.end()) continue;
        for (const SvgWell* w : hit->second) {
          const double wx = static_cast<double>(w->x), wy = static_cast<double>(w->y);
          if (std::all_of(c.points.begin(), c.points.end(), [&](const SvgPoint& q) {
                return std::hypot(q.x - wx, q.y - wy) * f_.k <= f_.r + 1;
              })) {
            return true;
          }
        }
      }
    }
    return false;
  }

 private:
  static std::int64_t key(double x, double y) {
    return static_cast<std::int64_t>(std::lround(x)) * 1000 + std::lround(y);
  }
  const Frame& f_;
  int reach_;
  std::unordered_map<std::int64_t, std::vector<const SvgWell*>> at_;
};

// Contours: negative levels (mounds) dashed, zero heavier. Each line takes the
// dark or light ink that stands out from the field's colour at its own level.
void put_contours(Doc& doc, const Frame& f, const SvgField& field, const SvgScale& scale,
                  const SvgLevels& levels, const std::vector<const SvgWell*>& shown) {
  if (field.nx == 0 || field.ny == 0) return;
  LabelRoom room = label_room(f, shown);
  const SymbolRings rings(f, shown);
  std::string labels;
  doc.put("<g fill=\"none\" stroke-linejoin=\"round\">\n");
  for (std::int64_t k = levels.first; k <= levels.last && levels.mantissa != 0; ++k) {
    const double level = levels.value(k);
    const SvgRgb ground = scale.colour(static_cast<float>(level));
    const std::string ink = luminance(ground) > 135 ? "#1e1e1e" : "#ffffff";
    std::string d;
    auto contours = svg_contours(field, level);
    std::erase_if(contours, [&](const SvgContour& c) { return c.closed && rings.inside(c); });
    for (const SvgContour& c : contours) d += contour_path(f, c);
    if (d.empty()) continue;
    doc.put("<path class=\"contour\" stroke=\"" + ink + "\" stroke-width=\"" +
            (k == 0 ? "1.6" : "0.9") + "\"");
    if (k < 0) doc.put(" stroke-dasharray=\"4 2.5\"");
    doc.put(" d=\"" + d + "\"/>\n");
    for (const SvgContour& c : contours)
      place_label(labels, room, f, c, levels.label(k), ground, ink);
  }
  doc.put("</g>\n");
  doc.put(labels);
}

struct WellKinds {
  bool pumping = false, recharge = false;
};

WellKinds put_wells(Doc& doc, const Frame& f, const std::vector<const SvgWell*>& shown) {
  WellKinds kinds;
  for (const SvgWell* w : shown) {
    const bool recharge = w->q < 0;
    (recharge ? kinds.recharge : kinds.pumping) = true;
    doc.put(std::string("<use xlink:href=\"#") + (recharge ? "recharge" : "pumping") + "\" x=\"" +
            px(f.px_x(static_cast<double>(w->x))) + "\" y=\"" +
            px(f.px_y(static_cast<double>(w->y))) + "\"/>\n");
  }
  return kinds;
}

// The frame on whole pixels at the raster's edge, where it covers no node's
// centre; axes in feet east and north of the reference point, in node units
// when the spacing is zero.
void put_axes(Doc& doc, const Frame& f, const SvgMap& map) {
  const double frame_x0 = std::ceil(f.x0) - 0.5, frame_y0 = std::ceil(f.y0) - 0.5;
  const double frame_x1 = std::floor(f.x0 + f.w) + 0.5, frame_y1 = std::floor(f.y0 + f.h) + 0.5;
  doc.put("<rect x=\"" + px(frame_x0) + "\" y=\"" + px(frame_y0) + "\" width=\"" +
          px(frame_x1 - frame_x0) + "\" height=\"" + px(frame_y1 - frame_y0) +
          "\" fill=\"none\" stroke=\"#333\" stroke-width=\"1\"/>\n");
  const double feet = map.DX != 0 ? map.DX : 1;
  const std::string unit = map.DX != 0 ? "feet" : "nodes";
  std::string ticks;
  auto axis = [&](bool east, int n) {
    const double a = 0.5 * feet, b = (n + 0.5) * feet;
    const SvgLevels t = svg_round_levels(std::min(a, b), std::max(a, b), 4, 8, true);
    double last = -1e9;  // where the last label went; crowded ones are left out
    for (std::int64_t k = t.first; k <= t.last && t.mantissa != 0; ++k) {
      const double node = t.value(k) / feet;
      const std::string label = t.label(k);
      if (east) {
        const double x = f.px_x(node);
        ticks += "M" + px(x) + " " + px(frame_y1) + "v5";
        if (std::fabs(x - last) < kCharWidth * static_cast<double>(label.size()) + 10) continue;
        last = x;
        doc.text(x, frame_y1 + 18, label, "text-anchor=\"middle\"");
      } else {
        const double y = f.px_y(node);
        ticks += "M" + px(frame_x0) + " " + px(y) + "h-5";
        if (std::fabs(y - last) < 14) continue;
        last = y;
        doc.text(frame_x0 - 8, y + 4, label, "text-anchor=\"end\"");
      }
    }
  };
  axis(true, f.nx);
  axis(false, f.ny);
  doc.put("<path stroke=\"#333\" d=\"" + ticks + "\"/>\n");
  doc.text(f.x0 + f.w / 2, f.y0 + f.h + 38, "distance east, " + unit, "text-anchor=\"middle\"");
  const double x = 22, y = f.y0 + f.h / 2;
  doc.text(
      0, 0, "distance north, " + unit,
      "text-anchor=\"middle\" transform=\"translate(" + px(x) + " " + px(y) + ") rotate(-90)\"");
}

void put_north_arrow(Doc& doc, const Frame& f) {
  const double x = f.legend_x + 12, y = kTop;
  doc.put("<path d=\"M" + px(x) + " " + px(y + 14) + "l8 24l-8 -6l-8 6z\" fill=\"#222\"/>\n");
  doc.text(x, y + 10, "N", "text-anchor=\"middle\" font-weight=\"bold\" font-size=\"13\"");
}

// The colour bar (the highest mound at the top, the deepest drawdown at the
// bottom, zero marked), then the symbols.
void put_legend(Doc& doc, const Frame& f, const SvgScale& scale, const SvgLevels& levels,
                bool tenth, WellKinds kinds) {
  const double x = f.legend_x;
  double y = kTop + 66;
  doc.text(x, y, tenth ? "Drawdown \xC3\xB7 10, feet" : "Drawdown, feet", "font-weight=\"bold\"");
  if (tenth) {
    y += 15;
    doc.text(x, y, "values are one tenth", "font-size=\"10\"");
    y += 13;
    doc.text(x, y, "of the drawdown", "font-size=\"10\"");
  }
  const double bar_y = y + 12, bar_w = 18, bar_h = 250;
  doc.put("<rect x=\"" + px(x) + "\" y=\"" + px(bar_y) + "\" width=\"" + px(bar_w) +
          "\" height=\"" + px(bar_h) +
          "\" fill=\"url(#scale)\" stroke=\"#333\" stroke-width=\"0.8\"/>\n");
  std::vector<double> used_y;
  std::string ticks;
  auto tick = [&](double value, const std::string& s, bool strong) {
    const double yy = bar_y + (1 - scale.position(static_cast<float>(value))) * bar_h;
    for (double u : used_y) {
      if (std::fabs(u - yy) < 12) return;
    }
    used_y.push_back(yy);
    ticks += "M" + px(x + bar_w) + " " + px(yy) + "h" + (strong ? "9" : "5");
    doc.text(x + bar_w + 12, yy + 4, s, strong ? "font-weight=\"bold\"" : "");
  };
  tick(0, "0", true);
  if (scale.hi > 0) {
    tick(static_cast<double>(scale.hi), significant(static_cast<double>(scale.hi)), false);
  }
  if (scale.lo < 0) {
    tick(static_cast<double>(scale.lo), significant(static_cast<double>(scale.lo)), false);
  }
  for (std::int64_t k = levels.first; k <= levels.last && levels.mantissa != 0; ++k) {
    tick(levels.value(k), levels.label(k), false);
  }
  doc.put("<path stroke=\"#333\" d=\"" + ticks + "\"/>\n");
  y = bar_y + bar_h + 20;
  if (scale.lo < 0) {
    doc.text(x, y, "negative: the water level rises", "font-size=\"10\"");
    y += 14;
  }
  y += 10;
  auto entry = [&](const std::string& symbol, const std::string& s) {
    doc.put(symbol);
    doc.text(x + 22, y + 4, s);
    y += 22;
  };
  if (kinds.pumping) {
    entry("<use xlink:href=\"#pumping\" x=\"" + px(x + 8) + "\" y=\"" + px(y) + "\"/>\n",
          "pumping well");
  }
  if (kinds.recharge) {
    entry("<use xlink:href=\"#recharge\" x=\"" + px(x + 8) + "\" y=\"" + px(y) + "\"/>\n",
          "recharge well");
  }
  if (scale.has_gaps) {
    entry("<rect x=\"" + px(x + 2) + "\" y=\"" + px(y - 6) +
              "\" width=\"12\" height=\"12\" fill=\"" + hex(kSvgNoData) +
              "\" stroke=\"#333\" stroke-width=\"0.8\"/>\n",
          "no data");
  }
}

}  // namespace

std::string svg_map(const SvgMap& map) {
  const SvgField field = svg_field(map);
  const SvgScale scale = svg_scale(field);
  const Frame f = frame_of(field);
  const SvgLevels levels =
      svg_contour_levels(static_cast<double>(scale.data_min), static_cast<double>(scale.data_max));
  const std::vector<const SvgWell*> shown = wells_shown(map, f);

  const bool tenth = map.IDISP >= 2;
  const std::string title = std::string(tenth ? "One tenth of the drawdown" : "Drawdown") +
                            " after " + setting(map.TDAYS) + " days of pumping";
  const std::string subtitle = "T = " + setting(map.T) + " gpd/ft,  S = " + setting(map.S) +
                               ",  t = " + setting(map.TDAYS) + " days;  " +
                               std::to_string(map.NX) + " \xC3\x97 " + std::to_string(map.NY) +
                               " nodes, " + std::to_string(map.DX) + " ft apart";

  Doc doc;
  doc.out.reserve(200000);
  put_head(doc, f, title);
  put_defs(doc, f);
  doc.put("<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
  doc.text(kLeft, 26, title, "font-size=\"16\" font-weight=\"bold\"");
  doc.text(kLeft, 46, subtitle, "font-size=\"12\"");
  put_field(doc, f, field, scale);
  put_contours(doc, f, field, scale, levels, shown);
  const WellKinds kinds = put_wells(doc, f, shown);
  put_axes(doc, f, map);
  put_north_arrow(doc, f);
  put_legend(doc, f, scale, levels, tenth, kinds);
  doc.put("</svg>\n");
  return std::move(doc.out);
}

}  // namespace report
