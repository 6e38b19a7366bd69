#include "model/model.h"

namespace model {

void EXPI(float, float& W) { W = 0.0F; }
int expi_terms() { return 0; }

}  // namespace model
