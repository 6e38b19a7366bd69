// The notes after a failure's traceback, through the built program: for every
// failure that the input file or a file name causes, the line, the value and
// what to do; a check of the same input ends with the same notes and status.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/launch.h"
#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::kTracebackHeading;
using testsupport::lines_of;
using testsupport::ModelInput;
using testsupport::note_line;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::WellInput;
using testsupport::write_file;

// The lines after the traceback; every one of them must be a note.
std::vector<std::string> notes_after_traceback(const std::string& errors) {
  // Works on whole lines: find the heading, step over the traceback's own lines, and take the rest
  // as notes.
  const std::vector<std::string> lines = lines_of(errors);
  auto at = std::find(lines.begin(), lines.end(), kTracebackHeading);
  // A marker instead of an empty list, because an empty list is a valid result: a traceback with
  // no notes, as for a full disk. Without the marker a run that printed no traceback would pass
  // there.
  if (at == lines.end()) return {"<no traceback>"};
  // Past the heading, then past the frames. A frame line has spaces after "drawdown" where a note
  // has a colon, so the loop stops at the first note.
  ++at;
  while (at != lines.end() && at->starts_with("drawdown           ")) ++at;
  // Everything up to the end is taken, so a stray line after the notes fails here and again when
  // the caller compares the list.
  std::vector<std::string> notes(at, lines.end());
  for (const std::string& line : notes) EXPECT_TRUE(note_line(line)) << line;
  return notes;
}

// A check prints its notes on the console among other lines, so they are picked by their prefix,
// in the order printed. The result can be compared directly with that of notes_after_traceback.
std::vector<std::string> notes_of_check(const std::string& console) {
  std::vector<std::string> notes;
  for (const std::string& line : lines_of(console)) {
    if (line.starts_with("drawdown: ")) notes.push_back(line);
  }
  return notes;
}

// Starts from the default input and applies one change, so the note a case expects comes from that
// change and not from some other value.
std::string model(const std::function<void(ModelInput&)>& change) {
  ModelInput m;
  change(m);
  return m.text();
}

// Makes as many wells as asked for, with X running 2, 3, 1, 2 and so on (k % 3 + 1) and the same Y
// and rate. Many wells share a node; the case that uses this is about their number, not their
// places.
std::vector<WellInput> wells(int count) {
  std::vector<WellInput> out;
  for (int k = 1; k <= count; ++k) out.push_back({std::to_string(k % 3 + 1), "1", "1000"});
  return out;
}

// One failure and how it must end. Status and notes hold for both the check and the full run; the
// label becomes the test's name, so it must be unique among the cases.
struct NoteCase {
  const char* label;
  std::string input;  // in.txt; "<none>": no such file
  std::vector<std::string> args;
  int status;
  std::vector<std::string> notes;  // a check of INPUT (args[0]) gives the same
};

// The input's name must come first: the test hands args[0] to the check.
const std::vector<std::string> kNames = {"in.txt", "out.txt"};

