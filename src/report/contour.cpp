#include "report/contour.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace report {
namespace {

const char* const kMinus = "\xE2\x88\x92";  // U+2212

double pow10(int e) {
  if (e < 0 || e > 22) return std::pow(10.0, e);
  double p = 1;
  for (int i = 0; i < e; ++i) p *= 10;  // exact up to 1e22
  return p;
}

// ---- marching squares

// The sides of a cell, and the crossings on them that a case joins: from one
// crossing to the next with the high corners on the left.
enum Side : std::uint8_t { kB, kR, kT, kL };
struct Pair {
  Side from, to;
};
struct Case {
  int count;
  std::array<Pair, 2> pairs;
};

// By the corners above the level: bottom left 1, bottom right 2, top right 4,
// top left 8. Saddles (5 and 10) as when their centre is below the level.
constexpr std::array<Case, 16> kCases = {{
    {0, {}},
    {1, {{{kB, kL}}}},
    {1, {{{kR, kB}}}},
    {1, {{{kR, kL}}}},
    {1, {{{kT, kR}}}},
    {2, {{{kB, kL}, {kT, kR}}}},
    {1, {{{kT, kB}}}},
    {1, {{{kT, kL}}}},
    {1, {{{kL, kT}}}},
    {1, {{{kB, kT}}}},
    {2, {{{kR, kB}, {kL, kT}}}},
    {1, {{{kR, kT}}}},
    {1, {{{kL, kR}}}},
    {1, {{{kB, kR}}}},
    {1, {{{kL, kB}}}},
    {0, {}},
}};
// Saddles whose centre is above the level: the high corners joined.
constexpr Case kHighSaddle5 = {2, {{{kB, kR}, {kT, kL}}}};
constexpr Case kHighSaddle10 = {2, {{{kL, kB}, {kR, kT}}}};

const Case& case_of(int corners, bool centre_high) {
  if (centre_high && corners == 5) return kHighSaddle5;
  if (centre_high && corners == 10) return kHighSaddle10;
  return kCases[static_cast<std::size_t>(corners)];
}

// A crossing lies on the grid edge from node (i, j) east (even key) or north
// (odd key); both cells beside an edge compute the same point from the key.
struct Edges {
  int row = 0;  // keys per row of nodes
  int east(int i, int j) const { return 2 * (j * row + i); }
  int north(int i, int j) const { return 2 * (j * row + i) + 1; }
  // The nodes at the ends of the edge.
  std::array<int, 4> ends(int key) const {
    const int node = key / 2, i = node % row, j = node / row;
    return {i, j, (key & 1) ? i : i + 1, (key & 1) ? j + 1 : j};
  }
};

struct Segment {
  int from, to;
};

std::vector<SvgContour> join(const std::vector<Segment>& segs, auto point) {
  std::vector<SvgContour> lines;
  std::unordered_map<int, std::size_t> starting;
  std::unordered_set<int> ending;
  starting.reserve(segs.size());
  ending.reserve(segs.size());
  for (std::size_t s = 0; s < segs.size(); ++s) {
    starting[segs[s].from] = s;
    ending.insert(segs[s].to);
  }
  std::vector<bool> used(segs.size(), false);
  auto trace = [&](std::size_t s) {
    SvgContour line;
    line.points.push_back(point(segs[s].from));
    while (!used[s]) {
      used[s] = true;
      const auto next = starting.find(segs[s].to);
      if (next == starting.end()) {
        line.points.push_back(point(segs[s].to));
        break;
      }
      if (used[next->second]) {
        line.closed = true;
        break;
      }
      line.points.push_back(point(segs[s].to));
      s = next->second;
    }
    lines.push_back(std::move(line));
  };
  // Open lines first, from their ends; what is left are rings.
  for (std::size_t s = 0; s < segs.size(); ++s) {
    if (!used[s] && !ending.contains(segs[s].from)) trace(s);
  }
  for (std::size_t s = 0; s < segs.size(); ++s) {
    if (!used[s]) trace(s);
  }
  return lines;
}

// ---- clipping to the aquifer

// How far inside every boundary the point is, by the sign of each line's
// cross product as model::side_of takes it: the least over the lines, never
// below 0 inside.
struct Inside {
  const model::Boundaries& b;
  double of(std::size_t k, const SvgPoint& p) const {
    const model::Boundary& l = b.lines[k];
    const double cross = (l.x2 - l.x1) * (p.y - l.y1) - (l.y2 - l.y1) * (p.x - l.x1);
    return k < b.inside.size() ? cross * b.inside[k] : cross;
  }
  bool holds(const SvgPoint& p) const {
    for (std::size_t k = 0; k < b.lines.size(); ++k) {
      if (of(k, p) < 0) return false;
    }
    return true;
  }
};

// The parts of an open line inside every boundary, each ended on the line it
// meets: the inside is convex, so each segment keeps one stretch at most.
void clip_open(const Inside& in, const std::vector<SvgPoint>& pts, std::vector<SvgContour>& out) {
  bool joined = false;  // the last segment kept reached its end
  for (std::size_t s = 0; s + 1 < pts.size(); ++s) {
    const SvgPoint a = pts[s], b = pts[s + 1];
    double t0 = 0, t1 = 1;
    for (std::size_t k = 0; k < in.b.lines.size() && t0 <= t1; ++k) {
      const double ga = in.of(k, a), gb = in.of(k, b);
      if (ga < 0 && gb < 0) t0 = 2;
      if (ga < 0 && gb >= 0) t0 = std::max(t0, ga / (ga - gb));
      if (gb < 0 && ga >= 0) t1 = std::min(t1, ga / (ga - gb));
    }
    if (!(t0 < t1)) {
      joined = false;
      continue;
    }
    auto at = [&](double t) { return SvgPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; };
    if (!joined || t0 > 0) out.push_back({{t0 > 0 ? at(t0) : a}, false});
    out.back().points.push_back(t1 < 1 ? at(t1) : b);
    joined = !(t1 < 1);
  }
}

std::vector<SvgContour> clipped(std::vector<SvgContour> lines, const model::Boundaries& b) {
  const Inside in{b};
  std::vector<SvgContour> out;
  for (SvgContour& c : lines) {
    const auto beyond = std::find_if(c.points.begin(), c.points.end(),
                                     [&](const SvgPoint& p) { return !in.holds(p); });
    if (beyond == c.points.end()) {
      out.push_back(std::move(c));
      continue;
    }
    // A ring cut open where it is beyond, so that no part is split in two.
    if (c.closed) {
      std::rotate(c.points.begin(), beyond, c.points.end());
      c.points.push_back(c.points.front());
    }
    clip_open(in, c.points, out);
  }
  return out;
}

}  // namespace

