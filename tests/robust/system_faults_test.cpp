// Faults of the system around a run, through the built program: folders that
// refuse new files, a folder given as the input file, old report and grid
// files, refused reads and writes of the files and the console, limits of the
// system, and interrupts arriving while a failure is being reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/launch.h"
#include "support/model_input.h"
#include "support/run_program.h"
#include "support/sanitizer.h"

namespace {

using testsupport::file_exists;
using testsupport::kTracebackHeading;
using testsupport::Launch;
using testsupport::Launched;
using testsupport::lines_of;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::records;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::whole_records;
using testsupport::write_file;

using testsupport::kSanitized;

const std::string kHeading = kTracebackHeading + "\n";

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n') + 1);
}

// A full grid and one well: a report of some 550 KB and a grid file of as much.
ModelInput large_run() {
  ModelInput m;
  m.NX = "300";
  m.NY = "300";
  m.wells = {{"150", "150", "100000"}};
  return m;
}

// ---- Connections the system refuses ----------------------------------------

// Root passes over permission bits, so for root the folder is mounted
// read-only in a mount namespace of the run's own, or, without namespaces,
// the report goes where root may not create files either.
TEST(Refusals, AReportInAFolderThatRefusesNewFilesIs9) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput().text());
  ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0755), 0);
  Launch l{.dir = dir.path(), .answers = "in.txt\nlocked/out.txt\n"};
  std::string report_name = dir.file("locked/out.txt");
  if (::geteuid() == 0) {
    l.read_only_folder = dir.file("locked");
  } else {
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
  }
  Launched run = testsupport::launch(l);
  if (run.no_namespace) {
    struct stat st {};
    if (::stat("/sys/kernel", &st) != 0) GTEST_SKIP() << "no mount namespace and no /sys";
    report_name = "/sys/drawdown-robust-test";
    l.read_only_folder.clear();
    l.answers = "in.txt\n" + report_name + "\n";
    run = testsupport::launch(l);
  }
  ASSERT_FALSE(run.signalled);
  EXPECT_EQ(run.status, 9);
  EXPECT_EQ(run.errors.substr(0, run.errors.find(kHeading)),
            "drawdown: severe (9): permission to access file denied, unit 12, file " + report_name +
                "\n");
  EXPECT_EQ(records(run.console).size(), 2U) << "no question before the connections";
  EXPECT_NE(run.errors.find("\ndrawdown: report file " + l.answers.substr(7, l.answers.size() - 8) +
                            " may not be written here: choose a folder you may write to, or "
                            "another name\n"),
            std::string::npos)
      << run.errors;
  EXPECT_FALSE(file_exists(report_name));
  EXPECT_FALSE(file_exists(dir.file("ARCFILE"))) << "unit 14 comes after unit 12";
  EXPECT_EQ(read_file(dir.file("in.txt")), ModelInput().text());
}

// The connection falls back to reading only; the run gets as far as its first
// record and leaves the old report as it was. For root the folder is mounted
// read-only, or, without namespaces, the report is a file of the kernel's that
// refuses writing even to root.
TEST(Refusals, AnExistingReportThatRefusesWritingEndsAtTheFirstRecordWith38) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput().text());
  ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0755), 0);
  write_file(dir.file("locked/out.txt"), "old report\r\n");
  Launch l{.dir = dir.path(), .answers = "in.txt\nlocked/out.txt\n"};
  std::string report_name = dir.file("locked/out.txt");
  if (::geteuid() == 0) {
    l.read_only_folder = dir.file("locked");
  } else {
    ASSERT_EQ(::chmod(report_name.c_str(), 0444), 0);
  }
  Launched run = testsupport::launch(l);
  std::string old = "old report\r\n";
  if (run.no_namespace) {
    report_name = "/sys/kernel/notes";
    const int probe = ::open(report_name.c_str(), O_WRONLY);
    if (probe >= 0) ::close(probe);
    if (probe >= 0 || ::access(report_name.c_str(), R_OK) != 0)
      GTEST_SKIP() << "no mount namespace and no file that refuses writing to root";
    old = read_file(report_name);
    l.read_only_folder.clear();
    l.answers = "in.txt\n" + report_name + "\n";
    run = testsupport::launch(l);
  }
  ASSERT_FALSE(run.signalled);
  EXPECT_EQ(run.status, 38);
  const std::string report_line =
      "drawdown: severe (38): error during write, unit 12, file " + report_name;
  EXPECT_NE(run.errors.find("\n" + report_line + "\n" + kHeading), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.rfind("drawdown: ", 0), 0U) << "the system's reason comes first";
  EXPECT_EQ(read_file(report_name), old);
  EXPECT_NE(run.console.find("ENTER NODE SPACING"), std::string::npos) << "the model was read";
}

