// Every input file in examples/ runs to completion, so the README's walk
// through them cannot rot.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"

namespace {

using testsupport::read_file;
using testsupport::records;

// Each .txt file gets a temporary folder of its own, so a report left by one example cannot pass
// for the output of the next.
TEST(Examples, EveryExampleRunsToCompletion) {
  const std::filesystem::path examples = std::filesystem::path(DRAWDOWN_SOURCE_DIR) / "examples";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(examples)) {
    if (entry.path().extension() != ".txt") continue;
    ++count;
    testsupport::TempDir dir;
    const std::string name = entry.path().filename().string();
    testsupport::write_file(dir.file(name), read_file(entry.path().string()));
    const auto run = testsupport::run_drawdown(dir.path(), name + "\nreport.out\n");
    EXPECT_EQ(run.status, 0) << name << "\n" << run.errors;
    EXPECT_EQ(run.errors, "") << name;
    const auto report = records(read_file(dir.file("report.out")));
    // Stops the test on an empty report, because back() on an empty vector is undefined.
    ASSERT_FALSE(report.empty()) << name;
    EXPECT_EQ(report.back(), "               --ROUNDED UP ON 5 AND DOWN ON 4--") << name;
    EXPECT_EQ(report[3], "                    SUMMARY OF INPUT DATA") << name;
  }
  // A folder without .txt files would run none of the checks above and still pass; the count rules
  // that out.
  EXPECT_GE(count, 2);
}

// The two copies are compared as bytes, so an edit to one input has to be made in the other too.
TEST(Examples, TheWorkedExampleIsTheGoldenCase) {
  const std::string dir = std::string(DRAWDOWN_SOURCE_DIR);
  EXPECT_EQ(read_file(dir + "/examples/worked.txt"), read_file(dir + "/tests/golden/worked/input"));
}

}  // namespace