// ---- levels

double SvgLevels::value(std::int64_t k) const {
  const double n = static_cast<double>(k) * static_cast<double>(mantissa);
  return exponent >= 0 ? n * pow10(exponent) : n / pow10(-exponent);
}

std::string SvgLevels::label(std::int64_t k) const {
  const std::int64_t n = k * mantissa;
  if (n == 0) return "0";
  std::string s = n < 0 ? kMinus : "";
  if (exponent < -9 || exponent > 12) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value(k)));
    return s + std::string(buf, r.ptr);
  }
  std::string digits = std::to_string(n < 0 ? -n : n);
  if (exponent >= 0) return s + digits + std::string(static_cast<std::size_t>(exponent), '0');
  const auto decimals = static_cast<std::size_t>(-exponent);
  if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
  digits.insert(digits.size() - decimals, 1, '.');
  return s + digits;
}

// Ties go to the count nearest the band's middle.
SvgLevels svg_round_levels(double lo, double hi, int want_min, int want_max, bool inclusive) {
  SvgLevels best;
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return best;
  const double span = hi - lo;
  if (!std::isfinite(span)) return best;
  const int e0 = static_cast<int>(std::floor(std::log10(span / want_max)));
  double best_score = std::numeric_limits<double>::infinity();
  for (int e = e0 - 1; e <= e0 + 2; ++e) {
    for (int m : {1, 2, 5}) {
      SvgLevels c{m, e, 0, -1};
      const double step = m * pow10(e);
      auto above_lo = [&](std::int64_t k) {
        return inclusive ? c.value(k) >= lo : c.value(k) > lo;
      };
      auto below_hi = [&](std::int64_t k) {
        return inclusive ? c.value(k) <= hi : c.value(k) < hi;
      };
      const double k_lo = std::floor(lo / step), k_hi = std::ceil(hi / step);
      if (std::fabs(k_lo) > 9e15 || std::fabs(k_hi) > 9e15) continue;
      c.first = static_cast<std::int64_t>(k_lo);
      while (!above_lo(c.first)) ++c.first;
      while (above_lo(c.first - 1)) --c.first;
      c.last = static_cast<std::int64_t>(k_hi);
      while (!below_hi(c.last)) --c.last;
      while (below_hi(c.last + 1)) ++c.last;
      const double n = static_cast<double>(c.count());
      double score = n < want_min   ? (n > 0 ? want_min / n : 1e9)
                     : n > want_max ? n / want_max
                                    : 1.0;
      score += 1e-3 * std::fabs(std::log(std::max(n, 0.5) * 2 / (want_min + want_max)));
      if (score < best_score) {
        best_score = score;
        best = c;
      }
    }
  }
  return best;
}