std::vector<NoteCase> input_cases() {
  const std::string file_ends = "drawdown: in.txt ended after line ";
  return {
      {"S zero",
       model([](ModelInput& m) { m.S = "0"; }),
       kNames,
       3,
       {"drawdown: in.txt:8: S (storage coefficient) = 0: must be greater than 0"}},
      {"S zero after blank lines and a remark",
       model([](ModelInput& m) { m.S = "\n  \n0.0   S is unknown"; }),
       kNames,
       3,
       {"drawdown: in.txt:10: S (storage coefficient) = 0: must be greater than 0"}},
      {"S negative",
       model([](ModelInput& m) { m.S = "-1E-4"; }),
       kNames,
       3,
       {"drawdown: in.txt:8: S (storage coefficient) = -0.0001: must be greater than 0"}},
      {"T negative",
       model([](ModelInput& m) { m.T = "-10000"; }),
       kNames,
       3,
       {"drawdown: in.txt:7: T (transmissivity) = -10000: negative while TDAYS (line 9) is not: "
        "give both as positive numbers"}},
      {"TDAYS negative",
       model([](ModelInput& m) { m.TDAYS = "-1.5"; }),
       kNames,
       3,
       {"drawdown: in.txt:9: TDAYS (time of pumping) = -1.5: negative while T (line 7) is not: "
        "give both as positive numbers"}},
      {"u rounds to 0",
       model([](ModelInput& m) { m.S = "1E-45", m.T = "1E38", m.TDAYS = "1E38"; }),
       kNames,
       3,
       {"drawdown: in.txt:8: S (storage coefficient) = 1e-45: so small against T times TDAYS that "
        "u is 0 near a well: check S, T (line 7) and TDAYS (line 9)"}},
      {"letter O in T",
       model([](ModelInput& m) { m.T = "2O000"; }),
       kNames,
       59,
       {"drawdown: in.txt:7: T (transmissivity) = 2O000: not a number: is the letter O meant as a "
        "zero?"}},
      {"letters in NY",
       model([](ModelInput& m) { m.NY = "12a"; }),
       kNames,
       59,
       {"drawdown: in.txt:2: NY (nodes south to north) = 12a: not a number: write digits, a point "
        "and an exponent only, such as 10000, 1.5 or 1E-4"}},
      {"sign inside an integer",
       model([](ModelInput& m) { m.NY = "12-3"; }),
       kNames,
       64,
       {"drawdown: in.txt:2: NY (nodes south to north) = 12-3: not a whole number (a sign inside "
        "a number starts an exponent): write NY as a whole number, such as 12"}},
      {"integer out of range",
       model([](ModelInput& m) { m.NX = "99999999999"; }),
       kNames,
       64,
       {"drawdown: in.txt:1: NX (nodes west to east) = 99999999999: out of range: an integer "
        "lies between -2147483648 and 2147483647"}},
      {"real out of range",
       model([](ModelInput& m) { m.wells[0].q = "1E39"; }),
       kNames,
       64,
       {"drawdown: in.txt:14: rate of well 1 of 1 = 1E39: out of range: a number lies between "
        "-3.4E38 and 3.4E38"}},
      {"quoted number",
       model([](ModelInput& m) { m.T = "'12' gpd"; }),
       kNames,
       64,
       {"drawdown: in.txt:7: T (transmissivity) = '12': a quoted text where a number belongs: "
        "leave out the quotes"}},
      {"NX above 300",
       model([](ModelInput& m) { m.NX = "400"; }),
       kNames,
       161,
       {"drawdown: in.txt:1: NX (nodes west to east) = 400: at most 300 nodes"}},
      {"NX and NY above 300",
       model([](ModelInput& m) { m.NX = "400", m.NY = "301.5"; }),
       kNames,
       161,
       {"drawdown: in.txt:1: NX (nodes west to east) = 400: at most 300 nodes",
        "drawdown: in.txt:2: NY (nodes south to north) = 301: at most 300 nodes"}},
      {"1000 wells",
       model([](ModelInput& m) { m.wells = wells(1000); }),
       kNames,
       161,
       {"drawdown: in.txt:11: NWELL (number of wells) = 1000: at most 999 wells"}},
      {"a well on one line",
       "3\n2\n2\n1\n1000\n2000\n10000\n0.0001\n1.5\n100\n5\n"
       "2 1 100000\n3 1 5000\n1 2 300\n2 2 400\n3 2 500\n",
       kNames,
       24,
       {file_ends + "16 while reading the rate of well 2 of 5; line 12 holds three numbers, but "
                    "each value needs a line of its own"}},
      {"fewer wells than NWELL",
       model([](ModelInput& m) { m.NWELL = "3"; }),
       kNames,
       24,
       {file_ends + "14 while reading the X of well 2 of 3; it holds 1 of the 3 wells that NWELL "
                    "on line 11 announces: give each well three lines (X, Y, rate), or lower "
                    "NWELL"}},
      {"settings cut short",
       "3\n2\n\n",
       kNames,
       24,
       {file_ends + "3 while reading NDIG (decimals in the printed map): give each value a line "
                    "of its own, in the order NX NY NDIG IDISP XLL YLL T S TDAYS DX NWELL"}},
      {"empty input",
       "",
       kNames,
       24,
       {"drawdown: in.txt is empty: its first line must hold NX, the number of nodes west to "
        "east"}},
      {"missing input",
       "<none>",
       kNames,
       24,
       {"drawdown: in.txt did not exist: a run makes it, empty, and finds no values in it; check "
        "the name of the input file"}},
      {"input in a missing folder",
       "<none>",
       {"no/in.txt", "out.txt"},
       29,
       {"drawdown: input file no/in.txt: the folder no does not exist: create it, or name a file "
        "in a folder that exists"}},
      {"input is a folder",
       "<none>",
       {"runs", "out.txt"},
       30,
       {"drawdown: input file runs is a folder: name a file"}},
      {"input the system cannot read",
       "<none>",
       {"/proc/self/mem", "out.txt"},
       39,
       {"drawdown: /proc/self/mem could not be read as a file: name a readable file"}},
  };
}

