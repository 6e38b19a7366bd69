// Scheduled wells: the wells file as read_wells takes it, the placing of its
// wells in node units, and the refusals of a bad file or well function through
// the built program, before anything is written.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "model/run.h"
#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::files_in;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::run_drawdown;
using testsupport::TempDir;
using testsupport::write_file;

// 1 + 2^-24 + 2^-54 exactly: just above the midpoint between the floats 1 and
// 1 + 2^-23, so its nearest float is 1 + 2^-23; its nearest double is the
// midpoint itself, which rounds on to the float 1.
const std::string kAboveMidpoint = "1.000000059604644830901776231257827021181583404541015625";
// Exact as written, for 2^-23 is the step between floats just above 1. Text read as a double and
// then narrowed gives 1.0F instead, so a comparison with this value catches a second rounding.
constexpr float kAboveMidpointFloat = 1.0F + 0x1p-23F;

// Floats are compared by their bits where the last place or the sign of zero matters: -0.0F ==
// 0.0F holds, while their bits differ.
std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

// Reads a wells file that must be taken. A fault is only an EXPECT here, since ASSERT needs a
// function returning void, so callers assert the number of wells before they index the result.
std::vector<driver::WellEntry> read_ok(const std::string& text) {
  TempDir dir;
  write_file(dir.file("w.csv"), text);
  std::vector<driver::WellEntry> wells;
  const std::string why = driver::read_wells(dir.file("w.csv"), wells);
  EXPECT_EQ(why, "");
  return wells;
}

// A well's start days in the order of its steps, so that a test can compare the whole schedule at
// once.
std::vector<float> starts(const driver::WellEntry& w) {
  std::vector<float> out;
  for (const model::Step& s : w.steps) out.push_back(s.start);
  return out;
}
// In the same order as starts(), so entry k of both lists belongs to step k.
std::vector<float> rates(const driver::WellEntry& w) {
  std::vector<float> out;
  for (const model::Step& s : w.steps) out.push_back(s.rate);
  return out;
}

// ---- Reading ------------------------------------------------------------

TEST(ReadWells, NodeUnitsInAnyColumnOrderWellsInTheOrderOfTheirFirstRow) {
  const auto wells = read_ok(
      "# pumping schedule\r\n"
      "Rate_GPD, start_days ,Y,NAME,x\r\n"
      "150000,0,7,north,5.5\r\n"
      "\r\n"
      "-60000,0.5,9.25,\"south, by the creek\",14\r\n"
      "0,10,7,north,5.50\r\n"
      "80000,-0,3,\"the \"\"old\"\" well\"," +
      kAboveMidpoint +
      "\r\n"
      "90000,12,7,north,5.5\r\n"
      "1e5," +
      kAboveMidpoint + ",9.25,\"south, by the creek\",14\r\n");
  ASSERT_EQ(wells.size(), 3U);
  const auto& north = wells[0];
  const auto& south = wells[1];
  const auto& old = wells[2];
  EXPECT_EQ(north.name, "north");
  EXPECT_EQ(south.name, "south, by the creek");
  EXPECT_EQ(old.name, "the \"old\" well");
  for (const auto& w : wells) EXPECT_FALSE(w.on_map) << w.name;

  // The rows of north write x as 5.5 and 5.50, which are one number and so one position.
  EXPECT_EQ(north.x, 5.5F);
  EXPECT_EQ(north.y, 7.0F);
  EXPECT_EQ(starts(north), (std::vector<float>{0.0F, 10.0F, 12.0F}));
  EXPECT_EQ(rates(north), (std::vector<float>{150000.0F, 0.0F, 90000.0F}));
  EXPECT_EQ(north.lines, (std::vector<int>{3, 6, 8}));

  EXPECT_EQ(south.x, 14.0F);
  EXPECT_EQ(south.y, 9.25F);
  EXPECT_EQ(bits(south.steps.at(1).start), bits(kAboveMidpointFloat));
  EXPECT_EQ(rates(south), (std::vector<float>{-60000.0F, 100000.0F}));
  EXPECT_EQ(south.lines, (std::vector<int>{5, 9}));

  // The nearest float, not the nearest double rounded again.
  EXPECT_EQ(bits(old.x), bits(kAboveMidpointFloat));
  ASSERT_EQ(old.steps.size(), 1U);
  // Compared by bits because == would take -0 for 0 and pass either way.
  EXPECT_EQ(bits(old.steps[0].start), bits(0.0F)) << "-0 is taken as 0";
}

