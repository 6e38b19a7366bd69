// Straight boundaries on the plot: the area beyond them in a neutral tone,
// over the raster so that its edge is the line itself and not the nodes'
// staircase, and each line across the whole plot, drawn by its kind.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "report/svg_pieces.h"

namespace report::svg {
namespace {

using model::Boundary;
using model::BoundaryKind;

const char* const kConstantHeadInk = "#1565c0";
const char* const kNoFlowInk = "#383838";

struct Point {
  double x = 0, y = 0;
};

// The side of a boundary that holds the wells, as model::outside takes it.
int inside_of(const model::Boundaries& b, std::size_t k) {
  return k < b.inside.size() ? b.inside[k] : 1;
}

// Beyond line k by this much (> 0), in the units of its cross product.
double beyond(const model::Boundaries& b, std::size_t k, const Point& p) {
  const Boundary& l = b.lines[k];
  const double cross = (l.x2 - l.x1) * (p.y - l.y1) - (l.y2 - l.y1) * (p.x - l.x1);
  return -cross * inside_of(b, k);
}

// The part of the convex polygon beyond line k.
std::vector<Point> beyond_part(const model::Boundaries& b, std::size_t k,
                               const std::vector<Point>& poly) {
  std::vector<Point> out;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point& p = poly[i];
    const Point& q = poly[(i + 1) % poly.size()];
    const double gp = beyond(b, k, p), gq = beyond(b, k, q);
    if (gp >= 0) out.push_back(p);
    if ((gp > 0 && gq < 0) || (gp < 0 && gq > 0)) {
      const double t = gp / (gp - gq);
      out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
    }
  }
  return out;
}

// The stretch of the line through the boundary's points inside the box, or
// nothing when the line misses it (or is no line).
bool across(const Boundary& l, double x0, double x1, double y0, double y1, Point& a, Point& b) {
  const double dx = l.x2 - l.x1, dy = l.y2 - l.y1;
  if (!(dx != 0 || dy != 0) || !std::isfinite(dx) || !std::isfinite(dy)) return false;
  double t0 = -std::numeric_limits<double>::infinity();
  double t1 = std::numeric_limits<double>::infinity();
  auto limit = [&](double p, double d, double lo, double hi) {
    if (d == 0) return p >= lo && p <= hi;
    const double ta = (lo - p) / d, tb = (hi - p) / d;
    t0 = std::max(t0, std::min(ta, tb));
    t1 = std::min(t1, std::max(ta, tb));
    return true;
  };
  if (!limit(l.x1, dx, x0, x1) || !limit(l.y1, dy, y0, y1) || !(t0 < t1)) return false;
  a = {l.x1 + t0 * dx, l.y1 + t0 * dy};
  b = {l.x1 + t1 * dx, l.y1 + t1 * dy};
  return true;
}

std::string line_path(double ax, double ay, double bx, double by) {
  return "M" + px(ax) + " " + px(ay) + "L" + px(bx) + " " + px(by);
}

// Short slanted strokes on the side beyond, as a map marks a wall.
std::string hatch(double ax, double ay, double bx, double by, double nx, double ny,
                  const SvgBox& plot) {
  const double len = std::hypot(bx - ax, by - ay);
  if (!(len > 0)) return {};
  const double ux = (bx - ax) / len, uy = (by - ay) / len;
  const double tx = 5 * nx + 2.5 * ux, ty = 5 * ny + 2.5 * uy;
  std::string d;
  for (double s = 4; s < len; s += 8) {
    const double x = ax + s * ux, y = ay + s * uy;
    const SvgBox tick{std::min(x, x + tx), std::min(y, y + ty), std::max(x, x + tx),
                      std::max(y, y + ty)};
    if (!tick.within(plot)) continue;
    d += "M" + px(x) + " " + px(y) + "l" + px(tx) + " " + px(ty);
  }
  return d;
}

}  // namespace

void put_outside(Doc& doc, const Frame& f, const SvgField& field) {
  if (field.boundaries == nullptr || field.nx == 0 || field.ny == 0) return;
  const model::Boundaries& b = *field.boundaries;
  const double e = field.nx + 0.5, n = field.ny + 0.5;
  const std::vector<Point> cells = {{0.5, 0.5}, {e, 0.5}, {e, n}, {0.5, n}};
  for (std::size_t k = 0; k < b.lines.size(); ++k) {
    const std::vector<Point> part = beyond_part(b, k, cells);
    if (part.size() < 3) continue;
    std::string d;
    for (const Point& p : part)
      d += (d.empty() ? "M" : "L") + px(f.px_x(p.x)) + " " + px(f.px_y(p.y));
    doc.put("<path class=\"outside\" d=\"" + d + "z\" fill=\"" + svg_hex(kSvgOutside) + "\"/>\n");
  }
}

void put_boundaries(Doc& doc, const Frame& f, const model::Boundaries& b, Kinds& kinds) {
  const Window& w = f.win;
  const SvgBox plot = f.plot();
  for (std::size_t k = 0; k < b.lines.size(); ++k) {
    const Boundary& l = b.lines[k];
    Point p, q;
    if (!across(l, w.west, w.west + w.wide, w.north - w.high, w.north, p, q)) continue;
    const double ax = f.px_x(p.x), ay = f.px_y(p.y), bx = f.px_x(q.x), by = f.px_y(q.y);
    const std::string d = line_path(ax, ay, bx, by);
    doc.put("<path d=\"" + d +
            "\" stroke=\"#fff\" stroke-width=\"5.5\" stroke-opacity=\"0.8\"/>\n");
    if (l.kind == BoundaryKind::constant_head) {
      kinds.constant_head = true;
      doc.put("<path class=\"boundary-constant-head\" d=\"" + d + "\" stroke=\"" +
              kConstantHeadInk + "\" stroke-width=\"3\"/>\n");
      continue;
    }
    kinds.no_flow = true;
    doc.put("<path class=\"boundary-no-flow\" d=\"" + d + "\" stroke=\"" + kNoFlowInk +
            "\" stroke-width=\"2.5\"/>\n");
    // The outward normal in pixels: y grows down the page.
    const double dx = l.x2 - l.x1, dy = l.y2 - l.y1, len = std::hypot(dx, dy);
    const double side = -inside_of(b, k);
    const double nx = side * -dy / len, ny = -(side * dx / len);
    const std::string ticks = hatch(ax, ay, bx, by, nx, ny, plot);
    if (!ticks.empty()) {
      doc.put("<path class=\"boundary-hatch\" d=\"" + ticks + "\" stroke=\"" + kNoFlowInk +
              "\" stroke-width=\"1.2\"/>\n");
    }
  }
}

std::string boundary_sample(model::BoundaryKind kind, double x, double y) {
  const std::string d = line_path(x, y, x + 16, y);
  if (kind == BoundaryKind::constant_head) {
    return "<path d=\"" + d + "\" stroke=\"" + kConstantHeadInk + "\" stroke-width=\"3\"/>\n";
  }
  std::string ticks;
  for (double s = 2; s < 16; s += 5) ticks += "M" + px(x + s) + " " + px(y) + "l2 5";
  return "<path d=\"" + d + "\" stroke=\"" + kNoFlowInk + "\" stroke-width=\"2.5\"/>\n<path d=\"" +
         ticks + "\" stroke=\"" + kNoFlowInk + "\" stroke-width=\"1.2\"/>\n";
}

}  // namespace report::svg
