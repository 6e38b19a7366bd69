// drawdown --check INPUT through the built program: the listing of every value
// as a run uses it, the warnings for what runs but is probably not meant, the
// scheduled wells of --wells, and a folder and a console left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/guide.h"
#include "support/launch.h"
#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::lines_of;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::write_file;

// Ends in a slash, so a file name can be appended directly.
const std::string kExamples = std::string(DRAWDOWN_SOURCE_DIR) + "/examples/";

// Whatever text it is given, the file is called in.txt, so expected messages start with that name.
// The folder belongs to the caller, who can run the program in it again.
RunResult check(const TempDir& dir, const std::string& input) {
  write_file(dir.file("in.txt"), input);
  return testsupport::run_drawdown(dir.path(), "", {"--check", "in.txt"});
}

// Keeps whole lines in the order printed, so comparing the result also fixes the order and finds
// any warning too many.
std::vector<std::string> warnings_of(const std::string& console) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(console)) {
    if (line.find(": warning: ") != std::string::npos) found.push_back(line);
  }
  return found;
}

// The console is compared whole, blanks included, so a change in wording or column width shows
// here. The 14 values are eleven settings and three for the one well.
TEST(Check, ListsEveryValueWithItsLineNameAndMeaning) {
  TempDir dir;
  const RunResult run = check(dir, read_file(kExamples + "worked.txt"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.console,
            "line  name   value   meaning\n"
            "   1  NX     3       nodes west to east\n"
            "   2  NY     2       nodes south to north\n"
            "   3  NDIG   2       decimals in the printed map\n"
            "   4  IDISP  1       display mode\n"
            "   5  XLL    1000    X of the lower-left corner\n"
            "   6  YLL    2000    Y of the lower-left corner\n"
            "   7  T      10000   transmissivity, gallons per day per foot\n"
            "   8  S      0.0001  storage coefficient\n"
            "   9  TDAYS  1.5     time of pumping, days\n"
            "  10  DX     100     node spacing, feet\n"
            "  11  NWELL  1       number of wells\n"
            "  12  X1     2       X of well 1, node units\n"
            "  13  Y1     1       Y of well 1, node units\n"
            "  14  Q1     100000  pumping rate of well 1, gallons per day\n"
            "in.txt: 14 values, no warnings\n");
}

// Values as the program uses them, wherever they stand, and the warnings, the
// failure's note and the status of a run after the values read before it.
TEST(Check, ShowsValuesAsUsedThenWarningsThenTheFailure) {
  TempDir dir;
  const RunResult run = check(dir,
                              "\n3 nodes\n2\n2\n1\n1000\n2000\n1.0D4\n1-4\n1.5\n100.7\n2\n"
                              "2 1 100000\n3\n");
  EXPECT_EQ(run.status, 24);
  // The failure's message stands on the console after the warnings, which come in order of their
  // lines, and the closing line gives the status of a run in place of a count.
  EXPECT_EQ(run.console,
            "line  name   value   meaning\n"
            "   2  NX     3       nodes west to east\n"
            "   3  NY     2       nodes south to north\n"
            "   4  NDIG   2       decimals in the printed map\n"
            "   5  IDISP  1       display mode\n"
            "   6  XLL    1000    X of the lower-left corner\n"
            "   7  YLL    2000    Y of the lower-left corner\n"
            "   8  T      10000   transmissivity, gallons per day per foot\n"
            "   9  S      0.0001  storage coefficient\n"
            "  10  TDAYS  1.5     time of pumping, days\n"
            "  11  DX     100     node spacing, feet (written 100.7)\n"
            "  12  NWELL  2       number of wells\n"
            "  13  X1     2       X of well 1, node units\n"
            "  14  Y1     3       Y of well 1, node units\n"
            "in.txt:11: warning: DX = 100.7 is used as 100: an integer setting drops the fraction\n"
            "in.txt:13: warning: the line holds three numbers, but only the first, 2, is read, as "
            "X of well 1 of 2: each value needs a line of its own\n"
            "drawdown: in.txt ended after line 14 while reading the rate of well 1 of 2; line 13 "
            "holds three numbers, but each value needs a line of its own\n"
            "in.txt: a run ends with status 24\n");
}

TEST(Check, TheAnnotatedExamplesAreClean) {
  for (const char* name : {"worked.txt", "wellfield.txt"}) {
    TempDir dir;
    const RunResult run = check(dir, read_file(kExamples + name));
    EXPECT_EQ(run.status, 0) << name << "\n" << run.console;
    // Comparing with an empty list, not just asking whether it is empty, makes a failure print the
    // warnings found.
    EXPECT_EQ(warnings_of(run.console), std::vector<std::string>{}) << name;
  }
}

// One departure from the default input and the complete list of warnings it must bring.
struct WarningCase {
  const char* label;
  // Applied to a fresh ModelInput, so a case states only what differs and can't carry over into
  // the next.
  std::function<void(ModelInput&)> change;
  std::vector<std::string> warnings;  // after "in.txt:"
};

// Each input runs to the end, and the check says what is probably not meant.
TEST(Check, WarnsOfWhatRunsButIsProbablyNotMeant) {
  const WarningCase cases[] = {
      {"two numbers on a line",
       [](ModelInput& m) { m.XLL = "1000 2000 corner"; },
       {"5: warning: the line holds two numbers, but only the first, 1000, is read, as XLL (X of "
        "the lower-left corner): each value needs a line of its own"}},
      {"a decimal comma",
       [](ModelInput& m) { m.wells[0].x = "2,5"; },
       {"12: warning: the line holds two numbers, but only the first, 2, is read, as X of well 1 "
        "of 1: each value needs a line of its own"}},
      {"a fraction cut",
       [](ModelInput& m) { m.NWELL = "1.9"; },
       {"11: warning: NWELL = 1.9 is used as 1: an integer setting drops the fraction"}},
      {"T and TDAYS negative",
       [](ModelInput& m) { m.T = "-10000", m.TDAYS = "-1.5"; },
       {"7: warning: T and TDAYS (line 9) are both negative: their signs cancel, so the run "
        "succeeds, but a pumping well shows a mound"}},
      {"S and T negative",
       [](ModelInput& m) { m.T = "-10000", m.S = "-1E-4"; },
       {"7: warning: T and S (line 8) are both negative: their signs cancel, so the run succeeds, "
        "but a pumping well shows a mound"}},
      {"T zero",
       [](ModelInput& m) { m.T = "0"; },
       {"7: warning: T = 0: u is infinite, so every drawdown is 0"}},
      {"NDIG 3 and IDISP 0",
       [](ModelInput& m) { m.NDIG = "3", m.IDISP = "0"; },
       {"3: warning: NDIG = 3 is outside 1 and 2: the map is printed with 2 decimals",
        "4: warning: IDISP = 0 is outside 1 and 2: taken as 1, actual drawdowns"}},
      {"NDIG 0 and IDISP 5",
       [](ModelInput& m) { m.NDIG = "0", m.IDISP = "5"; },
       {"3: warning: NDIG = 0 is outside 1 and 2: the map is printed with 1 decimal",
        "4: warning: IDISP = 5 is outside 1 and 2: taken as 2, one tenth of every drawdown"}},
      {"wells outside the grid",
       [](ModelInput& m) {
         // Well 2 stands on the corner node (3, 2) and must not be reported, while the wells on
         // either side of it in the list are.
         m.wells = {{"0", "1", "5"}, {"3", "2", "5"}, {"3.5", "1", "5"}};
       },
       {"12: warning: well 1 at (0, 1) lies outside the grid, whose nodes run from 1 to 3 in X "
        "and 1 to 2 in Y",
        "18: warning: well 3 at (3.5, 1) lies outside the grid, whose nodes run from 1 to 3 in X "
        "and 1 to 2 in Y"}},
      {"two wells at one place",
       [](ModelInput& m) {
         // 2.0 and 1E0 are the numbers 2 and 1 written differently: places are compared by value,
         // not by text. The warning stands at the later well.
         m.wells = {{"2", "1", "5"}, {"3", "1", "5"}, {"2.0", "1E0", "7"}};
       },
       {"18: warning: wells 1 and 3 stand at one place, (2, 1): their drawdowns add"}},
      {"text after the last well",
       [](ModelInput& m) { m.wells[0].q += "\n\n2\n1\n5000"; },
       {"16: warning: text after the last well, which a run never reads: NWELL (line 11) "
        "announces 1 well"}},
      {"wells after NWELL 0",
       [](ModelInput& m) { m.NWELL = "0"; },
       {"12: warning: text after NWELL = 0, which a run never reads: NWELL (line 11) announces 0 "
        "wells"}},
      {"no value on a line",
       [](ModelInput& m) { m.YLL = ", 2000"; },
       {"6: warning: no value on the line (a comma or a slash): YLL (Y of the lower-left corner) "
        "keeps 0"}},
      {"a word first",
       [](ModelInput& m) { m.XLL = "TRUE 1000"; },
       {"5: warning: TRUE is read as a logical value, -1, for XLL (X of the lower-left corner): "
        "put the number first on its line"}},
      {"an empty grid",
       [](ModelInput& m) { m.NX = "0"; },
       {"1: warning: NX = 0: the grid has no nodes"}},
      {"a negative well count",
       [](ModelInput& m) { m.NWELL = "-2", m.wells = {}; },
       {"11: warning: NWELL = -2 is taken as no wells"}},
  };
  for (const WarningCase& c : cases) {
    ModelInput model;
    c.change(model);
    TempDir dir;
    const RunResult run = check(dir, model.text());
    // Status 1 means that there are warnings but a run would succeed.
    EXPECT_EQ(run.status, 1) << c.label << "\n" << run.console;
    std::vector<std::string> want;
    for (const std::string& w : c.warnings) want.push_back("in.txt:" + w);
    EXPECT_EQ(warnings_of(run.console), want) << c.label;
    // Warnings have a line number right after the colon, so the name followed by a colon and a
    // blank finds the closing line, not one of them.
    EXPECT_NE(run.console.find("in.txt: "), std::string::npos) << c.label;

    // Makes the run itself on the same input: each of these must end with status 0, or a warning
    // would be the wrong answer to it.
    const RunResult real_run = testsupport::run_drawdown(dir.path(), "", {"-q", "in.txt", "o"});
    EXPECT_EQ(real_run.status, 0) << c.label << "\n" << real_run.errors;
  }
}

TEST(Check, TrailingBlankLinesAndRemarksAreNoWarning) {
  TempDir dir;
  ModelInput model;
  // The 2 stands inside a remark, after words, and so must not count as a second number on the
  // line, unlike the 2000 in '1000 2000 corner'.
  model.NX = "3   NX  nodes west to east, 2 more than NY";
  // Lines of blanks and tabs after the last rate are not text that a run leaves unread.
  model.wells[0].q += "   rate of well 1\n\n  \t\n";
  const RunResult run = check(dir, model.text());
  EXPECT_EQ(run.status, 0) << run.console;
}

// Every file with its kind, size, content and time of change.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // lstat describes a link itself and not the file it points to.
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    // The mode covers kind and permissions, and the time goes down to nanoseconds, so rewriting a
    // file with the very same bytes would still show.
    std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (entry.is_regular_file()) state += " " + read_file(entry.path().string());
    // Keyed by path, so an entry that is added, removed or renamed makes two snapshots differ.
    files[entry.path().string()] = state;
  }
  return files;
}