TEST(ReadWells, MapCoordinatesAreTheNearestDoubles) {
  // The easting and northing columns make these wells on_map ones. Positions are then kept as
  // doubles, while starts and rates stay floats, so the first rate must still be rounded straight
  // from its text to the nearest float.
  const auto wells = read_ok(
      "NORTHING,Name,easting,Start_Days,RATE_gpd\n"
      "1200377.7,gauge well,500123.45,0," +
      kAboveMidpoint +
      "\n"
      "1200377.7,gauge well,500123.45,30,-2000\n"
      "1200000,corner,500000,1,5\n");
  ASSERT_EQ(wells.size(), 2U);
  const auto& gauge = wells[0];
  EXPECT_TRUE(gauge.on_map);
  EXPECT_EQ(gauge.name, "gauge well");
  EXPECT_EQ(gauge.easting, 500123.45);
  EXPECT_EQ(gauge.northing, 1200377.7);
  // Floats near 500000 are 1/32 apart, so 500123.45F is 500123.4375. Were the two equal, the
  // checks above could not tell a double from a widened float.
  EXPECT_NE(gauge.easting, static_cast<double>(500123.45F)) << "the fixture tells them apart";
  EXPECT_EQ(bits(gauge.steps.at(0).rate), bits(kAboveMidpointFloat));
  EXPECT_EQ(starts(gauge), (std::vector<float>{0.0F, 30.0F}));
  EXPECT_EQ(wells[1].easting, 500000.0);
  EXPECT_EQ(wells[1].northing, 1200000.0);
}

// A well is its name's bytes; its rows agree on a position as numbers, not as
// text.
TEST(ReadWells, WellsAreToldApartByTheExactBytesOfTheirNames) {
  // Blanks around a bare field are dropped, so "  A  " is the well A, while the quoted "A " keeps
  // its blank and is another well. In the last row 1.00000001 has 1 as its nearest float, so it
  // agrees with A's x. The literal is split before the d because d is a hex digit and would be
  // read as part of the \xBC escape.
  const auto wells = read_ok(
      "name,x,y,start_days,rate_gpd\n"
      "A,1,2,0,100\n"
      "a,3,4,0,200\n"
      "\"A \",5,6,0,300\n"
      "  A  ,1.0,2e0,1,0\n"
      "Brunnen S\xC3\xBC"
      "d,7,8,0,400\n"
      "A,1.00000001,2,2,50\n");
  ASSERT_EQ(wells.size(), 4U);
  EXPECT_EQ(wells[0].name, "A");
  EXPECT_EQ(starts(wells[0]), (std::vector<float>{0.0F, 1.0F, 2.0F}));
  EXPECT_EQ(wells[1].name, "a");
  EXPECT_EQ(wells[2].name, "A ");
  EXPECT_EQ(wells[3].name,
            "Brunnen S\xC3\xBC"
            "d");
}

