// Scheduled wells on the report's first page: their records after the input
// wells, the page fill and page marks around a list of any length, the well
// function's line, and what a failure leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

struct Outputs {
  testsupport::RunResult run;
  std::vector<std::string> report;  // its records
};

// A whole run of the input with the wells file (none when empty) and the
// options.
Outputs run_with(const ModelInput& input, const std::string& wells,
                 const std::vector<std::string>& options = {},
                 const std::vector<std::string>& env = {}) {
  TempDir dir;
  write_file(dir.file("in.txt"), input.text());
  std::vector<std::string> args = {"--quiet"};
  if (!wells.empty()) {
    write_file(dir.file("wells.csv"), wells);
    args.insert(args.end(), {"--wells", "wells.csv"});
  }
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"in.txt", "out.txt"});
  Outputs out{testsupport::run_drawdown(dir.path(), "", args, env), {}};
  out.report = testsupport::records(read_file(dir.file("out.txt")));
  return out;
}

// The 0-based records that are page marks.
std::vector<std::size_t> page_marks(const std::vector<std::string>& report) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (report[i] == "Q") at.push_back(i);
  }
  return at;
}

const std::string kRounding = "               --ROUNDED UP ON 5 AND DOWN ON 4--";
const std::string kWellFunction = "                 WELL FUNCTION = EXPONENTIAL INTEGRAL E1(U)";

// ---- The report -----------------------------------------------------------

TEST(ScheduledReport, WellsAndStepsFollowTheInputWellsRecordByRecord) {
  const std::string wells =
      "name,x,y,start_days,rate_gpd\n"
      "north,1,2,0,50000\n"
      "\"b, c\",3,1,0.5,-20000\n"
      "north,1,2,1,0\n"
      "S\xC3\xBC"
      "d,150.5,-2.25,0.25,123456.78\n"
      "far,12345.5,2,3,1E9\n";
  // clang-format off
  const std::vector<std::string> want = {
      "               2.00            1.00        100000.00",
      "",
      "",
      "                      SCHEDULED WELLS",
      "",
      "           X-LOCATION     Y-LOCATION    START (DAYS)           Q(GPD)     NAME",
      "",
      "",
      "               1.00            2.00           0.0000         50000.00     north",
      "",
      "                                              1.0000             0.00",
      "",
      "               3.00            1.00           0.5000        -20000.00     b, c",
      "",
      "             150.50           -2.25           0.2500        123456.78     S\xC3\xBC" "d",
      "",
      // Too wide for their fields: widened by a blank, never asterisks.
      "             12345.50            2.00           3.0000      1000000000.00     far",
      "",
      "",
      "",
      "       --DISPLAY DRAWDOWNS ARE ACTUAL DRAWDOWN VALUES--",
      "",
      "",
      kRounding};
  // clang-format on
  // The engine hears every well's start before it sums; the plain loop, as
  // it comes to each well.
  for (const std::string env : {"", "DRAWDOWN_ENGINE=plain"}) {
    SCOPED_TRACE(env);
    std::vector<std::string> environment;
    if (!env.empty()) environment.push_back(env);
    const Outputs out = run_with(ModelInput{}, wells, {}, environment);
    ASSERT_EQ(out.run.status, 0) << out.run.errors;
    ASSERT_GE(out.report.size(), 23 + want.size());
    EXPECT_EQ(std::vector<std::string>(out.report.begin() + 23,
                                       out.report.begin() + 23 + std::ssize(want)),
              want);
    EXPECT_EQ(page_marks(out.report), std::vector<std::size_t>{67}) << "the page's 68th record";
  }
}