// Whatever the input, a check leaves the folder as it was and never reads the
// console, which is closed here: a read of it would fail the check.
TEST(Check, ChangesNoFileAndReadsNoConsole) {
  struct Case {
    const char* input_name;
    int status;
  };
  // A storage coefficient of 0 reads without trouble but makes a run end with status 3, and the
  // check has to give the same status.
  ModelInput failing;
  failing.S = "0";
  for (const Case& c :
       {Case{"good.txt", 0}, Case{"warned.txt", 1}, Case{"failing.txt", 3}, Case{"short.txt", 24},
        Case{"missing.txt", 24}, Case{"runs", 30}, Case{"read-only.txt", 0}}) {
    // The full set of files is made anew for each case, though only one is the input, so the
    // others are watched for changes too.
    TempDir dir;
    write_file(dir.file("good.txt"), ModelInput().text());
    // The extra 2 is text after the last well, which brings a warning and no failure.
    write_file(dir.file("warned.txt"), ModelInput().text() + "2\n");
    write_file(dir.file("failing.txt"), failing.text());
    write_file(dir.file("short.txt"), "3\n2\n");
    write_file(dir.file("read-only.txt"), ModelInput().text());
    ASSERT_EQ(::chmod(dir.file("read-only.txt").c_str(), 0444), 0);
    // An older grid under this name must survive the check, so its content and time go into the
    // snapshot.
    write_file(dir.file("ARCFILE"), "old grid\r\n");
    // A folder given as the input: it can't be read as one and must end with 30, not with the 24
    // of a missing file.
    ASSERT_EQ(::mkdir(dir.file("runs").c_str(), 0755), 0);
    // Taken after the last change to the folder, the chmod and mkdir included.
    const auto before = snapshot(dir.path());
    const testsupport::Launched run = testsupport::launch(
        {.dir = dir.path(), .args = {"--check", c.input_name}, .input = "closed"});
    EXPECT_EQ(run.status, c.status) << c.input_name << "\n" << run.console;
    EXPECT_EQ(run.errors, "") << c.input_name;
    // The search minds capitals, so both spellings are looked for.
    EXPECT_EQ(run.console.find("ENTER"), std::string::npos) << "no questionnaire";
    EXPECT_EQ(run.console.find("Enter"), std::string::npos) << "no prompt";
    EXPECT_EQ(snapshot(dir.path()), before) << c.input_name;
  }
}