TEST(ReadWells, TakesTheLimitsWhole) {
  // The wells differ in name alone: all of them stand at (1, 1), which is no fault. The rows one
  // past each limit are among the refusals further down.
  std::string many_wells = "name,x,y,start_days,rate_gpd\n";
  for (std::size_t k = 1; k <= driver::kMaxScheduledWells; ++k) {
    many_wells += "w" + std::to_string(k) + ",1,1,0,1\n";
  }
  EXPECT_EQ(read_ok(many_wells).size(), driver::kMaxScheduledWells);
  std::string many_rows = "name,x,y,start_days,rate_gpd\n";
  // Each start is one day after the last, as a well's rows must rise in time; whole numbers of
  // this size are exact in a float, so no two starts fall together.
  for (std::size_t k = 0; k < driver::kMaxScheduleRows; ++k) {
    many_rows += "w,1,1," + std::to_string(k) + ",1\n";
  }
  const auto one = read_ok(many_rows);
  ASSERT_EQ(one.size(), 1U);
  EXPECT_EQ(one[0].steps.size(), driver::kMaxScheduleRows);
}

// ---- Placing ------------------------------------------------------------

TEST(PlaceWells, NodeUnitsAndMapCoordinatesAreFormedInDoubleAndRoundedOnce) {
  const auto run = std::make_unique<model::Run>();
  // The corner and the spacing must be set before place_wells, which turns map coordinates into
  // node units with them. Node 1 lies half a spacing inside the corner, hence the 0.5 in the
  // expected values.
  run->XLL = 500000;
  run->YLL = 1200000;
  run->DX = 30;
  driver::WellsRequest request;
  request.function = model::WellFunction::exact;
  driver::WellEntry gauge;
  gauge.name = "gauge";
  gauge.on_map = true;
  gauge.easting = 500123.45;
  gauge.northing = 1200377.7;
  gauge.steps = {{0.0F, 1000.0F}, {5.0F, 0.0F}};
  driver::WellEntry node;
  node.name = "node";
  node.x = 5.3F;
  // A negative y lies off the grid; the well is placed there all the same and not moved to an
  // edge.
  node.y = -2.7F;
  node.steps = {{1.0F, -300.0F}};
  request.wells = {gauge, node};
  run->scheduled.resize(3);  // from before: replaced

  driver::place_wells(*run, request);

  ASSERT_EQ(run->scheduled.size(), 2U);
  const model::ScheduledWell& g = run->scheduled[0];
  const model::ScheduledWell& n = run->scheduled[1];
  // 123.45 / 30 + 0.5 = 4.615 and 377.7 / 30 + 0.5 = 13.09, worked in double and narrowed once at
  // the end.
  const float gx = static_cast<float>((500123.45 - 500000.0) / 30.0 + 0.5);
  const float gy = static_cast<float>((1200377.7 - 1200000.0) / 30.0 + 0.5);
  // Arithmetic in float gives other bits for this fixture.
  ASSERT_NE(bits(gx), bits((500123.45F - 500000.0F) / 30.0F + 0.5F));
  EXPECT_EQ(g.name, "gauge");
  EXPECT_EQ(bits(g.x), bits(gx));
  EXPECT_EQ(bits(g.y), bits(gy));
  // The run holds map coordinates as floats, so the easting is stored as 500123.4375. The node
  // position must therefore come from the request's double and not from this field.
  EXPECT_EQ(bits(g.easting), bits(500123.45F));
  EXPECT_EQ(bits(g.northing), bits(1200377.7F));
  ASSERT_EQ(g.steps.size(), 2U);
  EXPECT_EQ(g.steps[1].start, 5.0F);
  EXPECT_EQ(g.steps[1].rate, 0.0F);

  // The way back from node units: 500000 + (5.3 - 0.5) * 30 is about 500144, and 1200000 + (-2.7 -
  // 0.5) * 30 is about 1199904.
  const float ne = static_cast<float>(500000.0 + (static_cast<double>(5.3F) - 0.5) * 30.0);
  const float nn = static_cast<float>(1200000.0 + (static_cast<double>(-2.7F) - 0.5) * 30.0);
  EXPECT_EQ(n.name, "node");
  EXPECT_EQ(bits(n.x), bits(5.3F));
  EXPECT_EQ(bits(n.y), bits(-2.7F));
  EXPECT_EQ(bits(n.easting), bits(ne));
  EXPECT_EQ(bits(n.northing), bits(nn));
  ASSERT_EQ(n.steps.size(), 1U);
  EXPECT_EQ(n.steps[0].rate, -300.0F);
}

