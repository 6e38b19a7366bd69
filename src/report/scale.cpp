/*
 * Turns drawdown values into colours. svg_scale scans a field once for its extremes and for an end
 * to each side of zero, lo for negative values and hi for positive ones. The SvgScale methods then
 * take a value to its fraction of that side, to a palette index and to a colour. The index layout
 * hangs on lo and has_outside alone, so indices and palette must come from the same scale.
 */
#include "report/scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace report {
namespace {

// viridis sampled at k / 32 and rounded to 8 bits, bright end first.
constexpr std::array<SvgRgb, 33> kViridis = {{
    {253, 231, 37}, {234, 229, 26}, {213, 226, 26}, {192, 223, 36}, {171, 220, 50}, {150, 216, 63},
    {130, 211, 76}, {110, 206, 88}, {93, 201, 99},  {76, 194, 108}, {62, 188, 116}, {49, 181, 123},
    {40, 174, 128}, {33, 166, 133}, {31, 159, 136}, {31, 152, 139}, {33, 144, 140}, {35, 137, 142},
    {38, 129, 142}, {41, 122, 142}, {44, 114, 142}, {47, 106, 142}, {51, 99, 141},  {55, 90, 141},
    {59, 82, 139},  {63, 73, 137},  {66, 64, 134},  {69, 54, 129},  {71, 45, 123},  {72, 35, 116},
    {72, 24, 106},  {71, 13, 96},   {68, 1, 84},
}};
// Its light end is still far from viridis' bright yellow and from white.
constexpr std::array<SvgRgb, 7> kReds = {{
    {252, 187, 161},
    {252, 146, 114},
    {251, 106, 74},
    {239, 59, 44},
    {203, 24, 29},
    {165, 15, 21},
    {103, 0, 13},
}};

// The raster's 255 colours besides no data, shared by the sides present.
constexpr int kColours = 255;
constexpr int kRiseColours = 64;
// Of a side's nodes, the share that may lie beyond its end.
constexpr double kSaturated = 0.005;

// Needs at least two stops. Holding k to last - 1 keeps k + 1 in range at t = 1: with 33 stops, u
// = 32 gives k = 31 and f = 1, the last stop exactly.
SvgRgb along(std::span<const SvgRgb> stops, double t) {
  const auto last = static_cast<int>(stops.size()) - 1;
  const double u = std::clamp(t, 0.0, 1.0) * last;
  const int k = std::min(static_cast<int>(u), last - 1);
  const double f = u - k;
  const SvgRgb& a = stops[static_cast<std::size_t>(k)];
  const SvgRgb& b = stops[static_cast<std::size_t>(k + 1)];
  auto mix = [f](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * f));
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

int rise_colours(const SvgScale& s) {
  return s.lo < 0 ? kRiseColours : 0;
}

int drawdown_colours(const SvgScale& s) {
  return kColours - rise_colours(s) - (s.has_outside ? 1 : 0);
}

// Index 0 is no data, then come the rise colours, then the drawdown colours. With both a rise and
// outside nodes that is 1 to 64, 65 to 254, and 255 for outside.
SvgRgb palette_entry(const SvgScale& s, int index) {
  const int rise = rise_colours(s), drawdown = drawdown_colours(s);
  if (index == 0) return kSvgNoData;
  if (index > rise + drawdown) return kSvgOutside;
  if (index <= rise) return along(kReds, static_cast<double>(index - 1) / (rise - 1));
  return along(kViridis, static_cast<double>(index - 1 - rise) / (drawdown - 1));
}

// The value with at most kSaturated of the values beyond it, counted from
// the far end of the sorted side.
float robust_end(std::vector<float>& side) {
  if (side.empty()) return 0;
  // Rounds down, so a side of fewer than 200 values ends at its largest magnitude; with 1000
  // values, five may lie beyond. The call reorders the side.
  const auto beyond = static_cast<std::size_t>(kSaturated * static_cast<double>(side.size()));
  std::nth_element(side.begin(), side.begin() + static_cast<std::ptrdiff_t>(beyond), side.end(),
                   [](float a, float b) { return std::fabs(a) > std::fabs(b); });
  return side[beyond];
}

}  // namespace

std::span<const SvgRgb> svg_drawdown_stops() {
  return kViridis;
}

std::span<const SvgRgb> svg_rise_stops() {
  return kReds;
}

// Signed, from -1 to 1; values beyond a robust end are held at it.
double SvgScale::fraction(float v) const {
  const double x = static_cast<double>(v);
  if (x > 0 && hi > 0) return std::min(x / static_cast<double>(hi), 1.0);
  if (x < 0 && lo < 0) return -std::min(x / static_cast<double>(lo), 1.0);
  return 0;
}

// Zero takes the first drawdown colour. The outside index is never returned here, since a value
// alone cannot tell that its node is outside.
std::uint8_t SvgScale::raster_index(float v) const {
  if (!std::isfinite(v)) return 0;
  const int rise = rise_colours(*this), drawdown = drawdown_colours(*this);
  const double t = fraction(v);
  if (v < 0 && rise > 0) return static_cast<std::uint8_t>(1 + std::lround(-t * (rise - 1)));
  return static_cast<std::uint8_t>(1 + rise + std::lround(t * (drawdown - 1)));
}

std::vector<SvgRgb> SvgScale::raster_palette() const {
  std::vector<SvgRgb> palette;
  for (int index = 0; index <= kColours; ++index) palette.push_back(palette_entry(*this, index));
  return palette;
}

// Goes through the index, so the colour is exactly the one a raster pixel of this value shows.
SvgRgb SvgScale::colour(float v) const {
  return palette_entry(*this, raster_index(v));
}

SvgScale svg_scale(const SvgField& field) {
  SvgScale s;
  std::vector<float> rise, drawdown;
  for (int j = 1; j <= field.ny; ++j) {
    for (int i = 1; i <= field.nx; ++i) {
      // Tested before the value is read, so an outside node affects neither the extremes nor
      // has_gaps.
      if (field.outside(i, j)) {
        s.has_outside = true;
        continue;
      }
      const float v = field.at(i, j);
      if (!std::isfinite(v)) {
        s.has_gaps = true;
        continue;
      }
      if (!s.has_data) {
        s.has_data = true;
        s.data_min = s.data_max = v;
      }
      s.data_min = std::min(s.data_min, v);
      s.data_max = std::max(s.data_max, v);
      // Zeros count towards the extremes but join neither side, so they do not dilute the share
      // robust_end cuts off.
      if (v < 0) rise.push_back(v);
      if (v > 0) drawdown.push_back(v);
    }
  }
  s.lo = robust_end(rise);
  s.hi = robust_end(drawdown);
  return s;
}

}  // namespace report
