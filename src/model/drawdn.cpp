#include "model/model.h"
#include "textio/textio.h"

namespace model {

float& DrawdownGrid::at(int I, int J) {
  if (I < 1 || I > kSize || J < 1 || J > kSize) textio::fail_bounds();
  return cell(I, J);
}

void DRAWDN(float, float, float, float, int, int, float, int, DrawdownGrid&) {}

}  // namespace model
