// Where everything goes: the window of node units the plot shows, the frame
// that maps it to pixels, the axes' coordinates, the marks and their labels.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "report/svg_pieces.h"

namespace report::svg {
namespace {

// Labels on the plot are 10 px: bold digits for the input's wells, upright
// names for the scheduled ones, italic names for observation points.
constexpr double kDigitWidth = 0.7 * kFontSize, kLabelEm = kFontSize;
// Label boxes: digits' and names' heights.
constexpr double kDigitHigh = 14, kNameHigh = 17;
// A label without a leader keeps this far from every mark but its own; one
// with a leader stands at most kFarthest off its mark, at kAtTheEdge for a
// point beyond the map.
constexpr double kClear = 3, kFarthest = 60, kAtTheEdge = 22;

// How far the window reaches beyond the grid on each side for an observation
// point, in nodes; points further out are pointed to from the edge.
int reach_of(int nx, int ny) {
  return std::max(1, std::max(nx, ny) / 4);
}

}  // namespace

double chars(std::string_view utf8) {
  return static_cast<double>(std::count_if(
      utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) >> 6) != 2; }));
}

std::string transmissivity_unit(const SvgMap& map) {
  return map.unit == "m" ? "m\xC2\xB2/day" : "gpd/ft";
}

Axes axes_of(const SvgMap& map) {
  // Without a spacing there is no distance, only node numbers.
  if (map.DX == 0) return {{}, {}, "distance east, nodes", "distance north, nodes"};
  const double dx = map.DX;
  if (map.map_axes) {
    return {{map.XLL - 0.5 * dx, dx, true},
            {map.YLL - 0.5 * dx, dx, true},
            "easting, " + map.unit,
            "northing, " + map.unit};
  }
  return {{0, dx}, {0, dx}, "distance east, " + map.unit, "distance north, " + map.unit};
}

std::vector<Tick> ticks_of(const Axis& axis, double from, double to) {
  const double a = axis.at(from), b = axis.at(to);
  const SvgLevels t = svg_round_levels(std::min(a, b), std::max(a, b), 4, 8, true);
  std::vector<Tick> ticks;
  for (std::int64_t k = t.first; k <= t.last && t.mantissa != 0; ++k) {
    ticks.push_back({axis.node(t.value(k)), axis.grouped ? svg_grouped(t.label(k)) : t.label(k)});
  }
  return ticks;
}

Window window_of(const SvgMap& map, int nx, int ny) {
  const int reach = reach_of(nx, ny);
  // Nodes beyond the grid that each side needs, one more than the point.
  auto beyond = [](double outside) {
    return outside > 0 ? static_cast<int>(std::ceil(outside)) + 1 : 0;
  };
  int west = 0, east = 0, south = 0, north = 0;
  for (const SvgObservation& o : map.observations) {
    const double x = static_cast<double>(o.x), y = static_cast<double>(o.y);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    const int w = beyond(0.5 - x), e = beyond(x - nx - 0.5), s = beyond(0.5 - y),
              n = beyond(y - ny - 0.5);
    if (std::max({w, e, s, n}) > reach) continue;
    west = std::max(west, w);
    east = std::max(east, e);
    south = std::max(south, s);
    north = std::max(north, n);
  }
  return {0.5 - west, ny + 0.5 + north, nx + west + east, ny + south + north};
}

Frame frame_of(const SvgField& field, const Window& win, double left, double top, double beyond) {
  Frame f;
  f.nx = std::max(field.nx, 1);
  f.ny = std::max(field.ny, 1);
  f.win = win;
  const int room = std::min(kPlotSize, static_cast<int>(kMaxWidth - left - kMargin - beyond));
  f.k = std::max(1, room / std::max(win.wide, win.high));
  // Node centres on pixel centres: a renderer that smooths the enlarged raster
  // still gives each node its own colour there.
  const double shift = static_cast<int>(f.k) % 2 == 0 ? 0.5 : 0.0;
  f.left = left;
  f.x0 = left + shift;
  f.y0 = top + shift;
  f.w = win.wide * f.k;
  f.h = win.high * f.k;
  f.r = std::clamp(f.k * 0.9, 4.0, 5.5);
  return f;
}

std::vector<WellMark> well_marks(const SvgMap& map, const Frame& f) {
  std::vector<WellMark> marks;
  const double reach = 1.2 * f.r + 1.5;
  const auto mark = [&](const SvgWell& w, int number, std::string name) {
    const double x = static_cast<double>(w.x), y = static_cast<double>(w.y);
    if (!f.win.contains(x, y)) return;
    const double px_x = f.px_x(x), px_y = f.px_y(y);
    marks.push_back({&w,
                     number,
                     px_x,
                     px_y,
                     {px_x - reach, px_y - reach, px_x + reach, px_y + reach},
                     std::move(name)});
  };
  for (std::size_t n = 0; n < map.wells.size(); ++n) {
    mark(map.wells[n], static_cast<int>(n + 1), {});
  }
  for (const SvgScheduledWell& w : map.scheduled) mark(w.well, 0, svg_clean_name(w.name));
  return marks;
}

