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
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace report {
namespace {

constexpr int kStride = 300;

// viridis, sampled at k / 32 and rounded to 8 bits; interpolated between.
constexpr std::array<std::array<std::uint8_t, 3>, 33> kViridis = {{
    {68, 1, 84},    {71, 13, 96},   {72, 24, 106},  {72, 35, 116},  {71, 45, 123},  {69, 54, 129},
    {66, 64, 134},  {63, 73, 137},  {59, 82, 139},  {55, 90, 141},  {51, 99, 141},  {47, 106, 142},
    {44, 114, 142}, {41, 122, 142}, {38, 129, 142}, {35, 137, 142}, {33, 144, 140}, {31, 152, 139},
    {31, 159, 136}, {33, 166, 133}, {40, 174, 128}, {49, 181, 123}, {62, 188, 116}, {76, 194, 108},
    {93, 201, 99},  {110, 206, 88}, {130, 211, 76}, {150, 216, 63}, {171, 220, 50}, {192, 223, 36},
    {213, 226, 26}, {234, 229, 26}, {253, 231, 37},
}};

constexpr SvgRgb kNoData{128, 128, 128};
// The raster quantises positions to 255 colours; palette entry 0 is no data.
constexpr int kSteps = 254;

const char* const kFont = "DejaVu Sans, Verdana, Arial, sans-serif";
const char* const kMinus = "\xE2\x88\x92";  // U+2212

struct Field {
  int nx = 0, ny = 0;
  const float* v = nullptr;
  float at(int i, int j) const {
    if (v == nullptr) return std::numeric_limits<float>::quiet_NaN();
    return v[static_cast<std::size_t>((j - 1) * kStride + (i - 1))];
  }
};

Field field_of(const SvgMap& map) {
  return {std::clamp(map.NX, 0, kStride), std::clamp(map.NY, 0, kStride), map.values};
}

SvgRgb table_colour(double t) {
  const double u = std::clamp(t, 0.0, 1.0) * 32.0;
  const int k = std::min(static_cast<int>(u), 31);
  const double f = u - k;
  const auto& a = kViridis[static_cast<std::size_t>(k)];
  const auto& b = kViridis[static_cast<std::size_t>(k + 1)];
  auto mix = [f](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * f));
  };
  return {mix(a[0], b[0]), mix(a[1], b[1]), mix(a[2], b[2])};
}

int colour_step(const SvgScale& scale, float v) {
  return static_cast<int>(std::lround(scale.position(v) * kSteps));
}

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

double pow10(int e) {
  if (e < 0 || e > 22) return std::pow(10.0, e);
  double p = 1;
  for (int i = 0; i < e; ++i) p *= 10;  // exact up to 1e22
  return p;
}

// ---- PNG: palette image, stored deflate blocks

constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}();

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (char ch : bytes) c = kCrcTable[(c ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::string_view bytes) {
  std::uint32_t a = 1, b = 0;
  for (char ch : bytes) {
    a = (a + static_cast<std::uint8_t>(ch)) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void put_chunk(std::string& png, std::string_view type, std::string_view data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  png += body;
  put32(png, crc32(body));
}

std::string zlib_stored(std::string_view raw) {
  std::string z = "\x78\x01";
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    const auto len = static_cast<std::uint16_t>(n);
    const auto nlen = static_cast<std::uint16_t>(~len);
    for (std::uint16_t v : {len, nlen}) {
      z += static_cast<char>(v & 0xFF);
      z += static_cast<char>(v >> 8);
    }
    z.append(raw.substr(at, n));
    at += n;
  } while (at < raw.size());
  put32(z, adler32(raw));
  return z;
}

// rows: top row first, one palette index per pixel.
std::string png_palette(int width, int height, std::string_view rows,
                        const std::vector<SvgRgb>& palette) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header += std::string{'\x08', '\x03', '\0', '\0', '\0'};  // 8-bit indices
  put_chunk(png, "IHDR", header);
  std::string plte;
  for (const SvgRgb& c : palette) {
    plte += static_cast<char>(c.r);
    plte += static_cast<char>(c.g);
    plte += static_cast<char>(c.b);
  }
  put_chunk(png, "PLTE", plte);
  std::string raw;
  raw.reserve(rows.size() + static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    raw.append(rows.substr(static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                           static_cast<std::size_t>(width)));
  }
  put_chunk(png, "IDAT", zlib_stored(raw));
  put_chunk(png, "IEND", "");
  return png;
}

std::string base64(std::string_view bytes) {
  static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
    if (i + 1 < bytes.size())
      v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? table[v & 63] : '=';
  }
  return out;
}