TEST(Refusals, AFolderAsTheInputFileIsAnOpenFailureWithTheSystemsReason) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("runs").c_str(), 0755), 0);
  const RunResult run = testsupport::run_drawdown(dir.path(), "runs\nout.txt\n");
  ASSERT_FALSE(run.signalled);
  EXPECT_EQ(run.status, 30);
  const std::string expected =
      "drawdown: Is a directory\ndrawdown: severe (30): open failure, "
      "unit 11, file " +
      dir.file("runs") + "\n" + kHeading;
  EXPECT_EQ(run.errors.substr(0, expected.size()), expected);
  EXPECT_EQ(records(run.console).size(), 2U);
  EXPECT_FALSE(file_exists(dir.file("out.txt"))) << "unit 12 comes after unit 11";
}

// ---- Old report and grid files ----------------------------------------------

struct OldFilesCase {
  const char* label;
  ModelInput model;
};

std::vector<OldFilesCase> old_files_cases() {
  ModelInput ends_in_wells;
  ends_in_wells.NWELL = "3";
  ModelInput math;
  math.S = "0";
  return {{"completed", ModelInput()},
          {"ends in the wells", ends_in_wells},
          {"math failure", math},
          {"large", large_run()}};
}

// Old files longer than the new ones, without a line end anywhere, so that a
// tail left behind shows.
const std::string kOld(700000, 'o');

TEST(OldFiles, ExistingReportAndGridFileHoldExactlyTheNewRecords) {
  for (const OldFilesCase& c : old_files_cases()) {
    TempDir fresh, used;
    for (const TempDir* d : {&fresh, &used}) write_file(d->file("in.txt"), c.model.text());
    write_file(used.file("out.txt"), kOld);
    write_file(used.file("ARCFILE"), kOld);
    const RunResult a = testsupport::run_drawdown(fresh.path(), "in.txt\nout.txt\n");
    const RunResult b = testsupport::run_drawdown(used.path(), "in.txt\nout.txt\n");
    EXPECT_EQ(a.status, b.status) << c.label;
    EXPECT_FALSE(b.signalled) << c.label;
    const std::string report = read_file(used.file("out.txt"));
    EXPECT_EQ(report, read_file(fresh.file("out.txt"))) << c.label;
    EXPECT_EQ(read_file(used.file("ARCFILE")), read_file(fresh.file("ARCFILE"))) << c.label;
    EXPECT_TRUE(whole_records(report)) << c.label;
    EXPECT_GE(records(report).size(), 23U) << c.label;
  }
}

TEST(OldFiles, ARunThatEndsBeforeItsFirstRecordLeavesThemUnchanged) {
  struct Case {
    const char* label;
    std::string input;
    int status;
  };
  const Case cases[] = {
      {"empty input", "", 24},
      {"bad grid option", "3\n2x\n", 59},
      {"ends before the spacing", "3\n2\n2\n1\n1000\n2000\n10000\n0.0001\n1.5\n", 24},
      {"conversion error in the spacing", "3\n2\n2\n1\n1000\n2000\n10000\n0.0001\n1.5\n'100'\n",
       64},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("in.txt"), c.input);
    write_file(dir.file("out.txt"), kOld);
    write_file(dir.file("ARCFILE"), "old grid\r\n");
    const RunResult run = testsupport::run_drawdown(dir.path(), "in.txt\nout.txt\n");
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_EQ(read_file(dir.file("out.txt")), kOld) << c.label;
    EXPECT_EQ(read_file(dir.file("ARCFILE")), "old grid\r\n") << c.label;
    EXPECT_EQ(read_file(dir.file("in.txt")), c.input) << c.label;
  }
}

// ---- Reads and writes the system refuses -------------------------------------

