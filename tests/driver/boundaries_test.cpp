// Straight boundaries through the built program: every refusal before any
// file is touched, the report's listing of the boundaries and their images,
// the depth of a strip, and the README's example.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/guide.h"
#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::files_in;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::records;
using testsupport::run_drawdown;
using testsupport::TempDir;
using testsupport::write_file;

// The default input: a 3 by 2 grid, XLL 1000, YLL 2000, DX 100, so node x is
// at easting 1000 + (x - 0.5) 100; wells at (2, 1) and (3, 2), the second's X
// on line 15.
ModelInput two_wells() {
  ModelInput m;
  // In map units well 1 stands at (1150, 2050) and well 2 at (1250, 2150): 1000 + (2 - 0.5) 100 =
  // 1150. A north-south line at easting 1200 therefore parts them, and lines at 1150 or 2150 pass
  // through one of them. Moving a well changes the outcome of several rows of kRefusals.
  m.wells = {{"2", "1", "100000"}, {"3", "2", "50000"}};
  return m;
}

// A row stops at the first member it leaves to its default, so a row that needs further options
// has to spell out its input too.
struct Refusal {
  // Becomes part of the test's name, so it has to be unique and hold letters, digits and
  // underscores alone.
  const char* name;
  std::vector<std::string> boundaries;
  std::string error;  // after "drawdown: "
  // Rows about a single well pass ModelInput{} instead, with its one well at (2, 1), easting 1150.
  ModelInput input = two_wells();
  std::vector<std::string> more = {};  // further options; w.csv and p.csv below are at hand
};

const std::string kWells = "name,x,y,start_days,rate_gpd\nnear,2.5,1,0,5\nfar,3,2,1,5\n";
// The same kind of well placed by map coordinates: 1260.5 is half a foot beyond a line at 1260,
// and the message has to quote the map position, not a node.
const std::string kMapWells = "name,easting,northing,start_days,rate_gpd\nfar,1260.5,2050,0,5\n";
const std::string kPoints =
    "name,easting,northing\n# on the line\non,1200,2050\n\nout,1200.25,2050\n";

