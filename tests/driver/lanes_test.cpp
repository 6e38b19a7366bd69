// DRAWDOWN_LANES through the built program: every lane set this processor has
// writes the plain loop's bytes, and a value it cannot take is refused before
// any file is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "model/engine.h"
#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::TempDir;

// What one run left behind. The three texts stay empty when the run made no file, and table also
// when there is no t.csv; any_file is what shows that a refused run wrote nothing.
struct Outputs {
  testsupport::RunResult run;
  std::string report, grid, table;
  bool any_file = false;
};

// Each run has its own folder, so a file found afterwards was made by that run and not by an
// earlier one.
Outputs run_with(const ModelInput& model, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
  TempDir dir;
  testsupport::write_file(dir.file("in.txt"), model.text());
  std::vector<std::string> all = args;
  all.insert(all.end(), {"in.txt", "out.txt"});
  Outputs out;
  out.run = testsupport::run_drawdown(dir.path(), "", all, env);
  for (const char* name : {"out.txt", "ARCFILE", "t.csv"}) {
    out.any_file = out.any_file || testsupport::file_exists(dir.file(name));
  }
  // Report and grid are read as soon as one file exists; the table needs its own test, since a run
  // without --table has no t.csv.
  if (out.any_file) {
    out.report = read_file(dir.file("out.txt"));
    out.grid = read_file(dir.file("ARCFILE"));
    if (testsupport::file_exists(dir.file("t.csv"))) out.table = read_file(dir.file("t.csv"));
  }
  return out;
}

// Fractional and whole positions, wells reaching part of the grid and all of
// it, rates of both signs, and points observed at several times.
ModelInput lanes_model() {
  ModelInput m;
  m.NX = "300";
  m.NY = "37";
  m.TDAYS = "20";
  m.DX = "60";
  m.wells = {{"150.37", "18.5", "900000"},
             {"12", "30", "-250000"},
             {"299.9", "1.01", "40000"},
             {"77.125", "36", "3000"},
             {"201", "20", "-1200000"}};
  return m;
}

TEST(LaneSwitch, EverySetThisProcessorHasWritesThePlainLoopsBytes) {
  const ModelInput model = lanes_model();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--times", "0.3:40:4", "--table", "t.csv"},
        std::vector<std::string>{"--well-function", "exact", "--times", "2,20", "--table",
                                 "t.csv"}}) {
    // One reference run for each set of options; the lane sets and thread counts are all held
    // against it.
    const Outputs plain = run_with(model, args, {"DRAWDOWN_ENGINE=plain"});
    ASSERT_EQ(plain.run.status, 0) << plain.run.errors;
    // Two empty tables would compare equal, so the reference must hold something.
    ASSERT_FALSE(plain.table.empty());
    for (const std::string_view set : model::engine_paths()) {
      for (const char* threads : {"1", "3"}) {
        // args[1] is "0.3:40:4" or "exact", which tells the two option sets apart in a failure.
        SCOPED_TRACE(args[1] + ", " + std::string(set) + ", " + threads + " threads");
        const Outputs fast = run_with(
            model, args,
            {"DRAWDOWN_LANES=" + std::string(set), "DRAWDOWN_THREADS=" + std::string(threads)});
        EXPECT_EQ(fast.run.status, 0);
        EXPECT_EQ(fast.run.errors, plain.run.errors);
        // EXPECT_TRUE on a comparison keeps gtest from printing whole outputs when they differ.
        EXPECT_TRUE(fast.run.console == plain.run.console) << "console differs";
        EXPECT_TRUE(fast.report == plain.report) << "report differs";
        EXPECT_TRUE(fast.grid == plain.grid) << "grid file differs";
        EXPECT_TRUE(fast.table == plain.table) << "table differs";
      }
    }
  }
}

// The sets this processor has, as the refusal lists them.
std::string sets_here() {
  const std::vector<std::string_view> here = model::engine_paths();
  std::string text;
  // Joins the names as in a sentence: one alone, two as "a and b", three as "a, b and c".
  for (std::size_t i = 0; i < here.size(); ++i) {
    if (i > 0) text += i + 1 == here.size() ? " and " : ", ";
    text += here[i];
  }
  return text;
}

TEST(LaneSwitch, RefusesAValueItCannotTakeBeforeAnyFile) {
  const std::vector<std::string_view> here = model::engine_paths();
  // Some set the program knows is missing on every processor.
  std::string lacking;
  // A processor without neon stops at the first name; one that has it goes on to avx512.
  for (const char* set : {"neon", "avx512", "avx2"}) {
    if (std::find(here.begin(), here.end(), set) == here.end()) {
      lacking = set;
      break;
    }
  }
  // An empty value would count as unset and be accepted, as the last test shows, so the first case
  // needs a real name.
  ASSERT_FALSE(lacking.empty());
  // A known set that is missing here and a name that is no set get different reasons. "AVX2"
  // belongs to the second kind: names are matched with their case.
  const struct {
    std::string value, why;
  } cases[] = {
      {lacking, "this processor has no " + lacking + " lanes; it has " + sets_here()},
      {"sse4",
       "no such lane set (avx512, avx2, neon or scalar); this processor has " + sets_here()},
      {"AVX2",
       "no such lane set (avx512, avx2, neon or scalar); this processor has " + sets_here()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The value is refused even when the plain loop is asked for.
    for (const char* engine : {"DRAWDOWN_ENGINE=fast", "DRAWDOWN_ENGINE=plain"}) {
      const Outputs out =
          run_with(lanes_model(), {"--table", "t.csv"}, {"DRAWDOWN_LANES=" + c.value, engine});
      EXPECT_EQ(out.run.status, 2);
      EXPECT_EQ(out.run.errors, "drawdown: DRAWDOWN_LANES=" + c.value + ": " + c.why + "\n");
      EXPECT_EQ(out.run.console, "");
      EXPECT_FALSE(out.any_file);
    }
  }
}

TEST(LaneSwitch, AnEmptyValueIsTakenAsUnset) {
  const Outputs plain = run_with(lanes_model(), {}, {"DRAWDOWN_ENGINE=plain"});
  const Outputs empty = run_with(lanes_model(), {}, {"DRAWDOWN_LANES="});
  EXPECT_EQ(empty.run.status, 0) << empty.run.errors;
  EXPECT_TRUE(empty.grid == plain.grid);
}

}  // namespace