// ---- With the scheduled wells ------------------------------------------

// The check of worked.txt alone, with the wells' lines put in before its last
// line.
std::string with_wells(const std::string& plain, const std::string& wells) {
  // The search starts before the final newline and so finds the one that ends the last line but
  // one. For 'a\nb\n' it starts at 2, finds 1 and gives 2, and the wells go in ahead of 'b'. The
  // text has to end in a newline; with a single line nothing is found, npos + 1 is 0 and the wells
  // come first.
  const std::size_t last = plain.rfind('\n', plain.size() - 2) + 1;
  return plain.substr(0, last) + wells + plain.substr(last);
}

TEST(Check, ListsTheScheduledWellsAndTheWellFunctionAfterTheValues) {
  struct Case {
    const char* label;
    std::string wells;  // the file w.csv, when not empty
    std::vector<std::string> options;
    std::string listed;
  };
  const Case cases[] = {
      {"node units, interleaved",
       "name,x,y,start_days,rate_gpd\n"
       "# the schedule\n"
       "north,2,1,0,50000\n"
       "\"south, by the creek\",2.50,1.75,0.5,-20000\n"
       "north,2,1,1,0\n"
       "Brunnen S\xC3\xBC"
       "d,1e1,-0,-0,1E5\n",
       {"--wells", "w.csv", "--well-function=exact"},
       "line  well                 x    y     start_days  rate_gpd\n"
       "   3  north                2    1     0           50000\n"
       "   5                                  1           0\n"
       "   4  south, by the creek  2.5  1.75  0.5         -20000\n"
       "   6  Brunnen S\xC3\xBC"
       "d          10   -0    0           100000\n"
       "w.csv: 3 wells, 4 rows\n"
       "well function: exact, the exponential integral\n"},
      {"map coordinates",
       "NORTHING,Name,easting,Start_Days,RATE_gpd\n"
       "2050.1,gauge,1150.25,0,1000\n",
       {"--wells=w.csv"},
       "line  well   easting  northing  start_days  rate_gpd\n"
       "   2  gauge  1150.25  2050.1    0           1000\n"
       "w.csv: 1 well, 1 row\n"
       "well function: series, the truncated series\n"},
      {"the function alone",
       "",
       {"--well-function", "series"},
       "well function: series, the truncated series\n"},
  };
  // One check without options serves every case: options may add lines ahead of the closing line
  // and change nothing else.
  TempDir plain_dir;
  const RunResult plain = check(plain_dir, read_file(kExamples + "worked.txt"));
  ASSERT_EQ(plain.status, 0);
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("in.txt"), read_file(kExamples + "worked.txt"));
    // The case with the function alone names no wells file, so none is written.
    if (!c.wells.empty()) write_file(dir.file("w.csv"), c.wells);
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.emplace_back("in.txt");
    const RunResult run = testsupport::run_drawdown(dir.path(), "", args);
    EXPECT_EQ(run.status, 0) << c.label << "\n" << run.errors;
    EXPECT_EQ(run.errors, "") << c.label;
    // Status 0 and this exact text also mean that the schedules bring no warnings.
    EXPECT_EQ(run.console, with_wells(plain.console, c.listed)) << c.label;
  }
}