// gtest finds this by the argument's namespace and prints the label for a failing case; without it
// the parameter would be shown as raw bytes. It must stay in the same namespace as NoteCase.
void PrintTo(const NoteCase& c, std::ostream* out) {
  *out << c.label;
}

class InputNotes : public ::testing::TestWithParam<NoteCase> {};

// Runs each case twice in one folder, first as a check and then in full, and holds both to the
// same status and notes.
TEST_P(InputNotes, RunAndCheckEndWithTheSameNote) {
  const NoteCase& c = GetParam();
  TempDir dir;
  // Present in each case, for the one whose input name is a folder.
  ASSERT_EQ(::mkdir(dir.file("runs").c_str(), 0755), 0);
  if (c.input != "<none>") write_file(dir.file("in.txt"), c.input);
  std::vector<std::string> args = {"-q"};
  args.insert(args.end(), c.args.begin(), c.args.end());

  // The check first: it must not make the missing input file that the run makes.
  const RunResult check = testsupport::run_drawdown(dir.path(), "", {"--check", c.args[0]});
  EXPECT_EQ(check.status, c.status) << check.console;
  EXPECT_EQ(notes_of_check(check.console), c.notes) << check.console;
  // The check reports on the console and leaves standard error empty; the full run below puts its
  // notes on standard error, after the traceback.
  EXPECT_EQ(check.errors, "");

  const RunResult run = testsupport::run_drawdown(dir.path(), "", args);
  EXPECT_EQ(run.status, c.status) << run.errors;
  EXPECT_EQ(notes_after_traceback(run.errors), c.notes) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Failures, InputNotes, ::testing::ValuesIn(input_cases()),
                         [](const ::testing::TestParamInfo<NoteCase>& param_info) {
                           // gtest takes letters, digits and underscores in a test name, so "NX
                           // above 300" becomes NX_above_300. Two labels that differ in
                           // punctuation alone would end as the same name, which gtest refuses.
                           std::string name = param_info.param.label;
                           for (char& ch : name) {
                             // The cast matters: isalnum is undefined for a negative char.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// A socket in the folder: opening it is refused as no such device.
void make_socket(const std::string& path) {
  // Nothing listens on this socket; it is wanted for the entry that bind leaves in the folder,
  // which stays after the descriptor is closed.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address holds a short fixed array, and the copy below takes the closing zero too, so the
  // path must be shorter than the array. The path of the temporary folder counts towards that
  // length.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// Covers names given as arguments and names typed at the console: a case with no args supplies
// them through answers, and one whose answers stop early tests the end of standard input.
TEST(FileNameNotes, NameTheFileItsProblemAndWhatToDo) {
  struct Case {
    const char* label;
    std::string answers;
    std::vector<std::string> args;
    int status;
    std::string note;
  };
  // Longer than the 255 characters one part of a path may have. The note is expected to show the
  // first 40 characters and the full length, 300.
  const std::string long_name(300, 'r');
  // Status 2 marks the cases where two names mean one file, found before the run starts; the
  // others fail during the run and leave a traceback. "./in.txt" and the link show that the files
  // are compared, not the spelling of their names. For no/such/out.txt the note names "no", the
  // first folder that is missing.
  const Case cases[] = {
      {"missing folder",
       "",
       {"in.txt", "no/such/out.txt"},
       29,
       "drawdown: report file no/such/out.txt: the folder no does not exist: create it, or name a "
       "file in a folder that exists"},
      {"a file as folder",
       "",
       {"in.txt", "in.txt/out.txt"},
       29,
       "drawdown: report file in.txt/out.txt: in.txt is no folder: name a file in a folder"},
      {"report is the input",
       "",
       {"in.txt", "./in.txt"},
       2,
       "drawdown: the report file ./in.txt is the input file in.txt: give each file a name of its "
       "own"},
      {"grid is the report through a link",
       "",
       {"--grid", "link.txt", "in.txt", "out.txt"},
       2,
       "drawdown: the grid file link.txt is the report file out.txt: give each file a name of its "
       "own"},
      {"picture is the input",
       "",
       {"--svg", "in.txt", "in.txt", "out.txt"},
       2,
       "drawdown: the svg file in.txt is the input file in.txt: give each file a name of its own"},
      {"name too long",
       "",
       {"in.txt", long_name},
       43,
       "drawdown: report file " + long_name.substr(0, 40) +
           "... (300 characters): the name is too long (one part of a path holds at most 255 "
           "characters): choose a shorter name"},
      {"a socket",
       "",
       {"in.txt", "socket"},
       42,
       "drawdown: report file socket is a device that is not there: name a file"},
      {"empty name typed",
       "in.txt\n''\n",
       {},
       29,
       "drawdown: the report file has no name: give the name of a file"},
      {"console ends before the report name",
       "in.txt\n",
       {},
       24,
       "drawdown: standard input ended before the name of the report file: type both names, or "
       "give them as arguments: drawdown INPUT REPORT"},
      {"console ends before the input name",
       "",
       {},
       24,
       "drawdown: standard input ended before the name of the input file: type both names, or "
       "give them as arguments: drawdown INPUT REPORT"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput().text());
    // The link points to a report that does not exist yet, so the clash between grid and report
    // must be found without the target being there.
    ASSERT_EQ(::symlink("out.txt", dir.file("link.txt").c_str()), 0);
    make_socket(dir.file("socket"));
    const RunResult run = testsupport::run_drawdown(dir.path(), c.answers, c.args);
    EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.errors;
    // Names of one file given as arguments are refused before the run, alone.
    if (c.status == 2) {
      // Standard error is compared whole, so a traceback before the note would fail.
      EXPECT_EQ(run.errors, c.note + "\n") << c.label;
      continue;
    }
    // A list of one: a second note for the same failure would fail as well.
    EXPECT_EQ(notes_after_traceback(run.errors), std::vector<std::string>{c.note})
        << c.label << "\n"
        << run.errors;
  }
}

TEST(FileNameNotes, AConsoleThatCannotBeReadAsksForTheNamesAsArguments) {
  TempDir dir;
  // No names are given, so the program has to ask for them, and reading the answer fails. That is
  // status 39, where an input that merely ends gives 24 in the cases above.
  const testsupport::Launched run = testsupport::launch({.dir = dir.path(), .input = "closed"});
  EXPECT_EQ(run.status, 39);
  EXPECT_EQ(notes_after_traceback(run.errors),
            std::vector<std::string>{"drawdown: standard input could not be read for the name of "
                                     "the input file: give both names as arguments: drawdown "
                                     "INPUT REPORT"})
      << run.errors;
}

// A failure of the system, not of the input or a name, has no note; nor has
// a completed run anything on standard error.
TEST(FileNameNotes, NoneForAFullDiskOrACompletedRun) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput().text());
  // /dev/full can be opened like a file, but writing to it reports that no space is left, so the
  // names are in order and the failure comes from the system.
  const RunResult full = testsupport::run_drawdown(dir.path(), "", {"in.txt", "/dev/full"});
  EXPECT_EQ(full.status, 38);
  // The empty list still requires a traceback, since its absence would give the "<no traceback>"
  // marker.
  EXPECT_EQ(notes_after_traceback(full.errors), std::vector<std::string>{}) << full.errors;
  // The same input with an ordinary report name, which shows that the failure above came from the
  // device and not from the model.
  const RunResult done = testsupport::run_drawdown(dir.path(), "", {"in.txt", "out.txt"});
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.errors, "");
}

}  // namespace