TEST(Refusals, AnInputFileThatCannotBeReadIs39) {
  TempDir dir;
  // Reading a process's memory from address 0 fails.
  const RunResult run = testsupport::run_drawdown(dir.path(), "/proc/self/mem\nout.txt\n");
  ASSERT_FALSE(run.signalled);
  EXPECT_EQ(run.status, 39);
  EXPECT_EQ(first_line(run.errors),
            "drawdown: severe (39): error during read, unit 11, file /proc/self/mem\n");
  EXPECT_EQ(read_file(dir.file("out.txt")), "");
}

struct ConsoleCase {
  const char* label;
  std::string output, input;
  int status;
  std::string report_line;  // after the system's reason line
};

TEST(Refusals, AConsoleThatRefusesIsAReportNotASignal) {
  const ConsoleCase cases[] = {
      {"full", "/dev/full", "", 38,
       "drawdown: severe (38): error during write, unit -1, file CONOUT$"},
      {"closed output", "closed", "", 38,
       "drawdown: severe (38): error during write, unit -1, file CONOUT$"},
      {"closed input", "", "closed", 39,
       "drawdown: severe (39): error during read, unit -4, file CONIN$"},
  };
  for (const ConsoleCase& c : cases) {
    TempDir dir;
    const Launched run = testsupport::launch(
        {.dir = dir.path(), .answers = "in.txt\nout.txt\n", .output = c.output, .input = c.input});
    EXPECT_FALSE(run.signalled) << c.label;
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_NE(run.errors.find(c.report_line + "\n" + kHeading), std::string::npos)
        << c.label << ": " << run.errors;
  }
}

TEST(Refusals, AGridFileThatRefusesItsHeaderIs38AndTheReportKeepsTheSummary) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput().text());
  const RunResult run =
      testsupport::run_drawdown(dir.path(), "", {"--grid", "/dev/full", "in.txt", "out.txt"});
  ASSERT_FALSE(run.signalled);
  EXPECT_EQ(run.status, 38);
  EXPECT_EQ(run.errors.substr(0, run.errors.find(kHeading)),
            "drawdown: No space left on device\n"
            "drawdown: severe (38): error during write, unit 14, file /dev/full\n");
  EXPECT_EQ(records(read_file(dir.file("out.txt"))).size(), 23U);
}

// A console whose reader has gone away (a pipe into a program that has
// ended) is a refused write, not a signal that kills the run.
TEST(SystemFaults, ABrokenPipeOnTheConsoleEndsWithReport38) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput().text());
  const Launched run = testsupport::launch(
      {.dir = dir.path(), .answers = "in.txt\nout.txt\n", .output = "broken pipe"});
  EXPECT_FALSE(run.signalled) << "ended by signal " << run.status - 128;
  EXPECT_EQ(run.status, 38);
  EXPECT_EQ(run.errors.substr(0, 10), "drawdown: ") << run.errors;
}

// A standard stream that is closed when the run starts leaves its number
// free; were a file to take it, the console's lines or the failure report
// would be written into that file: into the input file, which must never
// change.
TEST(SystemFaults, AClosedStandardStreamIsNeverWrittenThroughAFile) {
  struct Case {
    const char* label;
    std::string input;
    Launch launch;
    int status;
  };
  const std::string good = ModelInput().text();
  const Case cases[] = {
      {"output closed, names as arguments, questions asked for",
       good,
       {.args = {"--questions", "in.txt", "out.txt"}, .output = "closed"},
       38},
      {"errors closed, a bad token",
       "3\n2x\n",
       {.args = {"in.txt", "out.txt"}, .close_errors = true},
       59},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("in.txt"), c.input);
    Launch l = c.launch;
    l.dir = dir.path();
    const Launched run = testsupport::launch(l);
    EXPECT_FALSE(run.signalled) << c.label;
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_EQ(read_file(dir.file("in.txt")), c.input) << c.label << ": the input file changed";
    EXPECT_TRUE(whole_records(read_file(dir.file("out.txt")))) << c.label;
  }
}

// ---- Limits of the system ------------------------------------------------------

struct LimitCase {
  const char* label;
  ModelInput model;
};

std::vector<LimitCase> limit_cases() {
  // No column and a row count at the top of the range: the map writes a row
  // record per row until the file system refuses one.
  ModelInput rows;
  rows.NX = "0";
  rows.NY = "2147483647";
  return {{"full grid", large_run()}, {"rows without columns", rows}};
}