// The texts are compared whole, so each row fixes which boundary, line and well get the blame.
// With two lines it is the second one that is named. For just_beyond_right_angles the second line
// rises 1.8 over 1000, about 0.103 degrees, which leaves 89.897 and is printed as 89.9. For
// not_a_strip the well at easting 1150 is west of both 1200 and 1300. In well_on_the_second_line
// the first line, at easting 1000, has both wells on its east side, so only the line at northing
// 2150 is at fault.
const Refusal kRefusals[] = {
    {"unknown_kind",
     {"river:0,0,1,1"},
     "--boundary 'river:0,0,1,1': the kind is constant-head or no-flow, not 'river'"},
    {"kind_capitalised",
     {"No-flow:0,0,1,1"},
     "--boundary 'No-flow:0,0,1,1': the kind is constant-head or no-flow, not 'No-flow'"},
    {"no_kind", {"0,0,1,1"}, "--boundary '0,0,1,1': give KIND:E1,N1,E2,N2"},
    {"three_numbers",
     {"no-flow:0,0,1"},
     "--boundary 'no-flow:0,0,1': give four numbers E1,N1,E2,N2, not 3"},
    {"five_numbers",
     {"no-flow:0,0,1,1,2"},
     "--boundary 'no-flow:0,0,1,1,2': give four numbers E1,N1,E2,N2, not 5"},
    {"not_a_number", {"no-flow:0,0,x,1"}, "--boundary 'no-flow:0,0,x,1': 'x' is no finite number"},
    {"infinite",
     {"no-flow:0,inf,1,1"},
     "--boundary 'no-flow:0,inf,1,1': 'inf' is no finite number"},
    {"out_of_range",
     {"no-flow:1e309,0,1,1"},
     "--boundary 'no-flow:1e309,0,1,1': '1e309' is out of range"},
    {"missing_number", {"no-flow:0,,1,1"}, "--boundary 'no-flow:0,,1,1': a number is missing"},
    {"equal_points",
     {"constant-head:5,5,5.0,5"},
     "--boundary 'constant-head:5,5,5.0,5': the two points are one: a line needs two"},
    {"three_boundaries",
     {"no-flow:1100,0,1100,1", "no-flow:0,3000,1,3000", "no-flow:2000,0,2000,1"},
     "--boundary 'no-flow:2000,0,2000,1': at most two boundaries"},
    {"oblique",
     {"no-flow:1100,0,1100,1", "no-flow:0,0,1,1"},
     "--boundary 'no-flow:0,0,1,1': at 45.0 degrees to --boundary 'no-flow:1100,0,1100,1': two "
     "boundaries must be parallel or at right angles"},
    {"just_beyond_right_angles",
     {"no-flow:1100,0,1100,1000", "no-flow:0,3000,1000,3001.8"},
     "--boundary 'no-flow:0,3000,1000,3001.8': at 89.9 degrees to --boundary "
     "'no-flow:1100,0,1100,1000': two boundaries must be parallel or at right angles"},
    {"wells_on_both_sides",
     {"constant-head:1200,0,1200,1"},
     "in.txt:15: well 2 at (3, 2) lies across --boundary 'constant-head:1200,0,1200,1' from well "
     "1 at (2, 1): every well must lie on one side of each line"},
    {"well_on_the_line",
     {"no-flow:1150,0,1150,1"},
     "in.txt:12: well 1 at (2, 1) lies on --boundary 'no-flow:1150,0,1150,1': a well must lie "
     "strictly inside"},
    {"well_on_the_second_line",
     {"no-flow:1000,0,1000,1", "no-flow:0,2150,1,2150"},
     "in.txt:15: well 2 at (3, 2) lies on --boundary 'no-flow:0,2150,1,2150': a well must lie "
     "strictly inside"},
    {"scheduled_well_across",
     {"no-flow:1230,0,1230,1"},
     "w.csv:3: well 'far' at (3, 2) lies across --boundary 'no-flow:1230,0,1230,1' from well 1 at "
     "(2, 1): every well must lie on one side of each line",
     ModelInput{},
     {"--wells", "w.csv"}},
    {"scheduled_well_on_the_map_across",
     {"no-flow:1260,0,1260,1"},
     "m.csv:2: well 'far' at (1260.5, 2050) lies across --boundary 'no-flow:1260,0,1260,1' from "
     "well 1 at (2, 1): every well must lie on one side of each line",
     ModelInput{},
     {"--wells", "m.csv"}},
    {"point_beyond",
     {"constant-head:1200,0,1200,1"},
     "p.csv:5: point 'out' at (1200.25, 2050) lies beyond --boundary "
     "'constant-head:1200,0,1200,1', outside the aquifer",
     ModelInput{},
     {"--points", "p.csv"}},
    {"not_a_strip",
     {"no-flow:1200,0,1200,1", "no-flow:1300,5,1300,-5"},
     "--boundary 'no-flow:1300,5,1300,-5': the wells do not lie between the two parallel lines",
     ModelInput{}},
    // The reach by day 10000, some 14,300 nodes, over a strip one node wide.
    {"strip_too_deep",
     {"no-flow:1100,0,1100,1", "constant-head:1200,0,1200,1"},
     "--boundary 'constant-head:1200,0,1200,1': the strip needs images 14322 deep to reach every "
     "node and point by day 10000, more than 10000",
     ModelInput{},
     {"--times", "1,10000", "--table", "t.csv"}},
};

// Holds no state: every row gets its own test, and the test makes its own folder.
class BoundaryRefused : public ::testing::TestWithParam<Refusal> {};

