// Every row of the table of outputs through the built program: asked for on
// its own and all together, each is written where its row says, so a row
// added without what the run needs for it (a unit the text layer was not
// handed, a file never reserved) shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "report/report.h"
#include "support/model_input.h"
#include "support/run_program.h"
#include "support/tools.h"

namespace {

using testsupport::file_exists;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::run_drawdown;
using testsupport::TempDir;

bool have_crs_tool() {
  return std::filesystem::exists(std::filesystem::path(DRAWDOWN_EXE).parent_path() /
                                 "drawdown-crs");
}

// How a run asks for an output that no option of its own names.
struct Unnamed {
  const char* what;
  std::vector<std::string> args;
  bool crs_tool;
};
const Unnamed kUnnamed[] = {
    {"report file", {}, false},
    {"coordinate system file", {"--crs", "EPSG:2227"}, true},
};

struct Asked {
  std::vector<std::string> args;
  bool crs_tool = false;
};

// The arguments that ask for the output; false when the test does not know
// how to ask for it.
bool ask_for(const report::Output& output, Asked& asked) {
  if (!output.option.empty()) {
    asked.args = {std::string(output.option), "out-" + std::to_string(output.unit)};
    return true;
  }
  for (const Unnamed& u : kUnnamed) {
    if (output.what == u.what) {
      asked = {u.args, u.crs_tool};
      return true;
    }
  }
  return false;
}

// Where the run writes the output, as the table names it for these arguments.
std::string file_of(const report::Output& output, const std::vector<std::string>& args) {
  report::Settings settings;
  settings.report_name = "rep";
  for (std::size_t k = 0; k + 1 < args.size(); k += 2) {
    if (args[k] == "--crs") settings.grid_crs_wkt = "PROJCS";
    if (report::output_named(args[k]) != nullptr) settings.files[args[k]] = args[k + 1];
  }
  for (const report::Output& o : report::outputs()) {
    if (!o.default_name.empty()) settings.files.try_emplace(std::string(o.option), o.default_name);
  }
  return report::output_file(output, settings).value_or("(none)");
}

std::vector<std::string> with_names(std::vector<std::string> args) {
  args.insert(args.begin(), "-q");
  args.insert(args.end(), {"in.txt", "rep"});
  return args;
}

TEST(OutputsTable, EveryRowIsWrittenByTheProgram) {
  std::vector<std::string> all;
  std::vector<const report::Output*> asked_for;
  for (const report::Output& output : report::outputs()) {
    SCOPED_TRACE(std::string(output.what));
    Asked asked;
    ASSERT_TRUE(ask_for(output, asked)) << "no way to ask for it: add it to kUnnamed";
    if (asked.crs_tool && !have_crs_tool()) {
      if (testsupport::in_ci()) FAIL() << "drawdown-crs not built: install libproj-dev";
      continue;
    }
    TempDir dir;
    testsupport::write_file(dir.file("in.txt"), ModelInput{}.text());
    const auto run = run_drawdown(dir.path(), "", with_names(asked.args));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_FALSE(read_file(dir.file(file_of(output, asked.args))).empty());
    if (!output.default_name.empty()) {
      // Named elsewhere, the output does not also go to its default name.
      EXPECT_FALSE(file_exists(dir.file(std::string(output.default_name))));
    }
    if (!output.option.empty()) {
      EXPECT_NE(report::output_named(output.option), nullptr);
      EXPECT_NE(run_drawdown(dir.path(), "", {"--help"}).console.find(asked.args[0] + " FILE"),
                std::string::npos);
    }
    all.insert(all.end(), asked.args.begin(), asked.args.end());
    asked_for.push_back(&output);
  }
  TempDir dir;
  testsupport::write_file(dir.file("in.txt"), ModelInput{}.text());
  const auto run = run_drawdown(dir.path(), "", with_names(all));
  ASSERT_EQ(run.status, 0) << run.errors;
  for (const report::Output* output : asked_for) {
    EXPECT_FALSE(read_file(dir.file(file_of(*output, all))).empty()) << output->what;
  }
}

// Without its option an output with a default name goes there; one without
// is not written at all.
TEST(OutputsTable, DefaultNamesAndNoOthers) {
  TempDir dir;
  testsupport::write_file(dir.file("in.txt"), ModelInput{}.text());
  const auto run = run_drawdown(dir.path(), "", with_names({}));
  ASSERT_EQ(run.status, 0) << run.errors;
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    made.push_back(entry.path().filename().string());
  std::vector<std::string> expected = {"in.txt", "rep"};
  for (const report::Output& output : report::outputs()) {
    if (!output.default_name.empty()) expected.emplace_back(output.default_name);
  }
  std::sort(made.begin(), made.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(made, expected);
}

}  // namespace