// A write that the system accepts only in part (a file size limit reached, a
// disk filling up) must not leave the part in the file: the report ends with
// its last whole record.
TEST(SystemFaults, AFileSizeLimitEndsWith38AndLeavesWholeRecordsOnly) {
  for (const LimitCase& c : limit_cases()) {
    TempDir dir;
    write_file(dir.file("in.txt"), c.model.text());
    const Launched run = testsupport::launch({.dir = dir.path(),
                                              .answers = "in.txt\nout.txt\n",
                                              .file_size_limit = 100000,
                                              .ignore_file_size_signal = true});
    ASSERT_FALSE(run.signalled) << c.label;
    EXPECT_EQ(run.status, 38) << c.label;
    EXPECT_EQ(first_line(run.errors), "drawdown: File too large\n") << c.label;
    const std::string report = read_file(dir.file("out.txt"));
    EXPECT_GE(records(report).size(), 23U) << c.label;
    EXPECT_TRUE(whole_records(report))
        << c.label << ": ends with \"" << report.substr(report.size() > 20 ? report.size() - 20 : 0)
        << "\"";
    EXPECT_TRUE(whole_records(read_file(dir.file("ARCFILE")))) << c.label;
  }
}

// The write that meets the limit is accepted in part, up to the limit: the
// file keeps every whole record of that part and is cut after the last one,
// so it is the complete run's file up to its last record end at or below the
// limit, no more and no less. Limits at several places within records.
TEST(SystemFaults, AWriteAcceptedInPartKeepsEveryWholeRecordOfIt) {
  TempDir whole;
  write_file(whole.file("in.txt"), large_run().text());
  const Launched complete =
      testsupport::launch({.dir = whole.path(), .answers = "in.txt\nout.txt\n"});
  ASSERT_EQ(complete.status, 0) << complete.errors;
  const std::string report = read_file(whole.file("out.txt"));
  const std::string grid = read_file(whole.file("ARCFILE"));
  // The small ones fall within the first page's last records, written as one
  // piece with the first map row; the run is quiet, so that its console,
  // a file here, meets no limit first.
  for (const std::size_t limit : {600U, 1000U, 1200U, 100003U, 123457U}) {
    TempDir dir;
    write_file(dir.file("in.txt"), large_run().text());
    const Launched run = testsupport::launch({.dir = dir.path(),
                                              .args = {"-q", "in.txt", "out.txt"},
                                              .file_size_limit = limit,
                                              .ignore_file_size_signal = true});
    EXPECT_EQ(run.status, 38) << limit;
    // Each file is a start of the complete one in whole records; the one whose
    // write was refused holds all of them up to the limit.
    const std::string refused =
        run.errors.find("unit 12,") != std::string::npos ? "out.txt" : "ARCFILE";
    bool met = false;
    for (const auto& [name, full] : {std::pair{"out.txt", report}, std::pair{"ARCFILE", grid}}) {
      const std::string got = read_file(dir.file(name));
      ASSERT_LE(got.size(), limit) << name;
      EXPECT_EQ(full.substr(0, got.size()), got) << name << ", limit " << limit;
      EXPECT_TRUE(whole_records(got)) << name << ", limit " << limit;
      if (name == refused) {
        ASSERT_GT(full.size(), limit) << name;
        met = got.size() == full.rfind("\r\n", limit - 2) + 2;
      }
    }
    EXPECT_TRUE(met) << refused << " lost whole records below the limit " << limit;
  }
}

// With the file size signal at its default, as a shell leaves it, the limit is
// a refused write (38), not a signal that kills the run.
TEST(SystemFaults, AFileSizeLimitIsAReportNotASignal) {
  TempDir dir;
  write_file(dir.file("in.txt"), large_run().text());
  const Launched run = testsupport::launch(
      {.dir = dir.path(), .answers = "in.txt\nout.txt\n", .file_size_limit = 100000});
  EXPECT_FALSE(run.signalled) << "ended by signal " << run.status - 128;
  EXPECT_EQ(run.status, 38);
}