// Runs the program twice on one folder, first as a full run and then with --check, and expects the
// same single line and status 2 from both. The list of files is taken once and has to hold after
// each.
TEST_P(BoundaryRefused, OneLineStatus2AndNoFileTouched) {
  const Refusal& c = GetParam();
  TempDir dir;
  write_file(dir.file("in.txt"), c.input.text());
  // The report exists beforehand, so opening it for writing would destroy content that can be
  // checked afterwards.
  write_file(dir.file("out.txt"), "an old report\r\n");
  // All three files are laid down for every row, whether or not its options name them, so rows
  // differ in their options and input alone.
  write_file(dir.file("w.csv"), kWells);
  write_file(dir.file("m.csv"), kMapWells);
  write_file(dir.file("p.csv"), kPoints);
  // A map is asked for so that a refusal coming too late would leave a new map.svg in the folder.
  std::vector<std::string> args = {"-q", "--svg", "map.svg"};
  for (const std::string& b : c.boundaries) args.insert(args.end(), {"--boundary", b});
  // Options go before the two names, which come last on the command line.
  args.insert(args.end(), c.more.begin(), c.more.end());
  args.insert(args.end(), {"in.txt", "out.txt"});
  // Taken after the last file is set up; taken earlier, the test's own files would count as
  // changes.
  const auto before = files_in(dir);

  const auto run = run_drawdown(dir.path(), "", args);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, "drawdown: " + c.error + "\n");
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(files_in(dir), before);
  // files_in gives names only, so an emptied or rewritten report would pass the comparison above;
  // its content is checked here.
  EXPECT_EQ(read_file(dir.file("out.txt")), "an old report\r\n");

  // --check refuses it with the same line.
  std::vector<std::string> check = {"--check"};
  // Built afresh rather than from args: --check takes one INPUT, so the report's name has to go,
  // and the map option is left out with it.
  for (const std::string& b : c.boundaries) check.insert(check.end(), {"--boundary", b});
  check.insert(check.end(), c.more.begin(), c.more.end());
  check.emplace_back("in.txt");
  const auto checked = run_drawdown(dir.path(), "", check);
  EXPECT_EQ(checked.status, 2);
  EXPECT_EQ(checked.errors, "drawdown: " + c.error + "\n");
  EXPECT_EQ(files_in(dir), before);
}

// Names each test after its row, so that a failure shows as, say, wells_on_both_sides and not as a
// number.
INSTANTIATE_TEST_SUITE_P(BadBoundaries, BoundaryRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BoundaryRefusals, WithoutNamesOnTheCommandLineItIsAUsageError) {
  TempDir dir;
  // The names are offered on the console instead, as answers to the questions, and the option must
  // still be refused.
  const auto run = run_drawdown(dir.path(), "in.txt\nout.txt\n", {"--boundary", "no-flow:0,0,1,1"});
  EXPECT_EQ(run.status, 2);
  // rfind with start 0 can match only at the beginning, so this asks whether the errors start with
  // the line. The usage text follows it and is looked for separately.
  EXPECT_EQ(
      run.errors.rfind("drawdown: --boundary needs INPUT and REPORT on the command line\n", 0), 0U)
      << run.errors;
  EXPECT_NE(run.errors.find("Usage: drawdown"), std::string::npos);
  // Neither a report nor any other file may be left, although the console named one.
  EXPECT_TRUE(files_in(dir).empty());
}

// A bad input is left to the run, which fails on it as it would without
// --boundary: the boundary is no reason to refuse.
TEST(BoundaryRefusals, AnInputThatARunFailsOnIsLeftToTheRun) {
  TempDir dir;
  ModelInput m = two_wells();
  // One well's lines are left but NWELL still says 2, so the input ends where X of well 2 should
  // stand. The remaining well, at easting 1150, is clear of the line at 1200, so the boundary
  // itself gives no cause to refuse.
  m.wells.pop_back();
  m.NWELL = "2";
  write_file(dir.file("in.txt"), m.text());
  const auto run = run_drawdown(dir.path(), "",
                                {"-q", "--boundary", "no-flow:1200,0,1200,1", "in.txt", "out.txt"});
  // 24 is the status of an input that ends too early; a refusal would give 2.
  EXPECT_EQ(run.status, 24) << run.errors;
}

