#include <cmath>
#include <cstdint>

#include "model/model.h"
#include "textio/textio.h"

namespace model {

namespace {

// A 32-bit integer product that wraps on overflow instead of being undefined.
std::int32_t product32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

float diff(float a, float b) {
  return static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
}

float square(float a) {
  return static_cast<float>(static_cast<double>(a) * static_cast<double>(a));
}

}  // namespace

void DIST(int DX, int I, int J, float XW, float YW, float& R) {
  textio::ActiveRoutine guard("DIST", "dist.cpp", __LINE__);
  const float xn = static_cast<float>(product32(I, DX));
  const float yn = static_cast<float>(product32(J, DX));
  const float xw = static_cast<float>(static_cast<double>(DX) * static_cast<double>(XW));
  const float yw = static_cast<float>(static_cast<double>(DX) * static_cast<double>(YW));
  const float dx2 = square(diff(xn, xw));
  const float dy2 = square(diff(yn, yw));
  R = static_cast<float>(std::sqrt(static_cast<double>(dy2) + static_cast<double>(dx2)));
  // Closer than a foot, a well on the node and a NaN distance all count as one foot.
  if (!(R >= 1.0F)) R = 1.0F;
}

}  // namespace model