std::vector<ObservationMark> observation_marks(const SvgMap& map, const Frame& f) {
  std::vector<ObservationMark> marks;
  const SvgBox plot = f.plot();
  for (const SvgObservation& o : map.observations) {
    const double x = static_cast<double>(o.x), y = static_cast<double>(o.y);
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    ObservationMark m{svg_clean_name(o.name), f.px_x(x), f.px_y(y), false, 0, 0, {}};
    if (!f.win.contains(x, y)) {
      // On the frame where the line from the plot's centre to the point
      // leaves it.
      const double cx = (plot.x0 + plot.x1) / 2, cy = (plot.y0 + plot.y1) / 2;
      const double ux = m.x - cx, uy = m.y - cy, len = std::hypot(ux, uy);
      const double t = std::min(ux != 0 ? (f.w / 2) / std::fabs(ux) : 1e300,
                                uy != 0 ? (f.h / 2) / std::fabs(uy) : 1e300);
      m = {m.name, cx + t * ux, cy + t * uy, true, ux / len, uy / len, {}};
    }
    if (m.beyond) {
      // The arrow's three corners, with its halo.
      const double len = 2.6 * f.r, half = 1.1 * f.r, bx = m.x - m.dx * len, by = m.y - m.dy * len;
      const double xs[] = {m.x, bx - m.dy * half, bx + m.dy * half};
      const double ys[] = {m.y, by + m.dx * half, by - m.dx * half};
      m.box = {*std::min_element(xs, xs + 3) - 1.5, *std::min_element(ys, ys + 3) - 1.5,
               *std::max_element(xs, xs + 3) + 1.5, *std::max_element(ys, ys + 3) + 1.5};
    } else {
      const double reach = 1.1 * f.r + 1.5;
      m.box = {m.x - reach, m.y - reach, m.x + reach, m.y + reach};
    }
    marks.push_back(std::move(m));
  }
  return marks;
}

Labels place_labels(const Frame& f, const std::vector<WellMark>& wells,
                    const std::vector<ObservationMark>& observations) {
  Labels l;
  // Symbols are taken in the order of the marks: the wells, then the points.
  for (const WellMark& m : wells) {
    svg_take(l.symbols, m.box);
    svg_take(l.centres, {m.x - 2, m.y - 2, m.x + 2, m.y + 2});
  }
  for (const ObservationMark& m : observations) {
    svg_take(l.symbols, m.box);
    svg_take(l.centres, {m.x - 2, m.y - 2, m.x + 2, m.y + 2});
  }
  const std::array<const SvgTaken*, 3> avoid = {&l.taken, &l.symbols, &l.leaders};
  // own: the mark's symbol; edge: where its leader starts, from its centre.
  auto place = [&](std::size_t own, double x, double y, double edge, double w, double h,
                   double reach) {
    Label label{};
    const auto accept = [&](const SvgSpot& spot) {
      label = {spot.box, spot.leader, {x, y}, {x, y}};
      const SvgBox& b = spot.box;
      if (!spot.leader) {
        const SvgBox near{b.x0 - kClear, b.y0 - kClear, b.x1 + kClear, b.y1 + kClear};
        return !svg_hits_other(l.symbols, near, {x, y});
      }
      const double tx = std::clamp(x, b.x0, b.x1), ty = std::clamp(y, b.y0, b.y1);
      const double dx = tx - x, dy = ty - y, len = std::hypot(dx, dy);
      if (len <= edge) return false;
      label.from = {x + dx / len * edge, y + dy / len * edge};
      label.to = {tx, ty};
      const double run = len - edge;
      for (double t = 0; t <= run; t += 1) {
        const double px_x = label.from.x + dx / len * t, px_y = label.from.y + dy / len * t;
        const SvgBox dot{px_x - 0.5, px_y - 0.5, px_x + 0.5, px_y + 0.5};
        if (svg_hits(l.taken, dot) || svg_hits_other(l.symbols, dot, {x, y})) return false;
      }
      return true;
    };
    const auto spot = svg_spot_beside(l.symbols.boxes[own], w, h, f.plot(), avoid, accept, reach);
    if (!spot) return std::optional<Label>{};
    svg_take(l.taken, label.box);
    if (label.leader) {
      const double dx = label.to.x - label.from.x, dy = label.to.y - label.from.y;
      const double len = std::hypot(dx, dy);
      for (double t = 0; t <= len; t += 2) {
        const double px_x = label.from.x + dx / len * t, px_y = label.from.y + dy / len * t;
        svg_take(l.leaders, {px_x - 1, px_y - 1, px_x + 1, px_y + 1});
      }
    }
    return std::optional<Label>{label};
  };
  const double well_edge = 1.2 * f.r + 1, point_edge = 1.1 * f.r + 1;
  l.wells.resize(wells.size());
  for (std::size_t n = 0; n < wells.size(); ++n) {
    const WellMark& m = wells[n];
    if (m.number == 0) continue;
    const double w = kDigitWidth * static_cast<double>(std::to_string(m.number).size()) + 3;
    l.wells[n] = place(n, m.x, m.y, well_edge, w, kDigitHigh, kFarthest);
    ++(l.wells[n] ? l.numbered : l.wells_without);
  }
  for (std::size_t n = 0; n < wells.size(); ++n) {
    const WellMark& m = wells[n];
    if (m.number != 0 || m.name.empty()) continue;
    l.wells[n] =
        place(n, m.x, m.y, well_edge, svg_text_ems(m.name) * kLabelEm + 3, kNameHigh, kFarthest);
    if (!l.wells[n]) ++l.names_without;
  }
  for (std::size_t n = 0; n < observations.size(); ++n) {
    const ObservationMark& m = observations[n];
    const double w = svg_text_ems(m.name) * kLabelEm + 3;
    if (m.name.empty()) {
      l.observations.emplace_back();
      continue;
    }
    // A leader leaves an arrow at its tip, on the edge.
    l.observations.push_back(place(wells.size() + n, m.x, m.y, m.beyond ? 1.5 : point_edge, w,
                                   kNameHigh, m.beyond ? kAtTheEdge : kFarthest));
    if (!l.observations.back()) ++l.points_without;
  }
  return l;
}

}  // namespace report::svg