// The listing's records as the report holds them, from the heading to the
// image count.
std::vector<std::string> listing(const std::vector<std::string>& report) {
  // Comes back empty when the heading is missing, so callers check for that before they index or
  // take the last record. Without an image count the records run on to the end of the report.
  std::vector<std::string> lines;
  // Once set it stays set, so records after the heading are kept whatever they hold.
  bool in = false;
  for (const std::string& r : report) {
    in = in || r == "                      BOUNDARIES";
    if (!in) continue;
    lines.push_back(r);
    if (r.find("IMAGE WELLS") != std::string::npos) break;
  }
  return lines;
}

// The position of the first record that is exactly Q, counted from 0. A report without one also
// gives 0, which is why the caller checks that the position is above 0 as well as equal.
std::size_t page_mark(const std::vector<std::string>& report) {
  for (std::size_t k = 0; k < report.size(); ++k) {
    if (report[k] == "Q") return k;
  }
  return 0;
}

TEST(BoundaryReport, ACornerAndAStripAreListedWithTheirImagesAndThePageStillEndsInPlace) {
  TempDir dir;
  write_file(dir.file("in.txt"), two_wells().text());
  write_file(dir.file("w.csv"), kWells);
  // The same wells without boundaries, as the measure for the place of the page's end.
  const auto plain = run_drawdown(dir.path(), "", {"--wells", "w.csv", "in.txt", "plain.out"});
  ASSERT_EQ(plain.status, 0) << plain.errors;
  // A point on a line is inside.
  write_file(dir.file("p.csv"), "name,easting,northing\non,1000,2100\n");
  // The lines are at easting 1000 and northing 2175.5, a right angle, and the four wells lie east
  // of the one and south of the other. One boundary is given as two words and the other with an
  // equals sign, so both spellings are covered.
  const auto corner = run_drawdown(
      dir.path(), "",
      {"--wells", "w.csv", "--points", "p.csv", "--boundary", "constant-head:1000,2000,1000,2200",
       "--boundary=no-flow:900,2175.5,1300,2175.50", "in.txt", "corner.out"});
  ASSERT_EQ(corner.status, 0) << corner.errors;
  const auto report = records(read_file(dir.file("corner.out")));
  // Coordinates are shown as typed: 2175.5 and 2175.50 are one number, but each keeps its own
  // digits.
  const std::vector<std::string> want = {
      "                      BOUNDARIES",
      "",
      "              KIND           THROUGH (E, N)            AND (E, N)",
      "",
      "",
      "           A  CONSTANT HEAD  (1000, 2000)              (1000, 2200)",
      "",
      "           B  NO FLOW        (900, 2175.5)             (1300, 2175.50)",
      "",
      "           IMAGE WELLS =        12",
  };
  EXPECT_EQ(listing(report), want);
  // Four wells (two of the input, two scheduled), three images each; the
  // listing takes its records from the fill, not from the page after.
  const auto without = records(read_file(dir.file("plain.out")));
  // Equal positions mean that the listing added no records ahead of the mark.
  EXPECT_EQ(page_mark(report), page_mark(without));
  EXPECT_GT(page_mark(report), 0U);

  write_file(dir.file("one.txt"), ModelInput{}.text());
  // The well at easting 1150 lies between the lines at 1050 and 1275. The second line is given
  // north point first, and both listings have to keep that order.
  const auto strip = run_drawdown(dir.path(), "",
                                  {"--boundary", "no-flow:1050,0,1050,1", "--boundary",
                                   "constant-head:1275,1,1275,0", "one.txt", "strip.out"});
  ASSERT_EQ(strip.status, 0) << strip.errors;
  const auto lines = listing(records(read_file(dir.file("strip.out"))));
  ASSERT_FALSE(lines.empty());
  // Positions in the listing follow the layout spelled out in want: five records of heading and
  // blanks, then A, a blank and B.
  EXPECT_EQ(lines[5], "           A  NO FLOW        (1050, 0)                 (1050, 1)");
  EXPECT_EQ(lines[7], "           B  CONSTANT HEAD  (1275, 1)                 (1275, 0)");
  // One well, two images a depth.
  const std::string& images = lines.back();
  // The label takes 24 characters, 11 blanks and 13 of text, and the count stands right-aligned in
  // the ten that follow, as in '        12'.
  ASSERT_EQ(images.substr(0, 24), "           IMAGE WELLS =");
  const int count = std::atoi(images.substr(24, 10).c_str());
  const auto depth_at = images.find("STRIP DEPTH =");
  ASSERT_NE(depth_at, std::string::npos);
  // 13 is the length of 'STRIP DEPTH ='. The number runs from there, and atoi skips the blanks
  // before it.
  const int depth = std::atoi(images.substr(depth_at + 13).c_str());
  // Without this a depth and a count of 0 would satisfy the equation below.
  EXPECT_GT(depth, 0);
  EXPECT_EQ(count, 2 * depth);

  // --check lists them as read.
  const auto check = run_drawdown(dir.path(), "",
                                  {"--check", "--boundary", "no-flow:1050,0,1050,1", "--boundary",
                                   "constant-head:1275,1,1275,0", "one.txt"});
  EXPECT_EQ(check.status, 0) << check.errors;
  // Both lines are sought as one text, so they have to follow each other directly, A before B. The
  // kinds appear here as typed on the command line, not in the capitals of the report.
  EXPECT_NE(check.console.find("boundary A: no-flow through (1050, 0) and (1050, 1)\n"
                               "boundary B: constant-head through (1275, 1) and (1275, 0)\n"),
            std::string::npos)
      << check.console;
}

