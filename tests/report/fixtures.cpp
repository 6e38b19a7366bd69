/*
 * Builds synthetic drawdown fields for the report tests and measures the SVG documents drawn from
 * them. Field builders tie a map to the caller's grid and add well cones or bumps to whatever the
 * nodes already hold, so a grid should start at zero and must outlive its map. The reading helpers
 * search the SVG as plain text, and the filtering ones work line by line. For questions about
 * pixels, a reduced document is assembled, rendered to PNG by an external converter, and its ink
 * measured against a white ground.
 */
#include "fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <utility>

#include "support/run_program.h"

namespace svgtest {
namespace {

// Does nothing unless the environment variable names a folder; the folder must exist, and files
// from an earlier run are overwritten.
void keep(const std::string& name, const std::string& path) {
  const char* folder = std::getenv("DRAWDOWN_SVG_KEEP");
  if (folder == nullptr || *folder == '\0') return;
  std::filesystem::copy_file(path, std::filesystem::path(folder) / name,
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

// The map points at the grid's own cells, so values added to the grid after this call show up in
// the map.
SvgMap make_map(const Grid& g, int nx, int ny, std::vector<SvgWell> wells) {
  SvgMap m;
  m.NX = nx;
  m.NY = ny;
  m.DX = 100;
  m.T = 10000;
  m.S = 0.0001f;
  m.TDAYS = 1.5f;
  m.grid = g.cells.get();
  m.wells = std::move(wells);
  return m;
}

// Adds to the nodes, so cones superpose and a negative rate subtracts. Of the map it reads the
// size and aquifer values, not the wells. With make_map's values and a rate of 100000, a node one
// spacing (r = 100) away has u = 0.000125 and W = 8.41, which gives 6.69.
void add_theis(Grid& g, const SvgMap& m, const SvgWell& w) {
  for (int j = 1; j <= m.NY; ++j) {
    for (int i = 1; i <= m.NX; ++i) {
      // At the well's own node the distance is 0, where W is infinite; the floor of 1 keeps it
      // finite, 14.02 for a rate of 100000.
      const double r = std::max(
          1.0, std::hypot(i - static_cast<double>(w.x), j - static_cast<double>(w.y)) * m.DX);
      const double u = 1.87025 * r * r * static_cast<double>(m.S) /
                       (static_cast<double>(m.T) * static_cast<double>(m.TDAYS));
      // Past u = 160, W is below 1e-70 and would vanish in the cast to float anyway.
      const double W = u > 160 ? 0 : -std::expint(-u);
      g.at(i, j) += static_cast<float>(static_cast<double>(w.q) * W /
                                       (4 * std::numbers::pi * static_cast<double>(m.T)));
    }
  }
}

SvgMap well_field(Grid& g) {
  const std::vector<SvgWell> wells = {{22, 70, 120000}, {35, 48, 150000}, {33, 40, 90000},
                                      {60, 25, 140000}, {70, 13, 100000}, {80, 72, 80000},
                                      {74, 86, 110000}, {3, 80, 60000},   {91, 74, 70000},
                                      {42, 59, 130000}, {84, 6, -160000}, {83, 66, -120000}};
  SvgMap m = make_map(g, 100, 100, wells);
  for (const SvgWell& w : wells) add_theis(g, m, w);
  return m;
}

SvgMap scheduled_field(Grid& g) {
  SvgMap m = well_field(g);
  // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
  // and the d would become part of it. Wells with rate 0 add nothing to the grid.
  m.scheduled = {{"Nord-1", {50, 50, 90000}},
                 {"S\xC3\xBC"
                  "d, alt",
                  {24, 72, 0}},
                 {"R-2", {58, 27, -50000}},
                 {"sp\xC3\xA4t", {88, 30, 0}},
                 {"A&B <x>", {45, 85, 40000}}};
  for (const report::SvgScheduledWell& w : m.scheduled) add_theis(g, m, w.well);
  return m;
}

namespace {

// The well and its images across the lines, each path of reflections in
// turn; across a constant-head line an image recharges.
void add_with_images(Grid& g, SvgMap& m, const SvgWell& w,
                     const std::vector<std::vector<std::size_t>>& paths) {
  add_theis(g, m, w);
  for (const auto& path : paths) {
    double x = static_cast<double>(w.x), y = static_cast<double>(w.y);
    float q = w.q;
    // The position carries over from one reflection to the next, so {0, 1} is the image of an
    // image. The sign flips once per constant-head line, and two such lines restore it.
    for (const std::size_t k : path) {
      model::reflect(m.boundaries.lines[k], x, y);
      if (m.boundaries.lines[k].kind == model::BoundaryKind::constant_head) q = -q;
    }
    add_theis(g, m, {static_cast<float>(x), static_cast<float>(y), q});
  }
}

// Needs the lines already set and at least one well. It appends one side per line, in the order of
// the lines, so it is to be called once per map.
void set_inside(SvgMap& m) {
  const SvgWell& w = m.wells.front();
  for (const model::Boundary& b : m.boundaries.lines) {
    m.boundaries.inside.push_back(
        model::side_of(b, static_cast<double>(w.x), static_cast<double>(w.y)));
  }
}

}  // namespace

SvgMap river_field(Grid& g) {
  SvgMap m = make_map(g, 80, 60, {{38, 30, 150000}});
  m.boundaries.lines = {{model::BoundaryKind::constant_head, 50, 0, 62, 60}};
  set_inside(m);
  add_with_images(g, m, m.wells.front(), {{0}});
  return m;
}

SvgMap corner_field(Grid& g) {
  SvgMap m = make_map(g, 70, 60, {{26, 36, 150000}});
  m.boundaries.lines = {{model::BoundaryKind::no_flow, 12, 0, 12, 1},
                        {model::BoundaryKind::no_flow, 0, 48, 1, 48}};
  // Neither no-flow line flips the sign, so all three images pump at the well's own 150000.
  set_inside(m);
  add_with_images(g, m, m.wells.front(), {{0}, {1}, {0, 1}});
  return m;
}

void add_bump(Grid& g, int nx, int ny, int ci, int cj, double h, double sigma) {
  for (int j = 1; j <= ny; ++j) {
    for (int i = 1; i <= nx; ++i) {
      const double r2 = (i - ci) * (i - ci) + (j - cj) * (j - cj);
      // Cut off beyond four sigma, where the bump is below h * exp(-8), about 0.0003 h; nodes
      // further out keep their value exactly.
      if (r2 > 16 * sigma * sigma) continue;
      g.at(i, j) += static_cast<float>(h * std::exp(-r2 / (2 * sigma * sigma)));
    }
  }
}

::testing::AssertionResult near(SvgRgb want, SvgRgb got, int tolerance) {
  // The largest channel difference decides, not the sum: a tolerance of 3 accepts 3 off in all
  // channels but rejects 4 off in one.
  const int d =
      std::max({std::abs(want.r - got.r), std::abs(want.g - got.g), std::abs(want.b - got.b)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "colour (" << int{got.r} << ", " << int{got.g} << ", " << int{got.b}
         << ") is not within " << tolerance << " of (" << int{want.r} << ", " << int{want.g} << ", "
         << int{want.b} << ")";
}

// The name goes into file names and a single-quoted shell command, so it must hold no slash or
// quote. A failed conversion records a test failure with the converter's error output and returns
// an empty image; the caller runs on.
Image render(const std::string& svg, const std::string& name) {
  testsupport::TempDir dir;
  const std::string in = dir.file(name + ".svg"), out = dir.file(name + ".png");
  testsupport::write_file(in, svg);
  const int status = std::system(
      ("rsvg-convert -o '" + out + "' '" + in + "' 2>'" + dir.file("err") + "'").c_str());
  EXPECT_EQ(status, 0) << testsupport::read_file(dir.file("err"));
  if (status != 0) return {};
  keep(name + ".svg", in);
  keep(name + ".png", out);
  return decode_png(testsupport::read_file(out));
}

std::string attribute(const std::string& element, const std::string& name) {
  const auto at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  // Skips the space, the name, the equals sign and the opening quote. The leading space in the
  // search keeps x from matching inside rx.
  const auto start = at + name.size() + 3;
  return element.substr(start, element.find('"', start) - start);
}

std::string element(const std::string& svg, const std::string& tag) {
  const auto at = svg.find("<" + tag + " ");
  if (at == std::string::npos) return {};
  return svg.substr(at, svg.find('>', at) - at + 1);
}

Placement placement(const std::string& svg, int nx, int ny) {
  const std::string image = element(svg, "image");
  EXPECT_FALSE(image.empty()) << "no raster in the document";
  // The leading 0 turns a missing attribute into 0 where stod would throw on an empty string;
  // "12.5" becomes "012.5", the same number. It suits values without a minus sign.
  auto num = [&](const char* a) { return std::stod("0" + attribute(image, a)); };
  return {num("x"), num("y"), num("width"), num("height"), nx, ny};
}

SvgRgb rendered_at(const Image& img, const Placement& p, int I, int J) {
  return rgb(img.at(static_cast<int>(p.x(I)), static_cast<int>(p.y(J))));
}

// Everything up to the line "</defs>" is copied unfiltered, so that definitions used by the kept
// lines still resolve. That tag must stand on a line of its own. The white rectangle gives ink a
// known ground.
std::string only(const std::string& svg, bool (*keep)(const std::string& line)) {
  std::string out;
  std::size_t at = 0;
  bool head = true;
  while (at < svg.size()) {
    const std::size_t end = std::min(svg.find('\n', at), svg.size());
    const std::string line = svg.substr(at, end - at);
    at = end + 1;
    if (head) {
      out += line + "\n";
      if (line == "</defs>") {
        head = false;
        out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
      }
    } else if (line != "</svg>" && keep(line)) {
      out += line + "\n";
    }
  }
  return out + "</svg>\n";
}

namespace {

constexpr int kHues = 24;

// Degrees from 0 up to 360, or -1 for a grey, which has no hue. (220, 55, 0) gives 55 / 220 * 60 =
// 15; (220, 0, 55) gives -15, brought round to 345.
double hue_of(int r, int g, int b) {
  const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
  if (hi == lo) return -1;
  double h = hi == r   ? static_cast<double>(g - b) / (hi - lo)
             : hi == g ? 2 + static_cast<double>(b - r) / (hi - lo)
                       : 4 + static_cast<double>(r - g) / (hi - lo);
  h *= 60;
  return h < 0 ? h + 360 : h;
}

// Full colour at the hue, as #rrggbb.
std::string colour_at(double hue) {
  // Channels run from 0 to 220, and the weakest is 0 at every hue, so an unmixed pixel has full
  // ink. Hue 15 gives #dc3700, which hue_of reads back as 15.
  auto channel = [&](double n) {
    const double k = std::fmod(n + hue / 60, 6);
    return static_cast<int>(std::lround(220 * (1 - std::max(0.0, std::min({k, 4 - k, 1.0})))));
  };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(5), channel(3), channel(1));
  return buf;
}

// The line without its fill and with the given one.
std::string refilled(std::string line, const std::string& fill) {
  // Drops every fill on the line, children's included, so that they inherit the one inserted after
  // the first tag's name. The line must therefore start with its tag, without indentation.
  for (auto at = line.find(" fill=\""); at != std::string::npos; at = line.find(" fill=\"")) {
    line.erase(at, line.find('"', at + 7) - at + 1);
  }
  return line.insert(line.find(' '), " fill=\"" + fill + "\"");
}

}  // namespace

// Redraws the lines of the given classes alone, the n-th in its own hue 15 n degrees round the
// circle, so that a pixel's hue tells which element it belongs to. Boxes come back in document
// order, not in the order of classes.
Inks inks(const std::string& svg, const std::vector<std::string>& classes,
          const std::string& name) {
  std::string doc = only(svg, [](const std::string&) { return false; });
  doc.erase(doc.size() - 7);  // "</svg>\n"
  int n = 0;
  for (std::size_t at = 0; at < svg.size();) {
    const std::size_t end = std::min(svg.find('\n', at), svg.size());
    const std::string line = svg.substr(at, end - at);
    at = end + 1;
    if (std::none_of(classes.begin(), classes.end(), [&](const std::string& c) {
          return line.find("class=\"" + c + "\"") != std::string::npos;
        })) {
      continue;
    }
    doc += refilled(line, colour_at(360.0 * n / kHues)) + "\n";
    ++n;
  }
  doc += "</svg>\n";
  // A 25th element would repeat the first one's hue and the two would share a box.
  EXPECT_LE(n, kHues) << "too many elements to tell apart";
  Inks out{std::vector<InkBox>(static_cast<std::size_t>(n)), {}};
  const Image img = render(doc, name);
  out.inked.assign(img.rgba.size(), false);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const auto& p = img.at(x, y);
      const int ink = 255 - std::min({p[0], p[1], p[2]});
      out.inked[static_cast<std::size_t>(y * img.width + x)] = ink > 40;
      // Strong ink only for the boxes: its hue is the element's, unmixed.
      if (ink < 110) continue;
      const double h = hue_of(p[0], p[1], p[2]);
      if (h < 0) continue;
      // Rounds to the nearest hue, which allows 7.5 degrees of drift; the remainder wraps the top
      // end, so 355 gives 24 and then 0.
      const int k = static_cast<int>(std::lround(h * kHues / 360)) % kHues;
      if (k >= n) continue;
      InkBox& b = out.boxes[static_cast<std::size_t>(k)];
      b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
    }
  }
  return out;
}

// Symbols keep their own colours here. The threshold of 40 is the one inks uses, so the two masks
// can be compared; width lets the caller turn an index into row and column.
std::vector<bool> symbol_pixels(const std::string& svg, const std::string& name, int& width) {
  const std::string doc = only(svg, [](const std::string& line) {
    return line.starts_with("<use ") || line.find("class=\"beyond\"") != std::string::npos;
  });
  const Image img = render(doc, name);
  width = img.width;
  std::vector<bool> inked(img.rgba.size());
  for (std::size_t i = 0; i < img.rgba.size(); ++i) {
    const auto& p = img.rgba[i];
    inked[i] = 255 - std::min({p[0], p[1], p[2]}) > 40;
  }
  return inked;
}

std::vector<std::string> texts_of_class(const std::string& svg, const std::string& cls) {
  std::vector<std::string> out;
  // The mark includes the closing bracket, so class must be the tag's last attribute and hold this
  // one name. Text is returned as written, entities undecoded, up to the next tag.
  const std::string mark = "class=\"" + cls + "\">";
  for (auto at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
    const auto start = at + mark.size();
    out.push_back(svg.substr(start, svg.find('<', start) - start));
  }
  return out;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Advances by one character, so overlapping matches count: "aa" is found twice in "aaa".
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace svgtest