TEST(WellsOptions, TheWellFunctionIsSeriesUnlessExactIsGiven) {
  driver::Options options;
  driver::WellsRequest request;
  // Set to the other value first, so the check below shows that series is written when no option
  // is given, not merely left in place.
  request.function = model::WellFunction::exact;
  EXPECT_EQ(driver::check_wells_options(options, request), "");
  EXPECT_EQ(request.function, model::WellFunction::series);
  EXPECT_TRUE(request.wells.empty());
  options.well_function = "exact";
  EXPECT_EQ(driver::check_wells_options(options, request), "");
  EXPECT_EQ(request.function, model::WellFunction::exact);
  options.well_function = "series";
  EXPECT_EQ(driver::check_wells_options(options, request), "");
  EXPECT_EQ(request.function, model::WellFunction::series);
}

// ---- Refusals through the program ---------------------------------------

const std::string kNode = "name,x,y,start_days,rate_gpd\n";
const std::string kMap = "name,easting,northing,start_days,rate_gpd\n";
// The refusals quote both headers in this order. These strings must stay above kRefusals, which is
// built from them when the program starts, in the order of definition.
const std::string kHeaders =
    "name,x,y,start_days,rate_gpd or name,easting,northing,start_days,rate_gpd";

std::string many_wells(std::size_t n) {
  std::string text = kNode;
  for (std::size_t k = 1; k <= n; ++k) text += "w" + std::to_string(k) + ",1,1,0,1\n";
  return text;
}

std::string many_rows(std::size_t n) {
  std::string text = kNode;
  for (std::size_t k = 0; k < n; ++k) text += "w,1,1," + std::to_string(k) + ",1\n";
  return text;
}

struct Refusal {
  const char* name;
  std::string wells;     // the wells file's bytes; "<none>": no file, "<folder>": a folder
  // "=" stands for --well-function= with nothing after it, since an empty string here already
  // means that the option is not given.
  std::string function;  // --well-function, when not empty
  std::string error;     // the line on standard error, after "drawdown: "
};