// Steps of well k are at days 0, 1, 2, ... with rates 1000 k + step, each well
// at node (k, 1), named "w" k: the list can be read back line by line.
std::string schedule(const std::vector<int>& steps) {
  std::string csv = "name,x,y,start_days,rate_gpd\n";
  for (std::size_t k = 0; k < steps.size(); ++k) {
    for (int s = 0; s < steps[k]; ++s) {
      csv += "w" + std::to_string(k + 1) + "," + std::to_string(k + 1) + ",1," + std::to_string(s) +
             "," + std::to_string(1000 * (k + 1) + static_cast<std::size_t>(s)) + "\n";
    }
  }
  return csv;
}

// A page holds 66 counted lines before its fill: the summary 22 (24 with the
// exact well function's line), 2 an input well, the list's heading 6, 2 a
// step, the notes 6. So the first page takes 16 steps less one for each input
// well and one for the function's line; a further page, which opens with the
// page mark's five records, takes 25.
struct PagingCase {
  const char* name;
  int input_wells;
  std::vector<int> steps;
  bool exact;
  std::size_t pages;
  std::size_t first_mark;  // 0-based record of the first "Q"
};

const PagingCase kPaging[] = {
    {"fills_the_first_page", 0, {16}, false, 1, 67},
    {"one_step_more", 0, {17}, false, 2, 67},
    {"function_line_takes_a_step", 0, {16}, true, 2, 67},
    {"function_line_one_step_less", 0, {15}, true, 1, 67},
    {"input_wells_share_the_page", 1, {5, 10}, false, 1, 67},
    {"a_well_across_the_page_end", 1, {5, 11}, false, 2, 67},
    {"fills_the_second_page", 0, {20, 21}, false, 2, 67},
    {"three_pages", 0, {20, 1, 21}, false, 3, 67},
    {"heading_on_the_next_page", 19, {1}, false, 2, 67},
    // The input list has run past the first page: its mark comes at once.
    {"after_an_overlong_input_list", 23, {2, 30}, false, 3, 69},
};

void PrintTo(const PagingCase& c, std::ostream* os) {
  *os << c.name;
}

class ScheduledPaging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(ScheduledPaging, EveryPageEndsWithItsMarkAndTheListIsWhole) {
  const PagingCase& c = GetParam();
  ModelInput input;
  input.NX = "40";
  input.wells.assign(static_cast<std::size_t>(c.input_wells), {"2", "1", "100000"});
  std::vector<std::string> options;
  if (c.exact) options = {"--well-function", "exact"};
  const Outputs out = run_with(input, schedule(c.steps), options);
  ASSERT_EQ(out.run.status, 0) << out.run.errors;
  const std::vector<std::string>& r = out.report;

  const std::vector<std::size_t> marks = page_marks(r);
  ASSERT_EQ(marks.size(), c.pages);
  EXPECT_EQ(marks[0], c.first_mark);
  for (std::size_t p = 1; p < marks.size(); ++p) EXPECT_EQ(marks[p] - marks[p - 1], 68u) << p;