// Refused as a run refuses them, before the input is read: the one line, and
// no listing.
TEST(Check, ABadWellsFileOrFunctionIsRefusedWithItsOneLine) {
  struct Case {
    std::vector<std::string> options;
    std::string error;
  };
  // The first file is at fault in itself, the second is not there, and the third is good, so that
  // only the function's name can be the cause.
  const Case cases[] = {
      {{"--wells", "two-places.csv"},
       "two-places.csv:3: a well whose rows give two positions: 'a' at (1, 3) here, at (1, 2) on "
       "line 2"},
      {{"--wells", "missing.csv"}, "missing.csv: No such file or directory"},
      {{"--wells", "good.csv", "--well-function", "E1"},
       "--well-function: 'E1': give series or exact"},
  };
  // The input is in order each time, so status 2 and the message can come only from the options.
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput().text());
    write_file(dir.file("two-places.csv"),
               "name,x,y,start_days,rate_gpd\na,1,2,0,100\na,1,3,1,0\n");
    write_file(dir.file("good.csv"), "name,x,y,start_days,rate_gpd\na,1,2,0,100\n");
    const auto before = snapshot(dir.path());
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.emplace_back("in.txt");
    const RunResult run = testsupport::run_drawdown(dir.path(), "", args);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_EQ(run.errors, "drawdown: " + c.error + "\n");
    // Not even the heading of the listing may appear before the refusal.
    EXPECT_EQ(run.console, "") << c.error;
    EXPECT_EQ(snapshot(dir.path()), before) << c.error;
  }
}