// Lines are counted in the file as it stands, comments and blanks included. Two cases turn on the
// type a number is kept in: the starts 1 and 1.00000001 are the same float and so a repeat, while
// the eastings 500000.1 and 500000.101 share a float but differ as doubles, and so are two
// positions.
const Refusal kRefusals[] = {
    {"missing", "<none>", "", "w.csv: No such file or directory"},
    {"folder", "<folder>", "", "w.csv: Is a directory"},
    {"empty", "", "", "w.csv:1: empty: a header " + kHeaders + " comes first"},
    {"comments_only", "# schedule\n\n", "",
     "w.csv:1: empty: a header " + kHeaders + " comes first"},
    {"points_header", "name,x,y\na,1,2\n", "",
     "w.csv:1: the header must name the columns " + kHeaders},
    {"unknown_header", "# c\nname,x,y,start,rate\n", "",
     "w.csv:2: the header must name the columns " + kHeaders},
    {"mixed_header", "name,x,northing,start_days,rate_gpd\n", "",
     "w.csv:1: the header must name the columns " + kHeaders},
    {"header_only", "# c\n" + kNode, "", "w.csv:2: no wells after the header"},
    {"too_few_fields", kNode + "a,1,2,0\n", "", "w.csv:2: 4 fields where the header has 5"},
    {"too_many_fields", kNode + "a,1,2,0,5,\n", "", "w.csv:2: 6 fields where the header has 5"},
    {"fields_after_quoted_text", kNode + "\"a,\"\"b\"\"\",1,2,0,5\r\n# c\r\n\r\nc,1,2\n", "",
     "w.csv:5: 3 fields where the header has 5"},
    {"open_quote", kNode + "a,1,2,0,5\n\"b,1,2,0,5\n", "", "w.csv:3: a quote that is never closed"},
    {"x_no_number", kNode + "a,abc,2,0,5\n", "", "w.csv:2: 'abc' is no finite number"},
    {"y_infinite", kNode + "a,1,inf,0,5\n", "", "w.csv:2: 'inf' is no finite number"},
    {"start_nan", kNode + "a,1,2,nan,5\n", "", "w.csv:2: 'nan' is no finite number"},
    {"rate_two_points", kNode + "a,1,2,0,1.5.2\n", "", "w.csv:2: '1.5.2' is no finite number"},
    {"rate_missing", kNode + "a,1,2,0,\n", "", "w.csv:2: a number is missing"},
    {"x_out_of_float_range", kNode + "a,1e39,2,0,5\n", "", "w.csv:2: '1e39' is out of range"},
    {"easting_out_of_double_range", kMap + "a,1e309,2,0,5\n", "",
     "w.csv:2: '1e309' is out of range"},
    {"northing_no_number", kMap + "a,500000,x,0,5\n", "", "w.csv:2: 'x' is no finite number"},
    {"negative_start", kNode + "a,1,2,0,5\na,1,2,-0.5,5\n", "",
     "w.csv:3: '-0.5' is no start of 0 days or more"},
    {"start_repeated", kNode + "a,1,2,0,5\na,1,2,2,0\na,1,2,2.0,7\n", "",
     "w.csv:4: 'a' starts at day 2, not after its start at day 2 on line 3: each well's rows "
     "come in time order"},
    {"start_equal_as_floats", kNode + "a,1,2,1,5\na,1,2,1.00000001,0\n", "",
     "w.csv:3: 'a' starts at day 1, not after its start at day 1 on line 2: each well's rows "
     "come in time order"},
    {"start_back_in_time_between_other_rows",
     kNode + "a,1,2,0,5\nb,3,4,0,5\na,1,2,5,0\nb,3,4,3,0\na,1,2,4,5\n", "",
     "w.csv:6: 'a' starts at day 4, not after its start at day 5 on line 4: each well's rows "
     "come in time order"},
    {"two_positions", kNode + "a,1,2,0,5\nb,3,4,0,5\na,1,2.5,10,0\n", "",
     "w.csv:4: a well whose rows give two positions: 'a' at (1, 2.5) here, at (1, 2) on line 2"},
    {"two_positions_as_doubles", kMap + "a,500000.1,1200000,0,5\na,500000.101,1200000,10,0\n", "",
     "w.csv:3: a well whose rows give two positions: 'a' at (500000.101, 1200000) here, at "
     "(500000.1, 1200000) on line 2"},
    {"no_name", kNode + "\"\",1,2,0,5\n", "", "w.csv:2: a well without a name"},
    {"not_utf8", kNode + "W\xE4lde,1,2,0,5\n", "", "w.csv:2: a name that is not UTF-8"},
    {"control_in_name", kNode + "\"a\tb\",1,2,0,5\n", "",
     "w.csv:2: a name holds a line end or another control character"},
    {"too_many_wells", many_wells(10000), "", "w.csv:10001: more than 9999 wells"},
    {"too_many_rows", many_rows(100001), "", "w.csv:100002: more than 100000 rows"},
    {"function_capitalised", kNode + "a,1,2,0,5\n", "Exact",
     "--well-function: 'Exact': give series or exact"},
    {"function_unknown", "<no option>", "theis", "--well-function: 'theis': give series or exact"},
    {"function_empty", "<no option>", "=", "--well-function: '': give series or exact"},
};

class WellsRefused : public ::testing::TestWithParam<Refusal> {};

