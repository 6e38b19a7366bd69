#include <cmath>

#include "model/arithmetic.h"
#include "model/model.h"
#include "textio/textio.h"

namespace model {

namespace {

float diff(float a, float b) {
  return static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
}

float square(float a) {
  return static_cast<float>(static_cast<double>(a) * static_cast<double>(a));
}

}  // namespace

void DIST(int DX, int I, int J, float XW, float YW, float& R) {
  textio::ActiveRoutine guard("DIST", "dist.cpp", __LINE__);
  const float xn = arith::node_position(I, DX);
  const float yn = arith::node_position(J, DX);
  const float xw = arith::well_position(DX, XW);
  const float yw = arith::well_position(DX, YW);
  const float dx2 = square(diff(xn, xw));
  const float dy2 = square(diff(yn, yw));
  R = static_cast<float>(std::sqrt(static_cast<double>(dy2) + static_cast<double>(dx2)));
  // Closer than a foot, a well on the node and a NaN distance all count as one foot.
  if (!(R >= 1.0F)) R = 1.0F;
}

}  // namespace model
