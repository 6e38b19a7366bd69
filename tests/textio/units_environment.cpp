// The units these tests write to, handed to the text layer before any test
// runs, as the program hands over its outputs' units at the start of a run.
#include <gtest/gtest.h>

#include "textio/textio.h"

namespace {

class DeclaredUnits : public ::testing::Environment {
 public:
  void SetUp() override {
    constexpr textio::FileUnit kUnits[] = {{12}, {14}, {15, true}, {16, true}};
    textio::declare_units(kUnits);
  }
};

const auto* const kDeclared = ::testing::AddGlobalTestEnvironment(new DeclaredUnits);

}  // namespace