// ---- round levels

// Levels inside (lo, hi), or inside [lo, hi] when inclusive, whose count is
// nearest to the wanted band; ties go to the count nearest the band's middle.
SvgLevels nice_levels(double lo, double hi, int want_min, int want_max, bool inclusive) {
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

// ---- layout

struct Frame {
  int nx = 1, ny = 1;  // at least one node each way, for the layout
  double k = 0;        // pixels per node spacing
  double x0 = 0, y0 = 0, w = 0, h = 0;
  double px_x(double x) const { return x0 + (x - 0.5) * k; }
  double px_y(double y) const { return y0 + (ny + 0.5 - y) * k; }
};

// The longer side of the plot at most. A whole number of pixels per node keeps
// every node the same size when a viewer enlarges the raster without smoothing.
constexpr int kPlotSize = 640;
constexpr double kLeft = 78, kTop = 70, kBottom = 60;
constexpr double kLegendGap = 34, kLegendWidth = 210;
constexpr double kFontSize = 11, kCharWidth = 6.2;  // DejaVu Sans at 11 px, roughly

struct Box {
  double x0, y0, x1, y1;
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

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

}  // namespace

// ---- scale

double SvgScale::position(float v) const {
  const double a = static_cast<double>(hi), b = static_cast<double>(lo);
  const double zero = (a > 0 && b < 0) ? 0.5 : a > 0 ? 1.0 : b < 0 ? 0.0 : 0.5;
  const double x = static_cast<double>(v);
  double t = zero;
  if (x > 0 && a > 0) t = zero * (1 - x / a);
  if (x < 0 && b < 0) t = zero + (1 - zero) * (x / b);
  return std::clamp(t, 0.0, 1.0);
}

SvgRgb SvgScale::colour(float v) const {
  if (!std::isfinite(v)) return kNoData;
  return table_colour(static_cast<double>(colour_step(*this, v)) / kSteps);
}

SvgScale svg_scale(const SvgMap& map) {
  const Field f = field_of(map);
  SvgScale s;
  for (int j = 1; j <= f.ny; ++j) {
    for (int i = 1; i <= f.nx; ++i) {
      const float v = f.at(i, j);
      if (!std::isfinite(v)) {
        s.has_gaps = true;
      } else if (!s.has_data) {
        s.has_data = true;
        s.data_min = s.data_max = v;
      } else {
        s.data_min = std::min(s.data_min, v);
        s.data_max = std::max(s.data_max, v);
      }
    }
  }
  s.lo = std::min(s.data_min, 0.0f);
  s.hi = std::max(s.data_max, 0.0f);
  return s;
}

// ---- levels

double SvgLevels::value(std::int64_t k) const {
  const double n = static_cast<double>(k) * mantissa;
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

SvgLevels svg_contour_levels(double lo, double hi) {
  return nice_levels(lo, hi, 8, 15, false);
}

// ---- marching squares

std::vector<SvgContour> svg_contours(const SvgMap& map, double level) {
  const Field f = field_of(map);
  std::vector<SvgContour> lines;
  if (f.nx < 2 || f.ny < 2 || !std::isfinite(level)) return lines;

  // A crossing lies on the grid edge from node (i, j) east (even key) or north
  // (odd key); both cells beside an edge compute the same point from the key.
  auto h_edge = [](int i, int j) { return 2 * (j * (kStride + 1) + i); };
  auto v_edge = [](int i, int j) { return 2 * (j * (kStride + 1) + i) + 1; };
  auto point = [&](int key) {
    const int node = key / 2, i = node % (kStride + 1), j = node / (kStride + 1);
    const int i2 = (key & 1) ? i : i + 1, j2 = (key & 1) ? j + 1 : j;
    const double a = static_cast<double>(f.at(i, j)), b = static_cast<double>(f.at(i2, j2));
    const double t = std::clamp((level - a) / (b - a), 0.0, 1.0);
    return SvgPoint{i + t * (i2 - i), j + t * (j2 - j)};
  };

  // Segments run with the high side on their left.
  struct Segment {
    int from, to;
  };
  std::vector<Segment> segs;
  enum Side { kB, kR, kT, kL };
  for (int j = 1; j < f.ny; ++j) {
    for (int i = 1; i < f.nx; ++i) {
      const double bl = static_cast<double>(f.at(i, j)), br = static_cast<double>(f.at(i + 1, j)),
                   tr = static_cast<double>(f.at(i + 1, j + 1)),
                   tl = static_cast<double>(f.at(i, j + 1));
      if (!std::isfinite(bl) || !std::isfinite(br) || !std::isfinite(tr) || !std::isfinite(tl)) {
        continue;
      }
      const int key[4] = {h_edge(i, j), v_edge(i + 1, j), h_edge(i, j + 1), v_edge(i, j)};
      auto add = [&](Side a, Side b) { segs.push_back({key[a], key[b]}); };
      const int c =
          (bl > level ? 1 : 0) | (br > level ? 2 : 0) | (tr > level ? 4 : 0) | (tl > level ? 8 : 0);
      const bool centre_high = (bl + br + tr + tl) / 4 > level;
      switch (c) {
        case 1:
          add(kB, kL);
          break;
        case 2:
          add(kR, kB);
          break;
        case 3:
          add(kR, kL);
          break;
        case 4:
          add(kT, kR);
          break;
        case 5:
          if (centre_high) {
            add(kB, kR);
            add(kT, kL);
          } else {
            add(kB, kL);
            add(kT, kR);
          }
          break;
        case 6:
          add(kT, kB);
          break;
        case 7:
          add(kT, kL);
          break;
        case 8:
          add(kL, kT);
          break;
        case 9:
          add(kB, kT);
          break;
        case 10:
          if (centre_high) {
            add(kL, kB);
            add(kR, kT);
          } else {
            add(kR, kB);
            add(kL, kT);
          }
          break;
        case 11:
          add(kR, kT);
          break;
        case 12:
          add(kL, kR);
          break;
        case 13:
          add(kB, kR);
          break;
        case 14:
          add(kL, kB);
          break;
        default:
          break;
      }
    }
  }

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

// ---- the document

std::string svg_map(const SvgMap& map) {
  const Field field = field_of(map);
  const SvgScale scale = svg_scale(map);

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
  const double legend_x = f.x0 + f.w + kLegendGap;
  const double legend_h = 470;
  const double width = std::ceil(legend_x + kLegendWidth);
  const double height = std::ceil(kTop + std::max(f.h + kBottom, legend_h));

  std::string out;
  out.reserve(200000);
  auto put = [&out](std::string_view s) { out += s; };
  auto text = [&](double x, double y, std::string_view s, std::string_view attrs = {}) {
    put("<text x=\"" + px(x) + "\" y=\"" + px(y) + "\"");
    if (!attrs.empty()) {
      put(" ");
      put(attrs);
    }
    put(">" + escaped(s) + "</text>\n");
  };

  const bool tenth = map.IDISP >= 2;
  const std::string title = std::string(tenth ? "One tenth of the drawdown" : "Drawdown") +
                            " after " + setting(map.TDAYS) + " days of pumping";
  const std::string subtitle = "T = " + setting(map.T) + " gpd/ft,  S = " + setting(map.S) +
                               ",  t = " + setting(map.TDAYS) + " days;  " +
                               std::to_string(map.NX) + " \xC3\x97 " + std::to_string(map.NY) +
                               " nodes, " + std::to_string(map.DX) + " ft apart";

  put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
  put("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "version=\"1.1\" width=\"" +
      fixed(width, 0) + "\" height=\"" + fixed(height, 0) + "\" viewBox=\"0 0 " + fixed(width, 0) +
      " " + fixed(height, 0) + "\" font-family=\"" + kFont + "\" font-size=\"" +
      fixed(kFontSize, 0) + "\">\n");
  put("<title>" + escaped(title) + "</title>\n");

  // Well symbols, hollow so that the node's own colour shows through.
  const double r = std::clamp(f.k * 0.9, 3.0, 5.5);
  put("<defs>\n");
  put("<g id=\"pumping\" fill=\"none\"><circle r=\"" + px(r) +
      "\" stroke=\"#fff\" stroke-width=\"3\"/><circle r=\"" + px(r) +
      "\" stroke=\"#000\" stroke-width=\"1.3\"/></g>\n");
  const std::string triangle = "M0 " + px(-1.2 * r) + "L" + px(1.05 * r) + " " + px(0.6 * r) + "L" +
                               px(-1.05 * r) + " " + px(0.6 * r) + "z";
  put("<g id=\"recharge\" fill=\"none\" stroke-linejoin=\"round\"><path d=\"" + triangle +
      "\" stroke=\"#fff\" stroke-width=\"3\"/><path d=\"" + triangle +
      "\" stroke=\"#000\" stroke-width=\"1.3\"/></g>\n");
  put("<linearGradient id=\"scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">");
  for (std::size_t k = 0; k < kViridis.size(); ++k) {
    put("<stop offset=\"" + fixed(static_cast<double>(k) / 32, 4) + "\" stop-color=\"" +
        hex({kViridis[k][0], kViridis[k][1], kViridis[k][2]}) + "\"/>");
  }
  put("</linearGradient>\n</defs>\n");
  put("<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
  text(kLeft, 26, title, "font-size=\"16\" font-weight=\"bold\"");
  text(kLeft, 46, subtitle, "font-size=\"12\"");

  // The field, row NY at the top.
  if (field.nx > 0 && field.ny > 0) {
    std::vector<SvgRgb> palette{kNoData};
    for (int p = 0; p <= kSteps; ++p)
      palette.push_back(table_colour(static_cast<double>(p) / kSteps));
    std::string rows;
    rows.reserve(static_cast<std::size_t>(field.nx * field.ny));
    for (int j = field.ny; j >= 1; --j) {
      for (int i = 1; i <= field.nx; ++i) {
        const float v = field.at(i, j);
        rows += static_cast<char>(std::isfinite(v) ? 1 + colour_step(scale, v) : 0);
      }
    }
    put("<image x=\"" + px(f.x0) + "\" y=\"" + px(f.y0) + "\" width=\"" + px(f.w) + "\" height=\"" +
        px(f.h) +
        "\" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" "
        "style=\"image-rendering:pixelated\" xlink:href=\"data:image/png;base64,");
    put(base64(png_palette(field.nx, field.ny, rows, palette)));
    put("\"/>\n");
  } else {
    text(f.x0 + f.w / 2, f.y0 + f.h / 2, "no nodes", "text-anchor=\"middle\"");
  }

  // Contours: negative levels (mounds) dashed, zero heavier. Each line takes
  // the dark or light ink that stands out from the field's colour at its own
  // level.
  const SvgLevels levels =
      svg_contour_levels(static_cast<double>(scale.data_min), static_cast<double>(scale.data_max));
  // Wells whose node position lies on the plot. Labels keep clear of their
  // symbols where they can, and always of the node at the centre.
  std::vector<const SvgWell*> shown;
  std::vector<Box> taken, symbols, centres;
  for (const SvgWell& w : map.wells) {
    if (w.x >= 0.5f && w.x <= static_cast<float>(f.nx) + 0.5f && w.y >= 0.5f &&
        w.y <= static_cast<float>(f.ny) + 0.5f) {
      shown.push_back(&w);
      const double x = f.px_x(static_cast<double>(w.x)), y = f.px_y(static_cast<double>(w.y));
      symbols.push_back({x - r - 1, y - r - 1, x + r + 1, y + r + 1});
      centres.push_back({x - 2, y - 2, x + 2, y + 2});
    }
  }
  std::string labels;
  auto label_at = [&](const SvgContour& c, const std::string& s, SvgRgb ground,
                      const std::string& ink) {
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
      const std::vector<Box>& wells = pass == 0 ? symbols : centres;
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
        if (std::any_of(taken.begin(), taken.end(), hits) ||
            std::any_of(wells.begin(), wells.end(), hits)) {
          continue;
        }
        taken.push_back(b);
        const std::string place = "transform=\"translate(" + px(x) + " " + px(y) + ") rotate(" +
                                  fixed(angle, 1) + ")\" text-anchor=\"middle\"";
        labels += "<text " + place + " y=\"3.5\" font-size=\"10\" fill=\"" + hex(ground) +
                  "\" stroke=\"" + hex(ground) + "\" stroke-width=\"4\">" + escaped(s) +
                  "</text>\n";
        labels += "<text " + place + " y=\"3.5\" font-size=\"10\" fill=\"" + ink +
                  "\" class=\"contour-label\">" + escaped(s) + "</text>\n";
        return;
      }
    }
  };
  // A ring that fits inside a well's symbol is the cone of that well seen
  // within one node; it would only hide the colour of the well's own node.
  std::unordered_map<std::int64_t, std::vector<const SvgWell*>> wells_at;
  auto node_key = [](double x, double y) {
    return static_cast<std::int64_t>(std::lround(x)) * 1000 + std::lround(y);
  };
  for (const SvgWell* w : shown) {
    wells_at[node_key(static_cast<double>(w->x), static_cast<double>(w->y))].push_back(w);
  }
  const int reach = static_cast<int>(std::ceil((r + 1) / f.k)) + 1;
  auto inside_symbol = [&](const SvgContour& c) {
    const SvgPoint& a = c.points.front();
    for (int dj = -reach; dj <= reach; ++dj) {
      for (int di = -reach; di <= reach; ++di) {
        const auto hit = wells_at.find(node_key(a.x + di, a.y + dj));
        if (hit == wells_at.end()) continue;
        for (const SvgWell* w : hit->second) {
          const double wx = static_cast<double>(w->x), wy = static_cast<double>(w->y);
          if (std::all_of(c.points.begin(), c.points.end(), [&](const SvgPoint& q) {
                return std::hypot(q.x - wx, q.y - wy) * f.k <= r + 1;
              })) {
            return true;
          }
        }
      }
    }
    return false;
  };
  if (field.nx > 0 && field.ny > 0) {
    put("<g fill=\"none\" stroke-linejoin=\"round\">\n");
    for (std::int64_t k = levels.first; k <= levels.last && levels.mantissa != 0; ++k) {
      const double level = levels.value(k);
      const SvgRgb ground = scale.colour(static_cast<float>(level));
      const std::string ink = luminance(ground) > 135 ? "#1e1e1e" : "#ffffff";
      std::string d;
      auto contours = svg_contours(map, level);
      std::erase_if(contours, [&](const SvgContour& c) { return c.closed && inside_symbol(c); });
      for (const SvgContour& c : contours) d += contour_path(f, c);
      if (d.empty()) continue;
      put("<path class=\"contour\" stroke=\"" + ink + "\" stroke-width=\"" +
          (k == 0 ? "1.6" : "0.9") + "\"");
      if (k < 0) put(" stroke-dasharray=\"4 2.5\"");
      put(" d=\"" + d + "\"/>\n");
      for (const SvgContour& c : contours) label_at(c, levels.label(k), ground, ink);
    }
    put("</g>\n");
    put(labels);
  }

  bool any_pumping = false, any_recharge = false;
  for (const SvgWell* w : shown) {
    const bool recharge = w->q < 0;
    (recharge ? any_recharge : any_pumping) = true;
    put(std::string("<use xlink:href=\"#") + (recharge ? "recharge" : "pumping") + "\" x=\"" +
        px(f.px_x(static_cast<double>(w->x))) + "\" y=\"" + px(f.px_y(static_cast<double>(w->y))) +
        "\"/>\n");
  }

  // The frame on whole pixels at the raster's edge, where it covers no node's
  // centre; axes in feet east and north of the reference point, in node units
  // when the spacing is zero.
  const double frame_x0 = std::ceil(f.x0) - 0.5, frame_y0 = std::ceil(f.y0) - 0.5;
  const double frame_x1 = std::floor(f.x0 + f.w) + 0.5, frame_y1 = std::floor(f.y0 + f.h) + 0.5;
  put("<rect x=\"" + px(frame_x0) + "\" y=\"" + px(frame_y0) + "\" width=\"" +
      px(frame_x1 - frame_x0) + "\" height=\"" + px(frame_y1 - frame_y0) +
      "\" fill=\"none\" stroke=\"#333\" stroke-width=\"1\"/>\n");
  const double feet = map.DX != 0 ? map.DX : 1;
  const std::string unit = map.DX != 0 ? "feet" : "nodes";
  std::string ticks;
  auto axis = [&](bool east, int n) {
    const double a = 0.5 * feet, b = (n + 0.5) * feet;
    const SvgLevels t = nice_levels(std::min(a, b), std::max(a, b), 4, 8, true);
    double last = -1e9;  // where the last label went; crowded ones are left out
    for (std::int64_t k = t.first; k <= t.last && t.mantissa != 0; ++k) {
      const double node = t.value(k) / feet;
      const std::string label = t.label(k);
      if (east) {
        const double x = f.px_x(node);
        ticks += "M" + px(x) + " " + px(frame_y1) + "v5";
        if (std::fabs(x - last) < kCharWidth * static_cast<double>(label.size()) + 10) continue;
        last = x;
        text(x, frame_y1 + 18, label, "text-anchor=\"middle\"");
      } else {
        const double y = f.px_y(node);
        ticks += "M" + px(frame_x0) + " " + px(y) + "h-5";
        if (std::fabs(y - last) < 14) continue;
        last = y;
        text(frame_x0 - 8, y + 4, label, "text-anchor=\"end\"");
      }
    }
  };
  axis(true, f.nx);
  axis(false, f.ny);
  put("<path stroke=\"#333\" d=\"" + ticks + "\"/>\n");
  text(f.x0 + f.w / 2, f.y0 + f.h + 38, "distance east, " + unit, "text-anchor=\"middle\"");
  {
    const double x = 22, y = f.y0 + f.h / 2;
    text(0, 0, "distance north, " + unit,
         "text-anchor=\"middle\" transform=\"translate(" + px(x) + " " + px(y) + ") rotate(-90)\"");
  }

  // North arrow.
  const double nx0 = legend_x + 12, ny0 = kTop;
  put("<path d=\"M" + px(nx0) + " " + px(ny0 + 14) + "l8 24l-8 -6l-8 6z\" fill=\"#222\"/>\n");
  text(nx0, ny0 + 10, "N", "text-anchor=\"middle\" font-weight=\"bold\" font-size=\"13\"");

  // Colour bar: the highest mound at the top, the deepest drawdown at the
  // bottom, zero marked.
  double y = ny0 + 66;
  text(legend_x, y, tenth ? "Drawdown \xC3\xB7 10, feet" : "Drawdown, feet",
       "font-weight=\"bold\"");
  if (tenth) {
    y += 15;
    text(legend_x, y, "values are one tenth", "font-size=\"10\"");
    y += 13;
    text(legend_x, y, "of the drawdown", "font-size=\"10\"");
  }
  const double bar_x = legend_x, bar_y = y + 12, bar_w = 18, bar_h = 250;
  put("<rect x=\"" + px(bar_x) + "\" y=\"" + px(bar_y) + "\" width=\"" + px(bar_w) +
      "\" height=\"" + px(bar_h) +
      "\" fill=\"url(#scale)\" stroke=\"#333\" stroke-width=\"0.8\"/>\n");
  auto bar_y_of = [&](double pos) { return bar_y + (1 - pos) * bar_h; };
  std::vector<double> used_y;
  std::string bar_ticks;
  auto bar_label = [&](double value, const std::string& s, bool strong) {
    const double yy = bar_y_of(scale.position(static_cast<float>(value)));
    for (double u : used_y) {
      if (std::fabs(u - yy) < 12) return;
    }
    used_y.push_back(yy);
    bar_ticks += "M" + px(bar_x + bar_w) + " " + px(yy) + "h" + (strong ? "9" : "5");
    text(bar_x + bar_w + 12, yy + 4, s, strong ? "font-weight=\"bold\"" : "");
  };
  bar_label(0, "0", true);
  if (scale.hi > 0) {
    bar_label(static_cast<double>(scale.hi), significant(static_cast<double>(scale.hi)), false);
  }
  if (scale.lo < 0) {
    bar_label(static_cast<double>(scale.lo), significant(static_cast<double>(scale.lo)), false);
  }
  for (std::int64_t k = levels.first; k <= levels.last && levels.mantissa != 0; ++k) {
    bar_label(levels.value(k), levels.label(k), false);
  }
  put("<path stroke=\"#333\" d=\"" + bar_ticks + "\"/>\n");
  y = bar_y + bar_h + 20;
  if (scale.lo < 0) {
    text(legend_x, y, "negative: the water level rises", "font-size=\"10\"");
    y += 14;
  }
  y += 10;
  auto entry = [&](const std::string& symbol, const std::string& s) {
    put(symbol);
    text(legend_x + 22, y + 4, s);
    y += 22;
  };
  if (any_pumping) {
    entry("<use xlink:href=\"#pumping\" x=\"" + px(legend_x + 8) + "\" y=\"" + px(y) + "\"/>\n",
          "pumping well");
  }
  if (any_recharge) {
    entry("<use xlink:href=\"#recharge\" x=\"" + px(legend_x + 8) + "\" y=\"" + px(y) + "\"/>\n",
          "recharge well");
  }
  if (scale.has_gaps) {
    entry("<rect x=\"" + px(legend_x + 2) + "\" y=\"" + px(y - 6) +
              "\" width=\"12\" height=\"12\" fill=\"" + hex(kNoData) +
              "\" stroke=\"#333\" stroke-width=\"0.8\"/>\n",
          "no data");
  }
  put("</svg>\n");
  return out;
}

}  // namespace report
