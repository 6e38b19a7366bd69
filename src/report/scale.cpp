#include "report/scale.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace report {
namespace {

// Rounded to 8 bits; interpolated between.
constexpr std::array<SvgRgb, 33> kViridis = {{
    {68, 1, 84},    {71, 13, 96},   {72, 24, 106},  {72, 35, 116},  {71, 45, 123},  {69, 54, 129},
    {66, 64, 134},  {63, 73, 137},  {59, 82, 139},  {55, 90, 141},  {51, 99, 141},  {47, 106, 142},
    {44, 114, 142}, {41, 122, 142}, {38, 129, 142}, {35, 137, 142}, {33, 144, 140}, {31, 152, 139},
    {31, 159, 136}, {33, 166, 133}, {40, 174, 128}, {49, 181, 123}, {62, 188, 116}, {76, 194, 108},
    {93, 201, 99},  {110, 206, 88}, {130, 211, 76}, {150, 216, 63}, {171, 220, 50}, {192, 223, 36},
    {213, 226, 26}, {234, 229, 26}, {253, 231, 37},
}};

// The raster holds 255 colours besides no data, one per step.
constexpr int kSteps = 254;

SvgRgb table_colour(double t) {
  const double u = std::clamp(t, 0.0, 1.0) * 32.0;
  const int k = std::min(static_cast<int>(u), 31);
  const double f = u - k;
  const SvgRgb& a = kViridis[static_cast<std::size_t>(k)];
  const SvgRgb& b = kViridis[static_cast<std::size_t>(k + 1)];
  auto mix = [f](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * f));
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

int step(const SvgScale& scale, float v) {
  return static_cast<int>(std::lround(scale.position(v) * kSteps));
}

}  // namespace

std::span<const SvgRgb> svg_viridis() {
  return kViridis;
}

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
  if (!std::isfinite(v)) return kSvgNoData;
  return table_colour(static_cast<double>(step(*this, v)) / kSteps);
}

std::uint8_t SvgScale::raster_index(float v) const {
  return static_cast<std::uint8_t>(std::isfinite(v) ? 1 + step(*this, v) : 0);
}

std::vector<SvgRgb> svg_raster_palette() {
  std::vector<SvgRgb> palette{kSvgNoData};
  for (int p = 0; p <= kSteps; ++p)
    palette.push_back(table_colour(static_cast<double>(p) / kSteps));
  return palette;
}

SvgScale svg_scale(const SvgField& field) {
  SvgScale s;
  for (int j = 1; j <= field.ny; ++j) {
    for (int i = 1; i <= field.nx; ++i) {
      const float v = field.at(i, j);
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

}  // namespace report
