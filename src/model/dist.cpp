#include "model/model.h"

namespace model {

void DIST(int, int, int, float, float, float& R) { R = 1.0F; }

}  // namespace model
