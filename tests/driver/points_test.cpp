// Observation points through the built program: the table's rows and numbers,
// the default points and times, refusals before anything is written, and
// files that are put in place whole or not at all.
#include "model/points.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/guide.h"
#include "support/launch.h"
#include "support/model_input.h"
#include "support/records.h"
#include "support/run_program.h"

namespace {

using testsupport::file_exists;
using testsupport::files_in;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::records;
using testsupport::run_drawdown;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::write_file;

// Runs the built program on small models in temporary folders and compares its exit status,
// messages, table text and the files left behind with what each test expects. Drawdowns in the
// table are checked against the model's own routine, called directly on the same input, so the two
// must agree to the last bit. Further tests feed bad points, times and file names and require a
// refusal that changes no file, or break a run part way and require the old table to survive. A
// typical test fills a folder, starts the program through run_in, splits the table with records
// and fields, and reads the numbers back with parsed.
const std::string kHeader = "point,x,y,easting,northing,time_days,drawdown_ft";

// The fields of a CSV record without quotes or line ends inside fields.
std::vector<std::string> fields(const std::string& record) {
  std::vector<std::string> out;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const char c = record[i];
    // A doubled quote inside quotes stands for one quote, and its second half is skipped here.
    // This test has to come before the plain quote below, which would switch quoted off and on
    // again and lose the character: "the ""old"" well" must give the "old" well.
    if (quoted && c == '"' && i + 1 < record.size() && record[i + 1] == '"') {
      field += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // No comma follows the last field, so it is added after the loop. An empty record therefore
  // gives one empty field, and "a," gives two.
  out.push_back(field);
  return out;
}

// from_chars leaves v alone when the text is no number or out of range, so the result stays NaN,
// which equals nothing and makes an EXPECT_EQ on it fail. Text after a valid number is not
// noticed: "1.5x" gives 1.5.
float parsed(const std::string& text) {
  float v = NAN;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// Comparing the patterns is stricter than comparing the values, since 0 and -0 are equal as floats
// but differ here.
std::uint32_t bits(float x) {
  return std::bit_cast<std::uint32_t>(x);
}

// The model of ModelInput in the form the model's routines take.
struct Model {
  model::Aquifer aquifer{};
  // Owning the table through a pointer makes a Model movable but not copyable, so the helpers take
  // it by reference.
  std::unique_ptr<model::WellTable> wells = std::make_unique<model::WellTable>();
  // The number of wells filled in, from index 0 without gaps; entries from count on are not part
  // of the model.
  int count = 0;
};

// Turns the input's text into numbers in single precision, with DX as a whole number because of
// stoi: "30.5" would become 30. The input must not have more wells than WellTable has room for, as
// the index is not checked here.
Model model_of(const ModelInput& in) {
  Model m;
  m.aquifer = {std::stof(in.T), std::stof(in.S), std::stof(in.TDAYS), std::stoi(in.DX), 1};
  for (const auto& w : in.wells) {
    const auto k = static_cast<std::size_t>(m.count++);
    m.wells->WX[k] = std::stof(w.x);
    m.wells->WY[k] = std::stof(w.y);
    m.wells->WQ[k] = std::stof(w.q);
  }
  return m;
}

// Asks the model's routine for one point at one time, so the output span holds just one float. The
// tests thus check that the program passes the right values in and prints the result unchanged,
// not that the formula itself is right.
float expected(const Model& m, float x, float y, float t) {
  const std::vector<model::ObservationPoint> points = {{"", x, y}};
  const float times[] = {t};
  float out = NAN;
  model::point_drawdowns(m.aquifer, *m.wells, m.count, points, times, std::span<float>(&out, 1));
  return out;
}

// DX and TDAYS stay at ModelInput's defaults, and tests below count on them: cells of 100 in the
// easting and northing checks, and 1.5 days where no times are given. The second well's rate has
// the opposite sign to the first.
ModelInput two_wells() {
  ModelInput in;
  in.NX = "20";
  in.NY = "15";
  in.XLL = "500000";
  in.YLL = "1200000";
  in.wells = {{"5.5", "7", "150000"}, {"14", "9.25", "-60000"}};
  return in;
}

// Writes the input afresh as in.txt and puts the caller's options between -q and the two file
// names, so a test passes only what it is about. File names in args are relative to dir, where the
// program runs.
RunResult run_in(const TempDir& dir, const ModelInput& in, std::vector<std::string> args,
                 const std::vector<std::string>& env = {}) {
  write_file(dir.file("in.txt"), in.text());
  args.insert(args.begin(), "-q");
  args.insert(args.end(), {"in.txt", "out.txt"});
  return run_drawdown(dir.path(), "", args, env);
}

TEST(PointsTable, RowsPerPointAndTimeWithRoundTripNumbers) {
  TempDir dir;
  const ModelInput in = two_wells();
  // One file covers a comment line, a quoted comma, doubled quotes, a negative coordinate and a
  // name beyond ASCII; the fourth point lies exactly on the first well.
  write_file(dir.file("pts.csv"),
             "# observation points\r\n"
             "name,x,y\r\n"
             "neighbour,3.25,12\r\n"
             "\"wetland, north\",10,14.5\r\n"
             "\"the \"\"old\"\" well\",-4,2\r\n"
             "Brunnen S\u00FCd,5.5,7\r\n");
  const auto run =
      run_in(dir, in, {"--points", "pts.csv", "--times", "30,0.5,2", "--table", "t.csv"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string table = read_file(dir.file("t.csv"));
  const auto rows = records(table);
  // A header and 4 points with 3 times each make 13 rows. The rows go point by point, so point p
  // begins at row 1 + 3p: rows 4, 7 and 10 for the last three names.
  ASSERT_EQ(rows.size(), 1U + 4 * 3) << table;
  EXPECT_EQ(rows[0], kHeader);
  EXPECT_EQ(rows[4].substr(0, 17), "\"wetland, north\",");
  EXPECT_EQ(rows[7].substr(0, 19), "\"the \"\"old\"\" well\",");
  EXPECT_EQ(rows[10].substr(0, 13), "Brunnen S\u00FCd,");

  const Model m = model_of(in);
  const char* names[] = {"neighbour", "wetland, north", "the \"old\" well", "Brunnen S\u00FCd"};
  const float xs[] = {3.25F, 10.0F, -4.0F, 5.5F}, ys[] = {12.0F, 14.5F, 2.0F, 7.0F};
  // The option gave 30,0.5,2, but within each point the rows must come in ascending time.
  const float times[] = {0.5F, 2.0F, 30.0F};
  for (std::size_t p = 0; p < 4; ++p) {
    for (std::size_t t = 0; t < 3; ++t) {
      const auto f = fields(rows[1 + p * 3 + t]);
      SCOPED_TRACE(rows[1 + p * 3 + t]);
      ASSERT_EQ(f.size(), 7U);
      EXPECT_EQ(f[0], names[p]);
      EXPECT_EQ(parsed(f[1]), xs[p]);
      EXPECT_EQ(parsed(f[2]), ys[p]);
      // Node I is the cell centred at XLL + (I - 0.5) DX.
      EXPECT_EQ(parsed(f[3]),
                static_cast<float>(500000.0 + (static_cast<double>(xs[p]) - 0.5) * 100.0));
      // The sum is formed in double and rounded once at the end, as the table's number must be.
      // For y = 14.5 it is 1200000 + 14 * 100 = 1201400.
      EXPECT_EQ(parsed(f[4]),
                static_cast<float>(1200000.0 + (static_cast<double>(ys[p]) - 0.5) * 100.0));
      EXPECT_EQ(parsed(f[5]), times[t]);
      const float want = expected(m, xs[p], ys[p], times[t]);
      EXPECT_EQ(bits(parsed(f[6])), bits(want)) << want;
      char shortest[32];
      // Without a precision, to_chars writes the shortest text that reads back as the same float.
      // Comparing the text as well as the bits catches a table that prints more digits than it
      // needs.
      EXPECT_EQ(f[6], std::string(shortest, std::to_chars(shortest, shortest + 32, want).ptr));
    }
  }
  // The report and the grid file are those of a run without the options.
  TempDir plain;
  // The same input without points, times or table; its report and grid file must match those above
  // byte for byte.
  ASSERT_EQ(run_in(plain, in, {}).status, 0);
  EXPECT_EQ(read_file(dir.file("out.txt")), read_file(plain.file("out.txt")));
  EXPECT_EQ(read_file(dir.file("ARCFILE")), read_file(plain.file("ARCFILE")));
}

TEST(PointsTable, MapCoordinatesBecomeNodeUnitsFormedOnceInDouble) {
  TempDir dir;
  ModelInput in = two_wells();
  in.DX = "30";
  // The columns come in another order, in mixed case and with blanks around a name, so the program
  // has to find them by the header and not by position.
  write_file(dir.file("pts.csv"),
             "Northing, Name ,EASTING\n"
             "1200377.7,gauge,500123.45\n"
             "1200000,corner,500000\n");
  const auto run = run_in(dir, in, {"--points=pts.csv", "--table=t.csv"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto rows = records(read_file(dir.file("t.csv")));
  ASSERT_EQ(rows.size(), 3U);
  const auto gauge = fields(rows[1]);
  // Here x is 123.45 / 30 + 0.5 = 4.615. The subtraction has to happen in double: a float near
  // 500000 moves in steps of 1/32, so 500123.45 would already be 500123.4375 before the origin is
  // taken off, and the node coordinate would shift.
  const auto x = static_cast<float>((500123.45 - 500000.0) / 30.0 + 0.5);
  const auto y = static_cast<float>((1200377.7 - 1200000.0) / 30.0 + 0.5);
  EXPECT_EQ(gauge[0], "gauge");
  EXPECT_EQ(parsed(gauge[1]), x);
  EXPECT_EQ(parsed(gauge[2]), y);
  // Easting and northing must be the file's own numbers rounded to float, without the error of a
  // way through node units and back.
  EXPECT_EQ(parsed(gauge[3]), 500123.45F);
  EXPECT_EQ(parsed(gauge[4]), 1200377.7F);
  EXPECT_EQ(bits(parsed(gauge[6])), bits(expected(model_of(in), x, y, 1.5F)));
  // The grid's lower-left corner is half a node beyond node (1, 1).
  const auto corner = fields(rows[2]);
  EXPECT_EQ(corner[1], "0.5");
  EXPECT_EQ(corner[2], "0.5");
}

TEST(PointsTable, WithoutPointsTheWellsAtTdaysWithTheGridsNodeValue) {
  TempDir dir;
  const auto run = run_in(dir, ModelInput{}, {"--table", "t.csv"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto rows = records(read_file(dir.file("t.csv")));
  ASSERT_EQ(rows.size(), 2U);
  const auto f = fields(rows[1]);
  // All fields but the drawdown are compared as text. The well at x = 2 lies 1.5 cells of 100 from
  // the grid's left edge at 1000, hence 1150.
  EXPECT_EQ(std::vector<std::string>(f.begin(), f.end() - 1),
            (std::vector<std::string>{"well 1", "2", "1", "1150", "2050", "1.5"}));
  // The well stands on node (2, 1), whose grid value is 14.02.
  char two[16];
  // The table has the full float while the grid value is known to two decimals, so the comparison
  // is made after rounding to two.
  std::snprintf(two, sizeof two, "%.2f", static_cast<double>(parsed(f[6])));
  EXPECT_STREQ(two, "14.02");
}

TEST(PointsTable, AHydrographWithoutTimesTakes31LogSpacedUpToTdays) {
  TempDir dir;
  ModelInput in = two_wells();
  in.TDAYS = "365";
  const auto run = run_in(dir, in, {"--table", "t.csv", "--hydrograph", "h.svg"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto rows = records(read_file(dir.file("t.csv")));
  // No points are given, so the two wells stand in for them, with 31 times each.
  ASSERT_EQ(rows.size(), 1U + 2 * 31);
  std::vector<float> times;
  // Rows 1 to 31 belong to the first well; the second well's rows follow.
  for (std::size_t r = 1; r <= 31; ++r) times.push_back(parsed(fields(rows[r])[5]));
  EXPECT_EQ(times.front(), 0.365F);
  EXPECT_EQ(times.back(), 365.0F);
  for (std::size_t k = 1; k < times.size(); ++k) {
    // 30 equal steps cover the three decades from 0.365 to 365, so each step is 0.1 in the
    // logarithm, a factor of about 1.259. The tolerance allows for times rounded to float.
    EXPECT_NEAR(std::log10(times[k] / times[k - 1]), 0.1, 1e-6) << k;
  }
  EXPECT_NE(read_file(dir.file("h.svg")).find("</svg>"), std::string::npos);
}

TEST(PointsTable, ALogSpacedRangeIncludesBothEnds) {
  TempDir dir;
  const auto run = run_in(dir, two_wells(), {"--times", "0.2:20:5", "--table", "t.csv"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto rows = records(read_file(dir.file("t.csv")));
  ASSERT_EQ(rows.size(), 1U + 2 * 5);
  std::vector<std::string> times;
  for (std::size_t r = 1; r <= 5; ++r) times.push_back(fields(rows[r])[5]);
  // From 0.2 to 20 is a factor of 100 in four steps, so each time is the square root of 10, about
  // 3.162, times the one before. The texts are compared, which also fixes that the ends come out
  // exactly as given.
  EXPECT_EQ(times, (std::vector<std::string>{"0.2", "0.6324555", "2", "6.3245554", "20"}));
}

// The points and times are valid but no output asks for them, so console, report, grid file and
// the set of files must equal those of a run without the options.
TEST(PointsTable, PointsAloneChangeNothing) {
  TempDir dir, plain;
  write_file(dir.file("pts.csv"), "name,x,y\na,1,1\n");
  const auto with = run_in(dir, ModelInput{}, {"--points", "pts.csv", "--times", "1,2"});
  const auto without = run_in(plain, ModelInput{}, {});
  ASSERT_EQ(with.status, 0) << with.errors;
  EXPECT_EQ(with.console, without.console);
  EXPECT_EQ(read_file(dir.file("out.txt")), read_file(plain.file("out.txt")));
  EXPECT_EQ(read_file(dir.file("ARCFILE")), read_file(plain.file("ARCFILE")));
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"in.txt", "pts.csv", "out.txt", "ARCFILE"}));
}

TEST(PointsTable, ADeviceTakesTheTableAsItComes) {
  TempDir dir;
  const auto run = run_in(dir, ModelInput{}, {"--table", "/dev/stdout"});
  ASSERT_EQ(run.status, 0) << run.errors;
  // The header has to be the first thing on the console, so nothing else may be printed ahead of
  // the table.
  EXPECT_EQ(records(run.console).at(0), kHeader);
}

// ---- Refusals before the run -------------------------------------------

struct Refusal {
  // Becomes part of the test's name, so it must be unique in the list and hold only letters,
  // digits and underscores.
  const char* name;
  std::string points;  // the points file's bytes; "<none>": no file, "<folder>": a folder
  std::string times;   // --times, when not empty
  std::string error;   // the line on standard error, after "drawdown: "
};

std::string many_points(int n) {
  std::string text = "name,x,y\n";
  for (int k = 1; k <= n; ++k) text += "p" + std::to_string(k) + ",1,1\n";
  return text;
}

std::string many_times(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += (k > 1 ? "," : "") + std::to_string(k);
  return text;
}

// Must stay above kRefusals, whose entries append it to their line number while the file's globals
// are set up in order.
const std::string kHeaderWanted =
    ": the header must name the columns name,x,y or name,easting,northing";

const Refusal kRefusals[] = {
    {"missing", "<none>", "", "pts.csv: No such file or directory"},
    {"folder", "<folder>", "", "pts.csv: Is a directory"},
    {"empty", "", "", "pts.csv:1: empty: a header name,x,y or name,easting,northing comes first"},
    {"comments_only", "# a\n\n# b\n", "",
     "pts.csv:1: empty: a header name,x,y or name,easting,northing comes first"},
    {"unknown_header", "id,x,y\na,1,2\n", "", "pts.csv:1" + kHeaderWanted},
    {"mixed_header", "# c\nname,x,northing\n", "", "pts.csv:2" + kHeaderWanted},
    {"two_columns", "name,x\na,1\n", "", "pts.csv:1" + kHeaderWanted},
    {"header_only", "name,x,y\n", "", "pts.csv:1: no points after the header"},
    {"too_few_fields", "name,x,y\na,1\n", "", "pts.csv:2: 2 fields where the header has 3"},
    {"trailing_comma", "name,x,y\na,1,2,\n", "", "pts.csv:2: 4 fields where the header has 3"},
    {"line_after_quoted_lines", "name,x,y\n\"a,\"\"b\"\"\",1,2\r\n# c\r\n\r\nc,1,2,3\n", "",
     "pts.csv:5: 4 fields where the header has 3"},
    {"not_a_number", "name,x,y\na,abc,2\n", "", "pts.csv:2: 'abc' is no finite number"},
    {"two_points", "name,x,y\na,1.5.2,2\n", "", "pts.csv:2: '1.5.2' is no finite number"},
    {"infinite", "name,x,y\na,1,inf\n", "", "pts.csv:2: 'inf' is no finite number"},
    {"nan", "name,x,y\na,nan,1\n", "", "pts.csv:2: 'nan' is no finite number"},
    {"out_of_range", "name,x,y\na,1e39,1\n", "", "pts.csv:2: '1e39' is out of range"},
    {"easting_not_a_number", "name,easting,northing\na,500000,x\n", "",
     "pts.csv:2: 'x' is no finite number"},
    {"line_end_in_a_number", "name,x,y\na,\"1\n2\",3\n", "",
     "pts.csv:2: '1\\x0A2' is no finite number"},
    {"missing_value", "name,x,y\na,,2\n", "", "pts.csv:2: a number is missing"},
    {"open_quote", "name,x,y\nb,1,2\n\"a,1,2\n", "", "pts.csv:3: a quote that is never closed"},
    {"after_quote", "name,x,y\n\"a\"b,1,2\n", "", "pts.csv:2: text after a closing quote"},
    {"no_name", "name,x,y\n,1,2\n", "", "pts.csv:2: a point without a name"},
    {"control_in_name", "name,x,y\n\"a\tb\",1,2\n", "",
     "pts.csv:2: a name holds a line end or another control character"},
    {"not_utf8", "name,x,y\nW\xE4lde,1,2\n", "", "pts.csv:2: a name that is not UTF-8"},
    {"long_name", "name,x,y\n" + std::string(201, 'n') + ",1,2\n", "",
     "pts.csv:2: a name longer than 200 bytes"},
    {"too_many_points", many_points(10001), "", "pts.csv:10002: more than 10000 points"},
    {"time_zero", "<none>", "0", "--times: '0' is no positive number of days"},
    {"time_negative", "<none>", "1,-1", "--times: '-1' is no positive number of days"},
    {"time_infinite", "<none>", "inf", "--times: 'inf' is no finite number"},
    {"time_nan", "<none>", "1,nan", "--times: 'nan' is no finite number"},
    {"time_text", "<none>", "ten", "--times: 'ten' is no finite number"},
    {"time_underflow", "<none>", "1e-50", "--times: '1e-50' is out of range"},
    {"time_blank", "<none>", " ", "--times: no times given"},
    {"time_missing", "<none>", "1,,2", "--times: a number is missing"},
    {"too_many_times", "<none>", many_times(1001), "--times: more than 1000 times"},
    {"range_down", "<none>", "10:1:5", "--times: FROM must be less than TO in '10:1:5'"},
    {"range_empty", "<none>", "2:2:5", "--times: FROM must be less than TO in '2:2:5'"},
    {"range_from_zero", "<none>", "0:10:5", "--times: '0' is no positive number of days"},
    {"range_to_infinity", "<none>", "1:inf:5", "--times: 'inf' is no finite number"},
    {"range_one", "<none>", "1:10:1", "--times: a range needs a count N of 2 or more"},
    {"range_count", "<none>", "1:10:x", "--times: the count 'x' is no whole number"},
    {"range_too_many", "<none>", "1:10:1001", "--times: more than 1000 times"},
    {"range_four", "<none>", "1:2:3:4", "--times: a range is FROM:TO:N, not '1:2:3:4'"},
};

class Refused : public ::testing::TestWithParam<Refusal> {};

// An old table is in place and all three outputs are asked for, so a refusal that came after any
// of them was opened would show as a changed or an extra file.
TEST_P(Refused, OneLineStatus2AndNoFileTouched) {
  const Refusal& c = GetParam();
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput{}.text());
  write_file(dir.file("t.csv"), "an old table\r\n");
  std::vector<std::string> args = {"-q",    "--table", "t.csv",  "--hydrograph",
                                   "h.svg", "--svg",   "map.svg"};
  if (c.points == "<folder>") {
    std::filesystem::create_directory(dir.file("pts.csv"));
  } else if (c.points != "<none>") {
    write_file(dir.file("pts.csv"), c.points);
  }
  // The time cases leave --points out altogether. The "missing" case has neither a points file nor
  // times, and still has to pass the option to get its error.
  if (c.points != "<none>" || c.times.empty()) args.insert(args.end(), {"--points", "pts.csv"});
  if (!c.times.empty()) args.insert(args.end(), {"--times", c.times});
  args.insert(args.end(), {"in.txt", "out.txt"});
  const auto before = files_in(dir);

  const auto run = run_drawdown(dir.path(), "", args);
  EXPECT_EQ(run.status, 2);
  // The whole of standard error is compared, so a second message or a usage text fails the test.
  EXPECT_EQ(run.errors, "drawdown: " + c.error + "\n");
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(files_in(dir), before);
  EXPECT_EQ(read_file(dir.file("t.csv")), "an old table\r\n");
}

INSTANTIATE_TEST_SUITE_P(BadInput, Refused, ::testing::ValuesIn(kRefusals),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PointsRefusals, AnOutputNamingThePointsFileOrTheOtherOutputIsRefusedFirst) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // "./pts.csv" shows that files are compared and not just their spelling, while the message
  // repeats the name as it was typed. In the last case a.csv does not exist yet, so the clash must
  // be found without the file being there.
  const Case cases[] = {
      {{"--points", "pts.csv", "--table", "./pts.csv"}, "--table: './pts.csv' is the points file"},
      {{"--points", "pts.csv", "--hydrograph", "pts.csv"},
       "--hydrograph: 'pts.csv' is the points file"},
      {{"--table", "a.csv", "--hydrograph", "a.csv"},
       "--hydrograph: 'a.csv' is the table's file too"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("pts.csv"), "name,x,y\na,1,1\n");
    const auto before = files_in(dir);
    std::vector<std::string> args = c.args;
    // in.txt is never made in this test, so the clash has to be reported before a missing input
    // would be.
    args.insert(args.end(), {"in.txt", "out.txt"});
    const auto run = run_drawdown(dir.path(), "", args);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_EQ(run.errors, "drawdown: " + c.error + "\n");
    EXPECT_EQ(files_in(dir), before);
    EXPECT_EQ(read_file(dir.file("pts.csv")), "name,x,y\na,1,1\n");
  }
}

TEST(PointsRefusals, TheOptionsWithoutTheirValueAreUsageErrors) {
  for (const char* option : {"--points", "--times", "--table", "--hydrograph"}) {
    TempDir dir;
    // The option comes last, so there is no argument left for it to take as its value.
    const auto run = run_drawdown(dir.path(), "", {"in.txt", "out.txt", option});
    EXPECT_EQ(run.status, 2) << option;
    // rfind from position 0 finds the text only at the very start, so this checks the beginning of
    // the message and leaves its ending open.
    EXPECT_EQ(run.errors.rfind(std::string("drawdown: option '") + option + "' needs a", 0), 0U)
        << run.errors;
    EXPECT_NE(run.errors.find("Usage: drawdown"), std::string::npos) << option;
    EXPECT_TRUE(files_in(dir).empty()) << option;
  }
}

// ---- Whole files or none -----------------------------------------------

TEST(PointsFiles, AMathFailureAtAPointLeavesTheGridsRunAndTheOldTable) {
  TempDir dir;
  ModelInput in;
  // T and TDAYS both negative: the grid's u is positive. A positive time is not.
  in.T = "-10000";
  in.TDAYS = "-1.5";
  TempDir plain;
  // Shows that this input runs to the end by itself, so the failure below can only come from the
  // options added there.
  ASSERT_EQ(run_in(plain, in, {}).status, 0);
  write_file(dir.file("t.csv"), "an old table\r\n");
  // In the grid T times TDAYS is -10000 * -1.5 = 15000. At a time of 1 the product is -10000, so
  // the logarithm gets a negative argument.
  const auto run = run_in(dir, in, {"--times", "1", "--table", "t.csv", "--hydrograph", "h.svg"});
  EXPECT_EQ(run.status, 3);
  const auto lines = testsupport::lines_of(run.errors);
  ASSERT_GE(lines.size(), 4U) << run.errors;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "run-time error M6201: MATH");
  EXPECT_EQ(lines[2], "- log: DOMAIN error");
  EXPECT_EQ(lines[3], testsupport::kTracebackHeading);
  // The report and grid file must be complete in spite of status 3: a failure at a point may cost
  // the table and hydrograph, not the run's main results.
  EXPECT_EQ(read_file(dir.file("out.txt")), read_file(plain.file("out.txt")));
  EXPECT_EQ(read_file(dir.file("ARCFILE")), read_file(plain.file("ARCFILE")));
  EXPECT_EQ(read_file(dir.file("t.csv")), "an old table\r\n");
  // Neither h.svg nor a temporary file may remain.
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"in.txt", "out.txt", "ARCFILE", "t.csv"}));
}

TEST(PointsFiles, AnOldTableIsReplacedWholeAndKeepsItsMode) {
  TempDir dir;
  // A single long line without an end: had the new table been appended, the first record would
  // begin with these characters and not be the header.
  write_file(dir.file("t.csv"), std::string(100000, 'x'));
  ::chmod(dir.file("t.csv").c_str(), 0640);
  write_file(dir.file("h.svg"), "old");
  const auto run = run_in(dir, ModelInput{}, {"--table", "t.csv", "--hydrograph", "h.svg"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(records(read_file(dir.file("t.csv"))).at(0), kHeader);
  EXPECT_EQ(read_file(dir.file("h.svg")).rfind("<?xml", 0), 0U);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("t.csv").c_str(), &st), 0);
  // A file newly made to replace the old one would get its mode from the umask, so the old mode
  // has to be carried over on purpose.
  EXPECT_EQ(st.st_mode & 0777, 0640U);
  EXPECT_EQ(files_in(dir),
            (std::set<std::string>{"in.txt", "out.txt", "ARCFILE", "t.csv", "h.svg"}));
}

TEST(PointsFiles, ATableNamingTheReportOrTheInputIsRefusedBeforeTheRun) {
  for (const std::string target : {"out.txt", "in.txt"}) {
    TempDir dir;
    const auto run = run_in(dir, ModelInput{}, {"--table", target});
    EXPECT_EQ(run.status, 2) << target;
    EXPECT_NE(run.errors.find("the table file " + target + " is the "), std::string::npos)
        << run.errors;
    // The first line end is also the last character, so there is exactly one line. With empty
    // output both sides would be npos and agree, which the check before this one rules out.
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    EXPECT_EQ(read_file(dir.file("in.txt")), ModelInput{}.text());
    // For out.txt this also shows that the report was not even created.
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"in.txt"}));
  }
}

// Unlike the refusals above, this error leaves the finished report and grid file in place; only
// the table is lost. The message gives the full path although the option was relative.
TEST(PointsFiles, AMissingFolderIsReport29AndLeavesNothing) {
  TempDir dir;
  const auto run = run_in(dir, ModelInput{}, {"--table", "no/t.csv"});
  EXPECT_EQ(run.status, 29);
  EXPECT_NE(run.errors.find("file not found, unit 17, file " + dir.file("no/t.csv")),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(files_in(dir), (std::set<std::string>{"in.txt", "out.txt", "ARCFILE"}));
}

TEST(PointsFiles, AnInterruptWhileThePointsAreComputedLeavesTheOldTable) {
  TempDir dir;
  ModelInput in = two_wells();
  in.wells.clear();
  // Wells may share a node: the pair of remainders repeats every 60 wells. Only their number
  // matters here, as it multiplies the work: 999 wells, 10000 points and 1000 times.
  for (int k = 0; k < 999; ++k) {
    in.wells.push_back({std::to_string(1 + k % 20), std::to_string(1 + k % 15), "1000"});
  }
  write_file(dir.file("in.txt"), in.text());
  write_file(dir.file("pts.csv"), many_points(10000));
  write_file(dir.file("t.csv"), "an old table\r\n");
  // 10^10 pairs: a minute or more of work, were the interrupt not taken.
  const testsupport::Launched run = testsupport::launch(
      {.dir = dir.path(),
       .args = {"-q", "--points", "pts.csv", "--times", "0.1:100:1000", "--table", "t.csv",
                "--hydrograph", "h.svg", "in.txt", "out.txt"},
       .bombard = SIGINT,
       .bombard_delay_us = 300000,
       .watchdog_seconds = 60});
  // Checked first, because the status of a run stopped by the watchdog would say nothing about the
  // interrupt.
  ASSERT_FALSE(run.timed_out);
  // 128 plus 2, the number of SIGINT, as a shell reports it.
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.errors, "drawdown: error (200): program aborting due to control-C event\n");
  EXPECT_EQ(read_file(dir.file("t.csv")), "an old table\r\n");
  // The report may not break off in the middle of a record, even though the run was interrupted.
  EXPECT_TRUE(testsupport::whole_records(read_file(dir.file("out.txt"))));
  EXPECT_EQ(files_in(dir),
            (std::set<std::string>{"in.txt", "pts.csv", "out.txt", "ARCFILE", "t.csv"}));
}

// ---- The README's walk ------------------------------------------------

TEST(PointsReadme, TheExampleWalkGivesTheTableAndPlotItShows) {
  const std::string readme = testsupport::guide_page("README.md");
  TempDir dir;
  const std::string examples = std::string(DRAWDOWN_SOURCE_DIR) + "/examples/";
  for (const char* f : {"wellfield.txt", "wellfield-points.csv"}) {
    write_file(dir.file(f), read_file(examples + f));
  }
  // The README must show the example file exactly, so a change to one needs the same change to the
  // other.
  EXPECT_EQ(testsupport::fenced_block(readme, "`examples/wellfield-points.csv` names"),
            read_file(dir.file("wellfield-points.csv")));
  const auto run =
      run_drawdown(dir.path(), "",
                   {"--points", "wellfield-points.csv", "--table", "wellfield.csv", "--hydrograph",
                    "wellfield-hydrograph.svg", "wellfield.txt", "wellfield.out"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string table = read_file(dir.file("wellfield.csv"));
  std::string shown = testsupport::fenced_block(readme, "The table `wellfield.csv` begins:");
  std::string first_lines;
  for (const std::string& row : records(table)) {
    // Takes only as many rows as the README shows. The excerpt has to end at the end of a row,
    // since a row cut short there would be added here in full and the texts would differ.
    if (first_lines.size() >= shown.size()) break;
    first_lines += row + "\n";
  }
  EXPECT_EQ(first_lines, shown);
  std::string at_ten;
  for (const std::string& row : records(table)) {
    const auto f = fields(row);
    // The times are compared as text, which also skips the header, whose sixth field is time_days.
    if (f[5] == "10") at_ten += f[6] + " ";
  }
  // One value for each of the four points, in the order of the table. These are fixed numbers, so
  // unlike the checks through expected this one also notices a change in the model's routine
  // itself.
  EXPECT_EQ(at_ten, "9.170665 10.648452 33.77914 7.801711 ");
  EXPECT_NE(read_file(dir.file("wellfield-hydrograph.svg")).find("</svg>"), std::string::npos);
}

}  // namespace
