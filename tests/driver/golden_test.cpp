// Whole runs against stored outputs: each folder of tests/golden holds the input
// file, the typed answers and the expected console, report, grid file,
// standard error (up to the traceback) and exit status, compared as bytes. A
// folder may add "args" (one command-line argument a line) and "env" (one
// NAME=value a line), "inputs/" (files the run reads beside its input: a
// points or wells file) and "outputs/" (every other file the run writes: the
// SVG map, the table, the hydrograph, the .prj). An output the folder does
// not hold must not be made. tests/golden/record.sh writes the expected files
// of a new case; tests/golden/record-outputs.sh those of every case with
// outputs/, checked on both paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/tools.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;

const fs::path kGolden = fs::path(DRAWDOWN_SOURCE_DIR) / "tests/golden";

std::vector<std::string> golden_cases() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kGolden)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of an optional file of the case; none when it is absent.
std::vector<std::string> optional_lines(const fs::path& file) {
  std::vector<std::string> lines;
  if (!fs::exists(file)) return lines;
  const std::string text = read_file(file);
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    lines.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

// Standard error up to the traceback heading (its code addresses and lines
// change with every build), with the run's folder written "<folder>".
std::string comparable_errors(std::string text, const std::string& folder) {
  const std::size_t heading = text.starts_with("Image ") ? 0 : text.find("\nImage ");
  if (heading != std::string::npos) text.erase(heading == 0 ? 0 : heading + 1);
  for (std::size_t at = 0; (at = text.find(folder, at)) != std::string::npos;) {
    text.replace(at, folder.size(), "<folder>");
    at += 8;
  }
  return text;
}

// The same bytes, or a failure that shows the first record that differs:
// a whole 300-node grid file is too long to read in a message.
void expect_same_bytes(const std::string& got, const std::string& want, const char* what) {
  if (got == want) return;
  const auto got_records = testsupport::records(got);
  const auto want_records = testsupport::records(want);
  std::size_t r = 0;
  while (r < got_records.size() && r < want_records.size() && got_records[r] == want_records[r]) {
    ++r;
  }
  ADD_FAILURE() << what << " differs from record " << r + 1 << " on (" << got_records.size()
                << " records, expected " << want_records.size()
                << ")\n  got:      " << (r < got_records.size() ? got_records[r] : "(none)")
                << "\n  expected: " << (r < want_records.size() ? want_records[r] : "(none)");
}

// The names of the regular files in the folder; none when it is absent.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool needs_crs_tool(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--crs") != args.end();
}

void expect_golden_run(const fs::path& expected, std::vector<std::string> env) {
  for (const char* required : {"input", "answers", "status", "console", "stderr"}) {
    ASSERT_TRUE(fs::exists(expected / required)) << required << " missing";
  }
  const std::vector<std::string> args = optional_lines(expected / "args");
  if (needs_crs_tool(args) && !fs::exists(fs::path(DRAWDOWN_EXE).parent_path() / "drawdown-crs")) {
#ifdef DRAWDOWN_EMULATOR
    // A cross build has no PROJ of its target to build the companion with.
    GTEST_SKIP() << "drawdown-crs is not cross-built";
#else
    if (testsupport::in_ci()) FAIL() << "drawdown-crs not built: install libproj-dev";
    GTEST_SKIP() << "drawdown-crs not built (Debian package libproj-dev)";
#endif
  }
  const std::vector<std::string> case_env = optional_lines(expected / "env");
  env.insert(env.begin(), case_env.begin(), case_env.end());
  testsupport::TempDir dir;
  testsupport::write_file(dir.file("input"), read_file(expected / "input"));
  std::vector<std::string> expected_files = {"input"};
  for (const std::string& name : files_in(expected / "inputs")) {
    testsupport::write_file(dir.file(name), read_file(expected / "inputs" / name));
    expected_files.push_back(name);
  }
  const auto run =
      testsupport::run_drawdown(dir.path(), read_file(expected / "answers"), args, env);

  EXPECT_EQ(run.status, std::stoi(read_file(expected / "status")));
  expect_same_bytes(run.console, read_file(expected / "console"), "console");
  EXPECT_EQ(comparable_errors(run.errors, fs::canonical(dir.path()).string()),
            read_file(expected / "stderr"));
  for (const char* output : {"report", "ARCFILE"}) {
    if (fs::exists(expected / output)) {
      expect_same_bytes(read_file(dir.file(output)), read_file(expected / output), output);
      expected_files.emplace_back(output);
    } else {
      EXPECT_FALSE(testsupport::file_exists(dir.file(output))) << output << " was made";
    }
  }
  for (const std::string& output : files_in(expected / "outputs")) {
    expect_same_bytes(read_file(dir.file(output)), read_file(expected / "outputs" / output),
                      output.c_str());
    expected_files.push_back(output);
  }
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(files_in(dir.path()), expected_files) << "other files made, or some missing";
  EXPECT_EQ(read_file(dir.file("input")), read_file(expected / "input")) << "input changed";
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, OutputsMatchByteForByte) {
  expect_golden_run(kGolden / GetParam(), {});
}

// The plain loop of the model routines defines every value; the engine must
// give the same bytes, so both are held to one set of expected files.
TEST_P(Golden, PlainLoopGivesTheSameBytes) {
  expect_golden_run(kGolden / GetParam(), {"DRAWDOWN_ENGINE=plain"});
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, ::testing::ValuesIn(golden_cases()),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                           std::string name = param_info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