// Each case asks for a map and a table as well and starts with an old report in place, so a
// program that opened its outputs before checking the wells would leave a trace.
TEST_P(WellsRefused, OneLineStatus2AndNoFileTouched) {
  const Refusal& c = GetParam();
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput{}.text());
  write_file(dir.file("out.txt"), "an old report\r\n");
  std::vector<std::string> args = {"-q", "--svg", "map.svg", "--table", "t.csv"};
  if (c.wells == "<folder>") {
    std::filesystem::create_directory(dir.file("w.csv"));
  } else if (c.wells != "<none>" && c.wells != "<no option>") {
    write_file(dir.file("w.csv"), c.wells);
  }
  if (c.wells != "<no option>") args.insert(args.end(), {"--wells", "w.csv"});
  if (c.function == "=") {
    args.emplace_back("--well-function=");
  } else if (!c.function.empty()) {
    args.insert(args.end(), {"--well-function", c.function});
  }
  args.insert(args.end(), {"in.txt", "out.txt"});
  // Taken once all the fixtures are in place, so that only the run can account for a difference.
  const auto before = files_in(dir);

  const auto run = run_drawdown(dir.path(), "", args);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, "drawdown: " + c.error + "\n");
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(files_in(dir), before);
  EXPECT_EQ(read_file(dir.file("out.txt")), "an old report\r\n");
}

// The case names become part of the test names, so each must be unique and hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BadInput, WellsRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The output is given as ./w.csv and the wells file as w.csv, so comparing the two texts would not
// find the clash. The wells file itself is good, which leaves the clash as the only cause.
TEST(WellsRefusals, AnOutputNamingTheWellsFileIsRefusedFirst) {
  for (const char* output : {"--table", "--hydrograph"}) {
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput{}.text());
    write_file(dir.file("w.csv"), kNode + "a,1,1,0,5\n");
    const auto before = files_in(dir);
    const auto run =
        run_drawdown(dir.path(), "", {"--wells", "w.csv", output, "./w.csv", "in.txt", "out.txt"});
    EXPECT_EQ(run.status, 2) << output;
    EXPECT_EQ(run.errors, "drawdown: " + std::string(output) + ": './w.csv' is the wells file\n");
    EXPECT_EQ(files_in(dir), before);
    EXPECT_EQ(read_file(dir.file("w.csv")), kNode + "a,1,1,0,5\n");
  }
}

// The option comes last, so no argument is left to be its value. The folder stays empty, without
// even an in.txt, yet the message must be about the option.
TEST(WellsRefusals, TheOptionsWithoutTheirValueAreUsageErrors) {
  for (const std::string option : {"--wells", "--well-function"}) {
    TempDir dir;
    const auto run = run_drawdown(dir.path(), "", {"in.txt", "out.txt", option});
    EXPECT_EQ(run.status, 2) << option;
    // Searching backwards from position 0 can match only at the start, so this is a test of the
    // prefix.
    EXPECT_EQ(run.errors.rfind("drawdown: option '" + option + "' needs ", 0), 0U) << run.errors;
    EXPECT_NE(run.errors.find("Usage: drawdown"), std::string::npos) << option;
    EXPECT_TRUE(files_in(dir).empty()) << option;
  }
}

// The counterpart of the refusals: both ways of giving a value, as the next argument and after an
// equals sign, lead to a full run with status 0 and a report.
TEST(WellsRefusals, AGoodFileAndFunctionAreNoRefusal) {
  for (const std::vector<std::string>& given :
       {std::vector<std::string>{"--wells", "w.csv", "--well-function", "exact"},
        std::vector<std::string>{"--wells=w.csv", "--well-function=series"}}) {
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput{}.text());
    write_file(dir.file("w.csv"), kNode + "a,1,1,0,5\na,1,1,1,0\n");
    std::vector<std::string> args = given;
    args.insert(args.begin(), "-q");
    args.insert(args.end(), {"in.txt", "out.txt"});
    const auto run = run_drawdown(dir.path(), "", args);
    EXPECT_EQ(run.status, 0) << given[0];
    EXPECT_EQ(run.errors, "") << given[0];
    EXPECT_TRUE(testsupport::file_exists(dir.file("out.txt"))) << given[0];
  }
}

}  // namespace
