// The model's constants and DIST's node and well positions, written once for
// the plain routines and the fast engine, which must agree to the bit.
#pragma once

#include <cmath>
#include <cstdint>

namespace model::arith {

inline constexpr float kUFactor = 1.87025F;  // 7.481 gallons per cubic foot over 4
inline constexpr float kCutOff = 160.0F;     // u above this adds nothing
inline constexpr float kMinutesPerDay = 1440.0F;
inline constexpr float kQFactor = 114.59156F;   // 1440 / (4 pi)
inline constexpr float kTenth = 0.1F;           // mode 2 divides by T / 0.1
inline constexpr float kGamma = -0.577216F;     // constant term of the series
inline constexpr float kNegligible = 1.0E-10F;  // powers at or below this end the series

// SI: u = (S / (T t)) (R R / 4) and the contribution (Q / (4 pi)) W / T, both
// factors doubles; 1 / 4 is exact, so R R / 4 is too.
inline constexpr double kSiUFactor = 0.25;
inline constexpr double kSiQFactor = 0x1.45f306dc9c883p-4;  // the double nearest 1 / (4 pi)

// Internal linkage: the instruction-set files, built with flags of their own,
// include this header too.
namespace {

// A 32-bit integer product that wraps on overflow instead of being undefined.
inline std::int32_t product32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// The factor of R * R in u, in double: 1.87025 in US units, 1 / 4 in SI.
inline double r2_factor(bool si) {
  return si ? kSiUFactor : static_cast<double>(kUFactor);
}

// The part of a contribution before W and the divisor, in double: (QW / 1440)
// * 114.59156 in US units, QW * (1 / (4 pi)) in SI.
inline double rate_part(float QW, bool si) {
  if (si) return static_cast<double>(QW) * kSiQFactor;
  return (static_cast<double>(QW) / static_cast<double>(kMinutesPerDay)) *
         static_cast<double>(kQFactor);
}

inline float node_position(std::int32_t I, std::int32_t DX) {
  return static_cast<float>(product32(I, DX));
}

inline float well_position(std::int32_t DX, float W) {
  return static_cast<float>(static_cast<double>(DX) * static_cast<double>(W));
}

// DIST's distance in feet between two positions: each difference and square
// rounded to single, the root of their sum rounded once. Closer than a foot,
// on the spot and NaN all count as one foot.
inline float distance(float xa, float ya, float xb, float yb) {
  const auto square_of_difference = [](float a, float b) {
    const auto d = static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
    return static_cast<float>(static_cast<double>(d) * static_cast<double>(d));
  };
  const float dx2 = square_of_difference(xa, xb);
  const float dy2 = square_of_difference(ya, yb);
  const auto R = static_cast<float>(std::sqrt(static_cast<double>(dy2) + static_cast<double>(dx2)));
  return R >= 1.0F ? R : 1.0F;
}

}  // namespace
}  // namespace model::arith