// Runs the default well, at easting 1150, between lines at 1100 and 1200 and reads the depth from
// the last record of the listing. Returns -1 when there is no listing or no depth in it. Each call
// overwrites in.txt and out.txt in the caller's folder, so calls can share one.
int strip_depth(const TempDir& dir, const std::string& tdays,
                const std::vector<std::string>& more) {
  ModelInput m;
  m.TDAYS = tdays;
  write_file(dir.file("in.txt"), m.text());
  std::vector<std::string> args = {"--boundary", "no-flow:1100,0,1100,1", "--boundary",
                                   "constant-head:1200,0,1200,1"};
  args.insert(args.end(), more.begin(), more.end());
  args.insert(args.end(), {"in.txt", "out.txt"});
  const auto run = run_drawdown(dir.path(), "", args);
  EXPECT_EQ(run.status, 0) << run.errors;
  const auto lines = listing(records(read_file(dir.file("out.txt"))));
  // back() on an empty vector is undefined, so a missing listing has to leave here.
  if (lines.empty()) return -1;
  const auto at = lines.back().find("STRIP DEPTH =");
  return at == std::string::npos ? -1 : std::atoi(lines.back().substr(at + 13).c_str());
}

TEST(BoundaryReport, AStripIsCarriedDeeperTheLaterTheLatestTime) {
  TempDir dir;
  const int day = strip_depth(dir, "1", {});
  const int ten = strip_depth(dir, "10", {});
  const int hundred = strip_depth(dir, "100", {});
  // Rules out the -1 of a failed reading; the two comparisons below carry that on to the longer
  // times.
  EXPECT_GT(day, 0);
  EXPECT_LT(day, ten);
  EXPECT_LT(ten, hundred);
  // A time of the points later than TDAYS carries it as deep as that TDAYS;
  // an earlier one changes nothing.
  EXPECT_EQ(strip_depth(dir, "1", {"--times", "0.5,100", "--table", "t.csv"}), hundred);
  // The latest time counts, not the last one given: 0.5 lies before TDAYS, so the depth stays that
  // of day 10.
  EXPECT_EQ(strip_depth(dir, "10", {"--times", "0.5", "--table", "t.csv"}), ten);
}

