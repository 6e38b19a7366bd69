/*
 * Sets R to the node-to-well distance in feet, at least 1, scaling both positions by DX through
 * the shared arithmetic.
 */
#include "model/arithmetic.h"
#include "model/model.h"
#include "textio/textio.h"

namespace model {

void DIST(int DX, int I, int J, float XW, float YW, float& R) {
  textio::ActiveRoutine guard("DIST", "dist.cpp", __LINE__);
  R = arith::distance(arith::node_position(I, DX), arith::node_position(J, DX),
                      arith::well_position(DX, XW), arith::well_position(DX, YW));
}

}  // namespace model