  // Read the list back: on each page a heading, then step lines, each with
  // its well's position and name where the well begins or the page does.
  std::vector<std::pair<int, int>> listed;  // (day, rate)
  std::size_t page = 0;
  bool on_new_page = true;
  std::string well;
  for (std::size_t i = 23; i < marks.back(); ++i) {
    if (i > marks[page]) {
      ++page;
      on_new_page = true;
      for (std::size_t e = 1; e <= 6; ++e) EXPECT_EQ(r[marks[page - 1] + e], "") << i;
      EXPECT_EQ(r[marks[page - 1] + 7], listed.empty()
                                            ? "                      SCHEDULED WELLS"
                                            : "                      SCHEDULED WELLS (CONTINUED)");
    }
    const std::string& line = r[i];
    // Step lines alone reach the rate's column; so does the list's column heading.
    if (line.size() < 69 || line.find("LOCATION") != std::string::npos) continue;
    const int day = std::stoi(line.substr(40, 12));
    const int rate = std::stoi(line.substr(57, 12));
    const bool named = line.size() > 74;
    if (day == 0 || on_new_page) {
      ASSERT_TRUE(named) << "record " << i + 1 << ": " << line;
      well = line.substr(74);
      EXPECT_EQ(std::stod(line.substr(12, 7)), std::stod(well.substr(1))) << "its x";
    } else {
      EXPECT_FALSE(named) << "record " << i + 1 << ": " << line;
    }
    EXPECT_EQ(rate / 1000, std::stoi(well.substr(1))) << "record " << i + 1;
    listed.push_back({day, rate});
    on_new_page = false;
  }
  std::vector<std::pair<int, int>> want;
  for (std::size_t k = 0; k < c.steps.size(); ++k) {
    for (int s = 0; s < c.steps[k]; ++s) want.push_back({s, 1000 * static_cast<int>(k + 1) + s});
  }
  EXPECT_EQ(listed, want);
  // The notes once, then the fill to the last page's mark.
  const auto notes = std::find(r.begin() + 23, r.end(), kRounding) - r.begin();
  ASSERT_LT(notes, static_cast<std::ptrdiff_t>(marks.back()));
  if (marks.size() > 1) {
    EXPECT_GT(notes, static_cast<std::ptrdiff_t>(marks[marks.size() - 2]));
  }
  for (auto i = static_cast<std::size_t>(notes) + 1; i < marks.back(); ++i) EXPECT_EQ(r[i], "");
}

INSTANTIATE_TEST_SUITE_P(Lists, ScheduledPaging, ::testing::ValuesIn(kPaging),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ScheduledReport, WellFunctionLineOnlyForTheExactFunction) {
  struct Case {
    std::vector<std::string> options;
    bool line;
  };
  const Case cases[] = {{{}, false},
                        {{"--well-function", "series"}, false},
                        {{"--well-function", "exact"}, true},
                        {{"--well-function=exact"}, true}};
  for (const Case& c : cases) {
    for (const bool with_wells : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.options.size() << " options, wells " << with_wells);
      const Outputs out = run_with(ModelInput{}, with_wells ? schedule({2}) : "", c.options);
      ASSERT_EQ(out.run.status, 0) << out.run.errors;
      const auto& r = out.report;
      EXPECT_EQ(std::count_if(r.begin(), r.end(),
                              [](const std::string& l) {
                                return l.find("WELL FUNCTION") != std::string::npos;
                              }),
                c.line ? 1 : 0);
      if (c.line) {
        EXPECT_EQ(r[15], kWellFunction) << "after the time";
        EXPECT_EQ(r[13], "                   TIME (DAYS) =       1.5000");
        EXPECT_EQ(r[16], "");
        EXPECT_EQ(r[17], "                  NODE SPACING =          100");
      }
      EXPECT_EQ(page_marks(r), std::vector<std::size_t>{67});
    }
  }
}

// A failure while an input well is added keeps the lines up to that well;
// the scheduled wells, listed at the first of them, come whole or not at all.
TEST(ScheduledReport, FailureKeepsTheLinesUpToTheFailingWell) {
  ModelInput input;
  input.S = "-0.0001";  // the first well summed ends the run
  input.wells = {{"2", "1", "100000"}, {"3", "1", "5000"}};
  const Outputs at_input = run_with(input, schedule({1, 2}));
  EXPECT_EQ(at_input.run.status, 3);
  ASSERT_EQ(at_input.report.size(), 25u);
  EXPECT_EQ(at_input.report[23], "               2.00            1.00        100000.00");

  input.wells.clear();
  const Outputs at_scheduled = run_with(input, schedule({1, 2}));
  EXPECT_EQ(at_scheduled.run.status, 3);
  const auto& r = at_scheduled.report;
  ASSERT_EQ(r.size(), 23u + 6u + 3u * 2u);
  EXPECT_EQ(r[24], "                      SCHEDULED WELLS");
  EXPECT_TRUE(r[r.size() - 2].ends_with("2001.00")) << r[r.size() - 2];
}

}  // namespace