TEST(Check, TheGuidesWellsFileGivesTheListingItShows) {
  const std::string formats = testsupport::guide_page("docs/formats.md");
  TempDir dir;
  write_file(dir.file("wellfield.txt"), read_file(kExamples + "wellfield.txt"));
  // Both the file and the listing come from the guide, so an edit to either block, to
  // wellfield.txt or to the program's layout has to be matched in the others.
  write_file(dir.file("sched.csv"), testsupport::fenced_block(formats, "## The wells file"));
  // The check without wells gives the frame; the guide shows only the part that the wells add.
  const RunResult plain = testsupport::run_drawdown(dir.path(), "", {"--check", "wellfield.txt"});
  const RunResult run = testsupport::run_drawdown(
      dir.path(), "", {"--check", "--wells", "sched.csv", "wellfield.txt"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.console, with_wells(plain.console,
                                    testsupport::fenced_block(formats, "(saved as `sched.csv`)")));
}

TEST(Check, TakesExactlyOneInput) {
  // One argument too few and one too many; neither a nor b exists, so the count alone has to lead
  // to the refusal.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check"}, std::vector<std::string>{"--check", "a", "b"}}) {
    TempDir dir;
    const RunResult run = testsupport::run_drawdown(dir.path(), "", args);
    EXPECT_EQ(run.status, 2);
    // Start 0 ties the match to the beginning: the reason comes first and the usage text right
    // after it.
    EXPECT_EQ(run.errors.rfind("drawdown: --check takes one INPUT\nUsage: drawdown", 0), 0U)
        << run.errors;
    EXPECT_FALSE(testsupport::file_exists(dir.file("ARCFILE")));
  }
}

}  // namespace
