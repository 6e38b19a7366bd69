// The field: one embedded palette PNG, one pixel per node, stored
// uncompressed (a 300 by 300 grid costs 90 kB before base64), and the contour
// lines over it, traced on the same nodes so that lines and colours agree at
// every node.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/base64.h"
#include "report/png.h"
#include "report/svg_pieces.h"

namespace report::svg {
namespace {

double luminance(SvgRgb c) {
  return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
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

// A ring that fits inside a well's symbol is the cone of that well seen
// within one node; it would only hide the colour of the well's own node.
struct SymbolRings {
  double k = 0, r = 0;
  int reach = 0;
  std::unordered_map<std::int64_t, std::vector<const SvgWell*>> at;
};

std::int64_t node_key(double x, double y) {
  return static_cast<std::int64_t>(std::lround(x)) * 1000 + std::lround(y);
}

SymbolRings symbol_rings(const Frame& f, const std::vector<WellMark>& wells) {
  SymbolRings rings{f.k, f.r, static_cast<int>(std::ceil((f.r + 1) / f.k)) + 1, {}};
  for (const WellMark& m : wells) {
    rings.at[node_key(static_cast<double>(m.well->x), static_cast<double>(m.well->y))].push_back(
        m.well);
  }
  return rings;
}

bool inside_symbol(const SymbolRings& rings, const SvgContour& c) {
  const SvgPoint& a = c.points.front();
  for (int dj = -rings.reach; dj <= rings.reach; ++dj) {
    for (int di = -rings.reach; di <= rings.reach; ++di) {
      const auto hit = rings.at.find(node_key(a.x + di, a.y + dj));
      if (hit == rings.at.end()) continue;
      for (const SvgWell* w : hit->second) {
        const double wx = static_cast<double>(w->x), wy = static_cast<double>(w->y);
        if (std::all_of(c.points.begin(), c.points.end(), [&](const SvgPoint& q) {
              return std::hypot(q.x - wx, q.y - wy) * rings.k <= rings.r + 1;
            })) {
          return true;
        }
      }
    }
  }
  return false;
}

// A label along the line in a halo of the field's colour; over a crowd of
// wells, a place clear of their centres will do.
bool put_contour_label(std::string& labels, Labels& room, const Frame& f, const SvgContour& c,
                       const std::string& s, SvgRgb ground, const std::string& ink, double least) {
  std::vector<SvgPixel> line;
  for (const SvgPoint& q : c.points) line.push_back({f.px_x(q.x), f.px_y(q.y)});
  if (c.closed && !line.empty()) line.push_back(line.front());
  const double w = kCharWidth * (chars(s) > 3 ? chars(s) - 1 : chars(s)) + 4;
  for (const SvgTaken* wells : {&room.symbols, &room.centres}) {
    const std::array<const SvgTaken*, 3> avoid = {&room.taken, wells, &room.leaders};
    const auto spot = svg_spot_along(line, w, f.plot(), avoid, least);
    if (!spot) continue;
    svg_take(room.taken, spot->box);
    const std::string place = "transform=\"translate(" + px(spot->x) + " " + px(spot->y) +
                              ") rotate(" + svg_fixed(spot->angle, 1) +
                              ")\" text-anchor=\"middle\"";
    labels += "<text " + place + " y=\"4.5\" fill=\"" + svg_hex(ground) + "\" stroke=\"" +
              svg_hex(ground) + "\" stroke-width=\"4\">" + svg_escaped(s) + "</text>\n";
    labels += "<text " + place + " y=\"4.5\" fill=\"" + ink + "\" class=\"contour-label\">" +
              svg_escaped(s) + "</text>\n";
    return true;
  }
  return false;
}

// Every corner of node (I, J)'s cell beyond one and the same line.
bool cell_beyond(const model::Boundaries& b, int I, int J) {
  for (std::size_t k = 0; k < b.lines.size() && k < b.inside.size(); ++k) {
    bool all = true;
    for (const double dx : {-0.5, 0.5}) {
      for (const double dy : {-0.5, 0.5}) {
        all = all && model::side_of(b.lines[k], I + dx, J + dy) == -b.inside[k];
      }
    }
    if (all) return true;
  }
  return false;
}

}  // namespace

void put_field(Doc& doc, const Frame& f, const SvgField& field, const SvgScale& scale) {
  if (field.nx == 0 || field.ny == 0) {
    doc.text(f.x0 + f.w / 2, f.y0 + f.h / 2, "no nodes", "text-anchor=\"middle\"");
    return;
  }
  std::string palette;
  for (const SvgRgb& c : scale.raster_palette()) {
    palette += static_cast<char>(c.r);
    palette += static_cast<char>(c.g);
    palette += static_cast<char>(c.b);
  }
  std::string indices;
  indices.reserve(static_cast<std::size_t>(field.nx * field.ny));
  for (int j = field.ny; j >= 1; --j) {
    for (int i = 1; i <= field.nx; ++i) {
      const bool beyond = field.boundaries != nullptr && cell_beyond(*field.boundaries, i, j);
      indices +=
          static_cast<char>(beyond ? scale.outside_index() : scale.raster_index(field.at(i, j)));
    }
  }
  const double x = f.px_x(0.5), y = f.px_y(field.ny + 0.5);
  const double w = field.nx * f.k, h = field.ny * f.k;
  doc.put("<image x=\"" + px(x) + "\" y=\"" + px(y) + "\" width=\"" + px(w) + "\" height=\"" +
          px(h) +
          "\" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" "
          "style=\"image-rendering:pixelated\" xlink:href=\"data:image/png;base64,");
  doc.put(base64(png_indexed(field.nx, field.ny, palette, indices)));
  doc.put("\"/>\n");
  if (f.win.wide != field.nx || f.win.high != field.ny) {
    doc.put("<rect x=\"" + px(x) + "\" y=\"" + px(y) + "\" width=\"" + px(w) + "\" height=\"" +
            px(h) + "\" fill=\"none\" stroke=\"#666\" stroke-width=\"0.8\"/>\n");
  }
}

void put_contours(Doc& doc, const Frame& f, const SvgField& field, const SvgScale& scale,
                  const SvgLevels& levels, const std::vector<WellMark>& wells, Labels& room) {
  if (field.nx == 0 || field.ny == 0) return;
  const SymbolRings rings = symbol_rings(f, wells);
  std::string labels;
  doc.put("<g fill=\"none\" stroke-linejoin=\"round\">\n");
  for (std::int64_t k = levels.first; k <= levels.last && levels.mantissa != 0; ++k) {
    // Zero divides rising nodes from all others, also from nodes at exactly
    // zero, which lie beyond every well's reach.
    const double level = k == 0 ? -std::numeric_limits<double>::denorm_min() : levels.value(k);
    const SvgRgb ground = scale.colour(static_cast<float>(level));
    const std::string ink = luminance(ground) > 135 ? "#1e1e1e" : "#ffffff";
    std::string d;
    auto contours = svg_contours(field, level);
    if (k != 0) {
      std::erase_if(contours,
                    [&](const SvgContour& c) { return c.closed && inside_symbol(rings, c); });
    }
    for (const SvgContour& c : contours) d += contour_path(f, c);
    if (d.empty()) continue;
    doc.put("<path class=\"contour\" stroke=\"" + ink + "\" stroke-width=\"" +
            (k == 0 ? "1.6" : "0.9") + "\"");
    if (k < 0) doc.put(" stroke-dasharray=\"4 2.5\"");
    doc.put(" d=\"" + d + "\"/>\n");
    // A label on every line long enough for three; a level without one has
    // it on the first line that can hold one at all.
    bool labelled = false;
    for (const SvgContour& c : contours) {
      labelled = put_contour_label(labels, room, f, c, levels.label(k), ground, ink, 3) || labelled;
    }
    for (std::size_t n = 0; !labelled && n < contours.size(); ++n) {
      labelled = put_contour_label(labels, room, f, contours[n], levels.label(k), ground, ink, 1.2);
    }
  }
  doc.put("</g>\n");
  doc.put(labels);
}

}  // namespace report::svg
