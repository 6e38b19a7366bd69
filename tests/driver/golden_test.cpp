// Whole runs against stored outputs: each folder of tests/golden holds the input
// file, the typed answers and the expected console, report, grid file,
// standard error (up to the traceback) and exit status, compared as bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using testsupport::read_file;

const std::filesystem::path kGolden = std::filesystem::path(DRAWDOWN_SOURCE_DIR) / "tests/golden";

std::vector<std::string> golden_cases() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kGolden)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Standard error up to the traceback heading: code addresses vary by build.
std::string before_traceback(const std::string& text) {
  return text.substr(0, text.find("Image "));
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, OutputsMatchByteForByte) {
  const auto expected = kGolden / GetParam();
  testsupport::TempDir dir;
  testsupport::write_file(dir.file("input"), read_file(expected / "input"));
  const auto run = testsupport::run_drawdown(dir.path(), read_file(expected / "answers"));

  EXPECT_EQ(run.status, std::stoi(read_file(expected / "status")));
  EXPECT_EQ(run.console, read_file(expected / "console"));
  EXPECT_EQ(before_traceback(run.errors), read_file(expected / "stderr"));
  for (const char* output : {"report", "ARCFILE"}) {
    const auto want = expected / output;
    if (!std::filesystem::exists(want)) continue;
    EXPECT_EQ(read_file(dir.file(output)), read_file(want)) << output;
  }
  EXPECT_EQ(read_file(dir.file("input")), read_file(expected / "input")) << "input changed";
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, ::testing::ValuesIn(golden_cases()),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                           std::string name = param_info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