SvgLevels svg_contour_levels(double lo, double hi, float interval, int max_levels) {
  if (!(interval > 0) || !std::isfinite(interval)) return svg_round_levels(lo, hi, 8, 15, false);
  SvgLevels levels;
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return levels;
  // The interval's shortest decimal, as digits and a power of ten.
  char buf[32];
  const auto end =
      std::to_chars(buf, buf + sizeof buf, interval, std::chars_format::scientific).ptr;
  const std::string text(buf, end);
  const auto e = text.find('e');
  std::string digits = text.substr(0, e);
  std::erase(digits, '.');
  const std::int64_t mantissa = std::stoll(digits);
  const int exponent = std::stoi(text.substr(e + 1)) - static_cast<int>(digits.size() - 1);
  // Then 2, 5, 10, 20, ... times the interval.
  for (int power = 0; power < 64; ++power) {
    for (std::int64_t times : {1, 2, 5}) {
      levels = {mantissa * times, exponent + power, 0, -1};
      const double step = levels.value(1);
      if (!(step > 0) || std::fabs(lo / step) > 9e15 || std::fabs(hi / step) > 9e15) continue;
      levels.first = static_cast<std::int64_t>(std::floor(lo / step));
      while (levels.value(levels.first) <= lo) ++levels.first;
      while (levels.value(levels.first - 1) > lo) --levels.first;
      levels.last = static_cast<std::int64_t>(std::ceil(hi / step));
      while (levels.value(levels.last) >= hi) --levels.last;
      while (levels.value(levels.last + 1) < hi) ++levels.last;
      if (levels.count() <= max_levels) return levels;
    }
  }
  return {};
}

SvgLevels svg_picture_levels(const SvgScale& scale, float interval) {
  const double lo = static_cast<double>(std::max(scale.data_min, scale.lo));
  const double hi = static_cast<double>(std::min(scale.data_max, scale.hi));
  SvgLevels levels = svg_contour_levels(lo, hi, interval);
  // A level this close to the data's own extreme rings a speck, or runs as
  // a sliver out to the edge; zero stays, to round every mound.
  const double near = (hi - lo) / 100;
  while (levels.count() > 0 && !scale.rise_extended() && levels.first != 0 &&
         levels.value(levels.first) < lo + near) {
    ++levels.first;
  }
  while (levels.count() > 0 && !scale.drawdown_extended() && levels.last != 0 &&
         levels.value(levels.last) > hi - near) {
    --levels.last;
  }
  return levels;
}

// ---- lines

std::vector<SvgContour> svg_contours(const SvgField& field, double level) {
  if (field.nx < 1 || field.ny < 1 || !std::isfinite(level)) return {};
  // Nodes 0 and nx + 1 (and 0 and ny + 1) stand on the edge of the outer cells.
  const int nx = field.nx, ny = field.ny;
  auto value = [&](int i, int j) {
    return static_cast<double>(field.at(std::clamp(i, 1, nx), std::clamp(j, 1, ny)));
  };
  auto place = [](int i, int n) { return std::clamp(static_cast<double>(i), 0.5, n + 0.5); };
  const Edges edges{nx + 2};
  auto point = [&](int key) {
    const auto [i, j, i2, j2] = edges.ends(key);
    const double a = value(i, j), b = value(i2, j2);
    const double t = std::clamp((level - a) / (b - a), 0.0, 1.0);
    const double x = place(i, nx), y = place(j, ny);
    return SvgPoint{x + t * (place(i2, nx) - x), y + t * (place(j2, ny) - y)};
  };

  std::vector<Segment> segs;
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const std::array<double, 4> corner = {value(i, j), value(i + 1, j), value(i + 1, j + 1),
                                            value(i, j + 1)};
      if (!std::all_of(corner.begin(), corner.end(), [](double v) { return std::isfinite(v); })) {
        continue;
      }
      int above = 0;
      for (std::size_t c = 0; c < 4; ++c) above |= corner[c] > level ? 1 << c : 0;
      const bool centre_high = (corner[0] + corner[1] + corner[2] + corner[3]) / 4 > level;
      const std::array<int, 4> key = {edges.east(i, j), edges.north(i + 1, j), edges.east(i, j + 1),
                                      edges.north(i, j)};
      const Case& c = case_of(above, centre_high);
      for (int p = 0; p < c.count; ++p) {
        const Pair& pair = c.pairs[static_cast<std::size_t>(p)];
        segs.push_back({key[pair.from], key[pair.to]});
      }
    }
  }
  std::vector<SvgContour> lines = join(segs, point);
  if (field.boundaries == nullptr || field.boundaries->lines.empty()) return lines;
  return clipped(std::move(lines), *field.boundaries);
}

}  // namespace report
