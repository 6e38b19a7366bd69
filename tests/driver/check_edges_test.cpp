// --check on wells at the grid's outermost nodes: on the node is inside, the
// nearest float beyond it is outside.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::ModelInput;
using testsupport::RunResult;
using testsupport::TempDir;

// Each call has its own folder, so the cases can't affect one another.
RunResult check(const ModelInput& model) {
  TempDir dir;
  testsupport::write_file(dir.file("in.txt"), model.text());
  return testsupport::run_drawdown(dir.path(), "", {"--check", "in.txt"});
}

TEST(CheckEdges, WellsOnTheCornerNodesAreNoWarning) {
  struct Grid {
    const char *nx, *ny;
    std::vector<testsupport::WellInput> wells;  // one on each corner node
  };
  // Besides plain digits the nodes are written as 1.0, 1E0, 3.00 and 3E2, which all have to land
  // exactly on the node. The one-node grid has its four corners in one place.
  const Grid kGrids[] = {
      {"3", "2", {{"1", "1", "5"}, {"3", "1.0", "5"}, {"1E0", "2", "5"}, {"3.00", "2", "5"}}},
      {"300", "300", {{"1", "1", "5"}, {"300", "1", "5"}, {"1", "300", "5"}, {"3E2", "300", "5"}}},
      {"7", "300", {{"1", "1", "5"}, {"7", "1", "5"}, {"1", "300", "5"}, {"7", "300", "5"}}},
      {"1", "1", {{"1", "1", "5"}}},
  };
  for (const Grid& g : kGrids) {
    ModelInput model;
    model.NX = g.nx;
    model.NY = g.ny;
    model.wells = g.wells;
    const RunResult run = check(model);
    // Status 0 stands for no warnings; the same input with a warning would give 1.
    EXPECT_EQ(run.status, 0) << g.nx << " x " << g.ny << "\n" << run.console;
    EXPECT_EQ(run.console.find(": warning: "), std::string::npos) << run.console;
  }
}

TEST(CheckEdges, WellsJustBeyondTheOuterNodesAreWarned) {
  // Each the nearest float beyond the node: 0.99999994 and 3.0000002.
  for (const auto& [x, y] : {std::pair{"0.99999997", "1"}, std::pair{"3.0000002", "1"},
                             std::pair{"1", "0.99999997"}, std::pair{"1", "2.0000002"}}) {
    ModelInput model;
    // The grid is the default 3 by 2, so each pair leaves one outer edge and keeps the other
    // coordinate on a node. 0.99999997 lies just below 0.9999999702, the midpoint between
    // 0.99999994 and 1, and so does not round up to the node.
    model.wells = {{x, y, "5"}};
    const RunResult run = check(model);
    EXPECT_EQ(run.status, 1) << x << ", " << y;
    EXPECT_NE(run.console.find("warning: well 1 at"), std::string::npos) << run.console;
    EXPECT_NE(run.console.find("lies outside the grid"), std::string::npos) << run.console;
  }
}

}  // namespace