// The grid file's value at node (x, y) as written: rows run north to south
// after the six header lines.
std::string grid_value(const std::string& grid, int x, int y) {
  // Returns the text of the field rather than a number, so callers compare digit for digit.
  std::istringstream in(grid);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  // The reading is done in the condition and the body stays empty. A file shorter than six lines
  // ends the loop early.
  for (int k = 0; k < 6 && std::getline(in, line); ++k) {
  }
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string>& row = rows.emplace_back();
    for (std::string f; fields >> f;) row.push_back(f);
  }
  // Row 1 is the southernmost and so the last one: with two rows y = 1 gives index 1 and y = 2
  // gives index 0. For a y of 0 or beyond the rows the index falls outside, and at() throws
  // instead of reading past the end.
  const auto j = rows.size() - static_cast<std::size_t>(y);
  return rows.at(j).at(static_cast<std::size_t>(x - 1));
}

// The README's example runs as written there, and every figure it quotes is
// the program's, with the boundaries and without.
TEST(BoundaryReadme, TheExampleRunsAndItsFiguresAreTheProgramsOwn) {
  const std::string readme = testsupport::guide_page("README.md");
  const auto section = readme.find("### A well field between a river and a fault");
  ASSERT_NE(section, std::string::npos);
  // The search starts at the section's heading, so a shell block earlier in the README is not
  // taken by mistake.
  const std::string command =
      testsupport::joined_lines(testsupport::fenced_block(readme.substr(section), "", "sh"));
  const std::string program = "../build/program/drawdown";
  ASSERT_NE(command.find(program), std::string::npos) << command;
  // Splits at white space with no regard to quotes, so the README's command can't hold an argument
  // with a blank in it.
  std::istringstream words(command.substr(command.find(program) + program.size()));
  std::vector<std::string> bounded, unbounded;
  for (std::string w; words >> w;) bounded.push_back(w);
  // Copies the words but skips each --boundary together with the word after it. The spelling with
  // an equals sign would not be recognised, and the count below would then fail.
  for (std::size_t k = 0; k < bounded.size(); ++k) {
    if (bounded[k] == "--boundary") {
      ++k;
    } else {
      unbounded.push_back(bounded[k]);
    }
  }
  // Two boundaries, each an option and its value, make the four words that are gone.
  ASSERT_EQ(bounded.size(), unbounded.size() + 4);
  // Both runs share one folder, so the second needs a report and a grid of its own or it would
  // overwrite the first's. This relies on the README giving --grid and its file first and the
  // report last.
  unbounded.back() = "unbounded.out";
  unbounded[1] = "unbounded.asc";
  ASSERT_EQ(unbounded[0], "--grid");

  TempDir dir;
  write_file(dir.file("bounded.txt"),
             read_file(std::string(DRAWDOWN_SOURCE_DIR) + "/examples/bounded.txt"));
  // Uses the README's own file names, so the grid is found again under bounded[1] and the report
  // under the last word.
  const auto with = run_drawdown(dir.path(), "", bounded);
  ASSERT_EQ(with.status, 0) << with.errors;
  const auto without = run_drawdown(dir.path(), "", unbounded);
  ASSERT_EQ(without.status, 0) << without.errors;
  const std::string grid_with = read_file(dir.file(bounded[1]));
  const std::string grid_without = read_file(dir.file("unbounded.asc"));
  const auto lines = listing(records(read_file(dir.file(bounded.back()))));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "           IMAGE WELLS =        12");
  // The README's sentence is held to the same 12 as the report: four wells with three images each.
  EXPECT_NE(readme.find("three images, 12 in all", section), std::string::npos);

  const auto table = readme.find("| node | where | bounded | unbounded |", section);
  ASSERT_NE(table, std::string::npos);
  std::istringstream rows(readme.substr(table));
  std::string row;
  // Two lines are passed over: the column titles and the rule beneath them.
  std::getline(rows, row);
  std::getline(rows, row);
  int quoted = 0;
  // The table ends at the first line that does not open with a bracketed node, so a row in another
  // form would cut the comparison short.
  while (std::getline(rows, row) && row.starts_with("| (")) {
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(row.c_str(), "| (%d, %d)", &x, &y), 2) << row;
    std::vector<std::string> cells;
    std::istringstream parts(row);
    // A row starts with a bar, so the first piece is empty. It has nothing but blanks to find and
    // is dropped, which leaves the four columns at 0 to 3.
    for (std::string cell; std::getline(parts, cell, '|');) {
      const auto a = cell.find_first_not_of(' ');
      const auto b = cell.find_last_not_of(' ');
      if (a != std::string::npos) cells.push_back(cell.substr(a, b - a + 1));
    }
    ASSERT_EQ(cells.size(), 4U) << row;
    // Compared as text: the README has to quote the digits exactly as the grid file holds them,
    // and 1.50 would not do for 1.5.
    EXPECT_EQ(cells[2], grid_value(grid_with, x, y)) << row;
    EXPECT_EQ(cells[3], grid_value(grid_without, x, y)) << row;
    ++quoted;
  }
  // The loop passes without checking anything if no row matches, so a least number of rows is
  // asked for.
  EXPECT_GE(quoted, 4);
}

}  // namespace