// Counts at the ends of the 32-bit range, with the other count zero or less:
// the map writes a row record per row, or an axis ruler of that many numbers,
// until the file size limit ends the run. Memory is capped, so that a run that
// holds all of it before writing fails rather than filling the machine.
// (The map's row number NY + 1 - J must be formed in 64 bits for
// NY = 2147483647; the sanitizer build catches it otherwise.)
TEST(Limits, OutputThatGrowsWithTheCountsEndsAtTheFileSizeLimit) {
  struct Case {
    const char *NX, *NY;
  };
  for (const Case& c : {Case{"2147483647", "0"}, Case{"2147483647", "-2147483648"},
                        Case{"0", "2147483647"}, Case{"-1", "2147483647"}}) {
    TempDir dir;
    ModelInput model;
    model.NX = c.NX;
    model.NY = c.NY;
    write_file(dir.file("in.txt"), model.text());
    Launch l{.dir = dir.path(),
             .answers = "in.txt\nout.txt\n",
             .file_size_limit = 2000000,
             .ignore_file_size_signal = true,
             .watchdog_seconds = 60};
    if (kSanitized) {
      const char* given = std::getenv("ASAN_OPTIONS");
      l.env = {std::string("ASAN_OPTIONS=") + (given != nullptr ? given : "") +
               ":max_allocation_size_mb=1024"};
    } else {
      l.address_space_limit = rlim_t{2} << 30;
    }
    const Launched run = testsupport::launch(l);
    SCOPED_TRACE(std::string("NX ") + c.NX + ", NY " + c.NY);
    ASSERT_FALSE(run.timed_out) << "still running after 60 s";
    EXPECT_FALSE(run.signalled) << "ended by signal " << run.status - 128;
    EXPECT_EQ(run.status, 38) << run.errors;
    EXPECT_EQ(first_line(run.errors), "drawdown: File too large\n");
  }
}

// ---- Interrupts while a failure is reported -----------------------------------

struct BombardCase {
  const char* label;
  std::string input;
  std::string report;  // the failure's own first line, or "" for a completed run
  int status;
};

TEST(Interrupts, ABombardedRunShowsExactlyOneWholeReport) {
  ModelInput math;
  math.S = "0";
  const BombardCase cases[] = {
      {"end of file", "", "drawdown: severe (24): end-of-file during read, unit 11, file ", 24},
      {"syntax error", "3\n2x\n", "drawdown: severe (59): list-directed I/O syntax error, unit 11",
       59},
      {"math failure", math.text(), "\nrun-time error M6202: MATH\n- log: SING error\n", 3},
      {"completed", ModelInput().text(), "", 0},
  };
  const std::string interrupt = "drawdown: error (200): program aborting due to control-C event\n";
  for (const BombardCase& c : cases) {
    int interrupted = 0;
    for (int attempt = 0; attempt < 25; ++attempt) {
      TempDir dir;
      write_file(dir.file("in.txt"), c.input);
      // From the first moment the run can take the interrupt, then later and
      // later, so that some arrive while the failure is being reported.
      const Launched run = testsupport::launch({.dir = dir.path(),
                                                .answers = "in.txt\nout.txt\n",
                                                .bombard = SIGINT,
                                                .bombard_delay_us = attempt * attempt * 25});
      SCOPED_TRACE(std::string(c.label) + ", attempt " + std::to_string(attempt));
      ASSERT_FALSE(run.signalled) << "ended by signal " << run.status - 128;
      if (run.status == 130) {
        ++interrupted;
        EXPECT_EQ(run.errors, interrupt);
      } else {
        EXPECT_EQ(run.status, c.status) << run.errors;
        if (c.report.empty()) {
          EXPECT_EQ(run.errors, "");
          continue;
        }
        EXPECT_EQ(run.errors.substr(0, c.report.size()), c.report);
        const std::size_t heading = run.errors.find(kHeading);
        ASSERT_NE(heading, std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("drawdown: error"), std::string::npos) << run.errors;
        // The traceback's lines follow whole, each of its own, then the notes.
        const std::string trace = run.errors.substr(heading + kHeading.size());
        EXPECT_TRUE(trace.ends_with("\n")) << run.errors;
        bool notes = false;
        for (const std::string& line : lines_of(trace)) {
          notes = notes || testsupport::note_line(line);
          EXPECT_TRUE(notes ? testsupport::note_line(line)
                            : line.starts_with("drawdown           "))
              << line;
        }
      }
      EXPECT_TRUE(whole_records(read_file(dir.file("out.txt"))));
      EXPECT_TRUE(whole_records(read_file(dir.file("ARCFILE"))));
    }
    std::printf("%s: %d of 25 runs ended by the interrupt\n", c.label, interrupted);
  }
}

}  // namespace
