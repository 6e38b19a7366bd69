#include "fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <utility>

#include "support/run_program.h"

namespace svgtest {
namespace {

void keep(const std::string& name, const std::string& path) {
  const char* folder = std::getenv("DRAWDOWN_SVG_KEEP");
  if (folder == nullptr || *folder == '\0') return;
  std::filesystem::copy_file(path, std::filesystem::path(folder) / name,
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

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

void add_theis(Grid& g, const SvgMap& m, const SvgWell& w) {
  for (int j = 1; j <= m.NY; ++j) {
    for (int i = 1; i <= m.NX; ++i) {
      const double r = std::max(
          1.0, std::hypot(i - static_cast<double>(w.x), j - static_cast<double>(w.y)) * m.DX);
      const double u = 1.87025 * r * r * static_cast<double>(m.S) /
                       (static_cast<double>(m.T) * static_cast<double>(m.TDAYS));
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

void add_bump(Grid& g, int nx, int ny, int ci, int cj, double h, double sigma) {
  for (int j = 1; j <= ny; ++j) {
    for (int i = 1; i <= nx; ++i) {
      const double r2 = (i - ci) * (i - ci) + (j - cj) * (j - cj);
      if (r2 > 16 * sigma * sigma) continue;
      g.at(i, j) += static_cast<float>(h * std::exp(-r2 / (2 * sigma * sigma)));
    }
  }
}

::testing::AssertionResult near(SvgRgb want, SvgRgb got, int tolerance) {
  const int d =
      std::max({std::abs(want.r - got.r), std::abs(want.g - got.g), std::abs(want.b - got.b)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "colour (" << int{got.r} << ", " << int{got.g} << ", " << int{got.b}
         << ") is not within " << tolerance << " of (" << int{want.r} << ", " << int{want.g} << ", "
         << int{want.b} << ")";
}

bool have_tool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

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
  auto num = [&](const char* a) { return std::stod("0" + attribute(image, a)); };
  return {num("x"), num("y"), num("width"), num("height"), nx, ny};
}

SvgRgb rendered_at(const Image& img, const Placement& p, int I, int J) {
  return rgb(img.at(static_cast<int>(p.x(I)), static_cast<int>(p.y(J))));
}

std::vector<std::string> texts_of_class(const std::string& svg, const std::string& cls) {
  std::vector<std::string> out;
  const std::string mark = "class=\"" + cls + "\">";
  for (auto at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
    const auto start = at + mark.size();
    out.push_back(svg.substr(start, svg.find('<', start) - start));
  }
  return out;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace svgtest