namespace {

// A corner and a strip, with scheduled wells, the wells as points and every output, for
// either well function: the engine and the plain loop leave the same bytes.
TEST(BoundaryRuns, EngineAndPlainLoopLeaveTheSameBytes) {
  const std::string examples = std::string(DRAWDOWN_SOURCE_DIR) + "/examples/";
  // The first pair crosses at a right angle, easting 500500 against northing 1204500, and makes a
  // corner. The second runs east to west at northings 1200600 and 1204200 and makes a strip.
  const std::vector<std::vector<std::string>> lines = {
      {"--boundary", "constant-head:500500,1200000,500500,1205000", "--boundary",
       "no-flow:500000,1204500,505000,1204500"},
      {"--boundary", "no-flow:500000,1200600,505000,1200600", "--boundary",
       "constant-head:505000,1204200,500000,1204200"}};
  for (const std::vector<std::string>& boundary : lines) {
    for (const char* function : {"series", "exact"}) {
      // Index 0 holds the files of the default engine and index 1 those of the plain loop, each as
      // name and content.
      std::map<std::string, std::string> outputs[2];
      for (int plain = 0; plain < 2; ++plain) {
        // A new folder for each run, so no output of the first can stand in for one the second
        // failed to write.
        TempDir dir;
        for (const char* name : {"bounded.txt", "phased-wells.csv"}) {
          testsupport::write_file(dir.file(name), testsupport::read_file(examples + name));
        }
        std::vector<std::string> args = boundary;
        args.insert(args.end(),
                    {"--wells", "phased-wells.csv", "--table", "t.csv", "--hydrograph", "h.svg",
                     "--svg", "m.svg", "--well-function", function, "bounded.txt", "bounded.out"});
        // The two runs differ in the environment alone; their arguments are identical.
        const auto run =
            testsupport::run_drawdown(dir.path(), "", args,
                                      plain == 1 ? std::vector<std::string>{"DRAWDOWN_ENGINE=plain"}
                                                 : std::vector<std::string>{});
        ASSERT_EQ(run.status, 0) << boundary[1] << " " << function << "\n" << run.errors;
        // Takes in whatever the run left, the copied inputs included, so a changed input or a
        // stray file shows too.
        for (const std::string& name : files_in(dir)) {
          outputs[plain][name] = testsupport::read_file(dir.file(name));
        }
      }
      EXPECT_EQ(outputs[0].size(), 7U);  // the inputs, report, grid, table and two maps
      // A file missing on one side counts as a difference as well. EXPECT_TRUE keeps a failure to
      // the boundary and function named here, where EXPECT_EQ would print the files whole.
      EXPECT_TRUE(outputs[0] == outputs[1]) << boundary[1] << " " << function;
    }
  }
}

}  // namespace
