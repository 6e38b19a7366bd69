// Faults at the moment they happen, through the built program and real system
// objects: a device that refuses every write, a file system that fills up, a
// reader that stops reading, a pipe or FIFO as the input, and a second run
// writing the same files. A run must behave as if each record reached the
// system when it was made: the first one refused ends the run, and nothing
// made after it (no record, question or read) happens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/interrupts.h"
#include "support/launch.h"
#include "support/model_input.h"
#include "support/run_program.h"
#include "support/spawn.h"

namespace {

using testsupport::file_exists;
using testsupport::kTracebackHeading;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::records;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::whole_records;
using testsupport::write_file;

const std::string kHeading = kTracebackHeading + "\n";
constexpr std::size_t kSummaryRecords = 23;  // the report's records before the grid header
constexpr std::size_t kHeaderRecords = 6;

std::string report_line(int number, const std::string& message, int unit, const std::string& file) {
  return "drawdown: severe (" + std::to_string(number) + "): " + message + ", unit " +
         std::to_string(unit) + ", file " + file + "\n";
}

// The first n records of a text, each with its CR LF.
std::string first_records(const std::string& text, std::size_t n) {
  std::size_t end = 0;
  for (std::size_t k = 0; k < n && end < text.size(); ++k) end = text.find("\r\n", end) + 2;
  return text.substr(0, end);
}

// The console up to and including the line that asks for the node spacing:
// the last question before the first record.
std::string console_through_spacing(const std::string& console) {
  const std::string question = " ENTER NODE SPACING (FEET) : \r\n";
  const std::size_t at = console.find(question);
  return at == std::string::npos ? console : console.substr(0, at + question.size());
}

// The text with every mention of one folder made a mention of another.
std::string moved(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at; (at = text.find(from)) != std::string::npos;)
    text.replace(at, from.size(), to);
  return text;
}

// Standard error with the traceback's PC column blanked: the addresses are
// those of one process.
std::string without_pcs(const std::string& errors) {
  std::string out;
  for (const std::string& line : testsupport::lines_of(errors)) {
    std::string l = line;
    if (l.rfind("drawdown           ", 0) == 0 && l.size() > 27) l.replace(19, 8, 8, '.');
    out += l + "\n";
  }
  return out;
}

std::string without_last_line(const std::string& text) {
  return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
}

// A full grid and one well: a report of some 550 KB and a grid file of as much.
ModelInput large_run(const std::string& rate = "100000") {
  ModelInput m;
  m.NX = "300";
  m.NY = "300";
  m.wells = {{"150", "150", rate}};
  return m;
}

// ---- A device that refuses every write ----------------------------------------

struct InputCase {
  const char* label;
  std::string text;
};

std::vector<InputCase> input_cases() {
  const std::string complete = ModelInput().text();
  ModelInput syntax;
  syntax.wells[0].q = "12a";
  ModelInput range;
  range.wells[0].q = "1E39";
  ModelInput wide;
  wide.NX = "301";
  std::string before_spacing = complete.substr(0, complete.find("100\n1\n"));
  return {{"complete", complete},           {"last rate missing (24)", without_last_line(complete)},
          {"rate 12a (59)", syntax.text()}, {"rate 1E39 (64)", range.text()},
          {"NX 301 (161)", wide.text()},    {"ends before the first record", before_spacing}};
}

struct Sink {
  const char* label;
  int unit;
  const char* name;
};
constexpr Sink kSinks[] = {
    {"report", 12, "out.txt"}, {"grid file", 14, "grid.asc"}, {"picture", 15, "map.svg"}};

// Each input, with each output file on a device that refuses every write, is
// compared with the same input on ordinary files. Where the refused file's
// first record is made, that record ends the run: the other files hold what
// came before it and the console stops before the next question; where it is
// never made, the run is the ordinary one.
TEST(FullDevice, TheFirstRefusedRecordEndsTheRun) {
  const std::vector<std::string> args = {"--grid",  "grid.asc", "--svg",
                                         "map.svg", "in.txt",   "out.txt"};
  for (const InputCase& in : input_cases()) {
    TempDir plain;
    write_file(plain.file("in.txt"), in.text);
    const RunResult ref = testsupport::run_drawdown(plain.path(), "", args);
    const std::string ref_report = read_file(plain.file("out.txt"));
    const std::string ref_grid = read_file(plain.file("grid.asc"));
    for (const Sink& sink : kSinks) {
      SCOPED_TRACE(std::string(in.label) + ", " + sink.label + " on /dev/full");
      TempDir dir;
      write_file(dir.file("in.txt"), in.text);
      ASSERT_EQ(::symlink("/dev/full", dir.file(sink.name).c_str()), 0);
      const RunResult run = testsupport::run_drawdown(dir.path(), "", args);
      ASSERT_FALSE(run.signalled);
      EXPECT_EQ(read_file(dir.file("in.txt")), in.text);
      const bool made = sink.unit == 15 ? ref.status == 0 : !ref_report.empty();
      if (!made) {
        EXPECT_EQ(run.status, ref.status);
        EXPECT_EQ(without_pcs(run.errors),
                  without_pcs(moved(ref.errors, plain.path(), dir.path())));
        EXPECT_EQ(run.console, ref.console);
        if (sink.unit != 12) {
          EXPECT_EQ(read_file(dir.file("out.txt")), ref_report);
        }
        if (sink.unit != 14) {
          EXPECT_EQ(read_file(dir.file("grid.asc")), ref_grid);
        }
        continue;
      }
      EXPECT_EQ(run.status, 38);
      EXPECT_EQ(run.errors.substr(0, run.errors.find(kHeading) + kHeading.size()),
                "drawdown: No space left on device\n" +
                    report_line(38, "error during write", sink.unit, dir.file(sink.name)) +
                    kHeading);
      const std::string report = sink.unit == 12 ? "" : read_file(dir.file("out.txt"));
      const std::string grid = sink.unit == 14 ? "" : read_file(dir.file("grid.asc"));
      EXPECT_TRUE(whole_records(report));
      EXPECT_TRUE(whole_records(grid));
      if (sink.unit == 15) {
        EXPECT_EQ(run.console, ref.console);
        EXPECT_EQ(report, ref_report);
        EXPECT_EQ(grid, ref_grid);
        continue;
      }
      EXPECT_EQ(run.console, console_through_spacing(ref.console)) << "no question after it";
      EXPECT_FALSE(file_exists(dir.file("map.svg"))) << "nothing after it";
      if (sink.unit == 12) {
        EXPECT_EQ(grid, "") << "the grid header comes after the summary";
      } else {
        EXPECT_EQ(report, first_records(ref_report, kSummaryRecords));
      }
    }
  }
}

// ---- A file system that fills up --------------------------------------------------

// A mount namespace of this test process's own, so that it may mount; as root,
// or as a user in a user namespace of its own. False when neither is allowed.
bool own_mount_namespace() {
  static const bool done = [] {
    if (::unshare(CLONE_NEWNS) != 0) {
      const uid_t uid = ::geteuid();
      const gid_t gid = ::getegid();
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
      write_file("/proc/self/setgroups", "deny");
      write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
      write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  return done;
}

struct Record {
  int unit;
  std::string bytes;
};

// The records of a completed run in the order the run makes them: the
// summary, the grid header, the rest of the first page and the map opening,
// then each map row (three records) followed by its grid row, then the end of
// the map.
std::vector<Record> made_in_order(const std::string& report, const std::string& grid, int NY) {
  std::vector<std::string> r = records(report);
  std::vector<std::string> g = records(grid);
  char first_row[8];
  std::snprintf(first_row, sizeof first_row, " %3d ", NY);
  std::size_t map = kSummaryRecords;
  while (map < r.size() && r[map].rfind(first_row, 0) != 0) ++map;
  std::vector<Record> order;
  auto add = [&order](int unit, const std::vector<std::string>& from, std::size_t a,
                      std::size_t b) {
    for (std::size_t k = a; k < b && k < from.size(); ++k)
      order.push_back({unit, from[k] + "\r\n"});
  };
  add(12, r, 0, kSummaryRecords);
  add(14, g, 0, kHeaderRecords);
  add(12, r, kSummaryRecords, map);
  for (std::size_t row = 0; row < static_cast<std::size_t>(NY); ++row) {
    add(12, r, map + 3 * row, map + 3 * row + 3);
    add(14, g, kHeaderRecords + row, kHeaderRecords + row + 1);
  }
  add(12, r, map + 3 * static_cast<std::size_t>(NY), r.size());
  return order;
}

// On a file system of a few pages, the first record that does not fit ends the
// run, whichever file it belongs to, and each file holds exactly the records
// made before it: found by counting the pages each record would take.
TEST(SmallFileSystem, TheFirstRecordThatDoesNotFitEndsTheRun) {
  if (!own_mount_namespace()) GTEST_SKIP() << "mounting a file system is not allowed here";
  const ModelInput model = large_run();
  TempDir plain;
  write_file(plain.file("in.txt"), model.text());
  ASSERT_EQ(testsupport::run_drawdown(plain.path(), "", {"in.txt", "out.txt"}).status, 0);
  const std::vector<Record> order =
      made_in_order(read_file(plain.file("out.txt")), read_file(plain.file("ARCFILE")), 300);
  const long page = ::sysconf(_SC_PAGESIZE);

  for (const long pages : {3L, 40L, 100L, 201L}) {
    SCOPED_TRACE(std::to_string(pages) + " pages");
    std::string report, grid;
    int failing = 0;
    auto pages_of = [page](std::size_t size) {
      return (static_cast<long>(size) + page - 1) / page;
    };
    for (const Record& rec : order) {
      std::string& file = rec.unit == 12 ? report : grid;
      const std::string& other = rec.unit == 12 ? grid : report;
      if (pages_of(file.size() + rec.bytes.size()) + pages_of(other.size()) > pages) {
        failing = rec.unit;
        break;
      }
      file += rec.bytes;
    }
    ASSERT_NE(failing, 0) << "the whole run fits";

    TempDir dir;
    write_file(dir.file("in.txt"), model.text());
    ASSERT_EQ(::mkdir(dir.file("small").c_str(), 0755), 0);
    const std::string options = "size=" + std::to_string(pages * page) + ",huge=never";
    ASSERT_EQ(::mount("tmpfs", dir.file("small").c_str(), "tmpfs", 0, options.c_str()), 0)
        << std::strerror(errno);
    const RunResult run = testsupport::run_drawdown(
        dir.path(), "", {"--grid", "small/ARCFILE", "in.txt", "small/out.txt"});
    const std::string got_report = read_file(dir.file("small/out.txt"));
    const std::string got_grid = read_file(dir.file("small/ARCFILE"));
    ::umount(dir.file("small").c_str());
    ASSERT_FALSE(run.signalled);
    EXPECT_EQ(run.status, 38);
    const std::string name = failing == 12 ? "small/out.txt" : "small/ARCFILE";
    EXPECT_EQ(run.errors.substr(0, run.errors.find(kHeading)),
              "drawdown: No space left on device\n" +
                  report_line(38, "error during write", failing, dir.file(name)));
    EXPECT_TRUE(got_report == report) << "report: " << records(got_report).size()
                                      << " records, expected " << records(report).size();
    EXPECT_TRUE(got_grid == grid) << "grid file: " << records(got_grid).size()
                                  << " records, expected " << records(grid).size();
  }
}

// A report that refuses writing gives the system's own reason for it. As root
// the folder is mounted read-only in a mount namespace of the run's own.
TEST(ReadOnlyReport, TheReasonIsTheSystemsOwn) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput().text());
  ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0755), 0);
  write_file(dir.file("locked/out.txt"), "old report\r\n");
  testsupport::Launch l{.dir = dir.path(), .args = {"-q", "in.txt", "locked/out.txt"}};
  std::string reason = "Permission denied";
  if (::geteuid() == 0) {
    l.read_only_folder = dir.file("locked");
    reason = "Read-only file system";
  } else {
    ASSERT_EQ(::chmod(dir.file("locked/out.txt").c_str(), 0444), 0);
  }
  const testsupport::Launched run = testsupport::launch(l);
  if (run.no_namespace) GTEST_SKIP() << "no mount namespace for a read-only folder";
  EXPECT_EQ(run.status, 38);
  EXPECT_EQ(run.errors.substr(0, run.errors.find(kHeading)),
            "drawdown: " + reason + "\n" +
                report_line(38, "error during write", 12, dir.file("locked/out.txt")));
  EXPECT_EQ(read_file(dir.file("locked/out.txt")), "old report\r\n");
}

// ---- Interrupts while the run waits ----------------------------------------------

using Event = testsupport::Interrupt;
using testsupport::kInterrupts;

// A FIFO with the test as its writer; the run opens it by name.
class FeedFifo {
 public:
  explicit FeedFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
    // Read-write, so that this open does not wait for the run's.
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~FeedFifo() { close(); }
  FeedFifo(const FeedFifo&) = delete;
  FeedFifo& operator=(const FeedFifo&) = delete;
  void feed(const std::string& text) const {
    if (::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("cannot feed the FIFO");
    }
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Opens a FIFO for writing once the run has opened it for reading.
int open_writer(const std::string& path) {
  for (int tries = 0; tries < 5000; ++tries) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, 0);
      return fd;
    }
    ::usleep(1000);
  }
  return -1;
}

// The input comes through a FIFO up to the well count and then stops: the
// run waits for the wells with the summary and the grid header made. Every
// interrupt ends that wait with its report and status, and both are in their
// files.
TEST(Waits, AnInterruptEndsAWaitForInputAndKeepsTheRecordsMade) {
  const std::string text = ModelInput().text();
  const std::string upto_wells = text.substr(0, text.find("100\n1\n") + 6);
  for (const Event& e : kInterrupts) {
    SCOPED_TRACE(e.line);
    TempDir dir;
    FeedFifo input(dir.file("in.fifo"));
    input.feed(upto_wells);
    const auto child = testsupport::spawn({.dir = dir.path(),
                                           .args = {"-q", "in.fifo", "out.txt"},
                                           .out = dir.file("console"),
                                           .err = dir.file("errors")});
    ASSERT_TRUE(testsupport::wait_until_asleep(child.pid));
    ::kill(child.pid, e.sig);
    const testsupport::Ended end = testsupport::wait_for(child, 10);
    ASSERT_FALSE(end.timed_out);
    ASSERT_FALSE(end.signalled) << "ended by signal " << end.status - 128;
    EXPECT_EQ(end.status, e.status);
    EXPECT_EQ(read_file(dir.file("errors")), e.line);
    EXPECT_EQ(records(read_file(dir.file("out.txt"))).size(), kSummaryRecords);
    EXPECT_EQ(records(read_file(dir.file("ARCFILE"))).size(), kHeaderRecords);
  }
}

struct BlockedCase {
  const char* label;
  int unit;          // the unit whose writes wait
  bool fifo_reader;  // false: through standard output, a pipe
};

// An output that stops taking records (a FIFO or pipe whose reader has read a
// while and stopped, or a FIFO that no reader has opened) makes the run wait; each
// interrupt ends the wait with its report and status, and what reached either
// file is the start of the complete run's, in whole records.
TEST(Waits, AnInterruptEndsAWriteThatWaits) {
  const std::string input = large_run().text();
  TempDir plain;
  write_file(plain.file("in.txt"), input);
  ASSERT_EQ(testsupport::run_drawdown(plain.path(), "", {"in.txt", "out.txt"}).status, 0);
  const std::string full_report = read_file(plain.file("out.txt"));
  const std::string full_grid = read_file(plain.file("ARCFILE"));

  const BlockedCase cases[] = {{"report on a FIFO that is not read", 12, true},
                               {"grid file on a FIFO that is not read", 14, true},
                               {"report through a pipe that is not read", 12, false},
                               {"report on a FIFO without a reader", 12, true}};
  for (const BlockedCase& c : cases) {
    for (const Event& e : kInterrupts) {
      SCOPED_TRACE(std::string(c.label) + ": " + e.line);
      TempDir dir;
      write_file(dir.file("in.txt"), input);
      const bool no_reader = std::string(c.label).ends_with("without a reader");
      int reader = -1;
      int pipe_ends[2] = {-1, -1};
      std::string blocked = c.unit == 12 ? "out.txt" : "ARCFILE";
      if (c.fifo_reader) {
        ASSERT_EQ(::mkfifo(dir.file(blocked).c_str(), 0644), 0);
        if (!no_reader) reader = ::open(dir.file(blocked).c_str(), O_RDONLY | O_NONBLOCK);
      } else {
        ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
        reader = pipe_ends[0];
        blocked = "/dev/stdout";
      }
      const auto child =
          testsupport::spawn({.dir = dir.path(),
                              .args = {"-q", "in.txt", c.unit == 12 ? blocked : "out.txt"},
                              .out_fd = pipe_ends[1],
                              .out = dir.file("console"),
                              .err = dir.file("errors")});
      if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
      std::string through = reader >= 0 ? testsupport::read_at_least(reader, 100000) : "";
      ASSERT_TRUE(testsupport::wait_until_asleep(child.pid));
      ::kill(child.pid, e.sig);
      const testsupport::Ended end = testsupport::wait_for(child, 10);
      if (reader >= 0) through += testsupport::drain(reader);
      if (reader >= 0) ::close(reader);
      ASSERT_FALSE(end.timed_out) << "the interrupt did not end the wait";
      ASSERT_FALSE(end.signalled) << "ended by signal " << end.status - 128;
      EXPECT_EQ(end.status, e.status);
      EXPECT_EQ(read_file(dir.file("errors")), e.line);
      const std::string report = c.unit == 12 ? through : read_file(dir.file("out.txt"));
      const std::string grid = c.unit == 14 ? through : read_file(dir.file("ARCFILE"));
      EXPECT_TRUE(whole_records(report));
      EXPECT_TRUE(whole_records(grid));
      EXPECT_EQ(full_report.compare(0, report.size(), report), 0);
      EXPECT_EQ(full_grid.compare(0, grid.size(), grid), 0);
      if (!no_reader) {
        EXPECT_GT(through.size(), 100000U);
      }
    }
  }
}

// A report through a pipe whose reader goes away is a refused write (38), not a
// wait for a reader that cannot come.
TEST(Waits, AReaderThatGoesAwayIsARefusedWrite) {
  TempDir plain;
  write_file(plain.file("in.txt"), large_run().text());
  ASSERT_EQ(testsupport::run_drawdown(plain.path(), "", {"in.txt", "out.txt"}).status, 0);
  TempDir dir;
  write_file(dir.file("in.txt"), large_run().text());
  int pipe_ends[2];
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  const auto child = testsupport::spawn({.dir = dir.path(),
                                         .args = {"-q", "in.txt", "/dev/stdout"},
                                         .out_fd = pipe_ends[1],
                                         .err = dir.file("errors")});
  ::close(pipe_ends[1]);
  const std::string through = testsupport::read_at_least(pipe_ends[0], 100000);
  ::close(pipe_ends[0]);
  const testsupport::Ended end = testsupport::wait_for(child, 10);
  ASSERT_FALSE(end.timed_out) << "the run waits for a reader that has gone";
  ASSERT_FALSE(end.signalled) << "ended by signal " << end.status - 128;
  EXPECT_EQ(end.status, 38);
  const std::string errors = read_file(dir.file("errors"));
  EXPECT_EQ(errors.substr(0, errors.find(kHeading)),
            "drawdown: Broken pipe\n" + report_line(38, "error during write", 12, "/dev/stdout"));
  const std::string full_report = read_file(plain.file("out.txt"));
  const std::string full_grid = read_file(plain.file("ARCFILE"));
  const std::string grid = read_file(dir.file("ARCFILE"));
  EXPECT_GE(through.size(), 100000U);
  EXPECT_EQ(full_report.compare(0, through.size(), through), 0);
  EXPECT_TRUE(whole_records(grid));
  EXPECT_EQ(full_grid.compare(0, grid.size(), grid), 0);
}

// ---- A pipe or FIFO as the input ---------------------------------------------------

// The input's end through a pipe or FIFO is its end, as a file's is: the run
// gives what the same lines in a file give.
TEST(PipeInput, EndsAsAFileEnds) {
  const std::string complete = ModelInput().text();
  std::string twelve;  // the first twelve lines: the well's rate is missing
  for (std::size_t at = 0, n = 0; n < 12; ++n) {
    const std::size_t lf = complete.find('\n', at);
    twelve += complete.substr(at, lf + 1 - at);
    at = lf + 1;
  }
  struct Case {
    const char* label;
    std::string text;
    bool fifo;  // else standard input, a pipe, named /dev/stdin
  };
  const Case cases[] = {{"12 lines through a pipe", twelve, false},
                        {"12 lines through a FIFO", twelve, true},
                        {"a complete input through a pipe", complete, false},
                        {"a complete input through a FIFO, in two parts", complete, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir plain;
    write_file(plain.file("in.txt"), c.text);
    const RunResult ref = testsupport::run_drawdown(plain.path(), "", {"-q", "in.txt", "out.txt"});

    TempDir dir;
    const std::string name = c.fifo ? "in.fifo" : "/dev/stdin";
    int writer = -1;
    int pipe_ends[2] = {-1, -1};
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0644), 0);
    } else {
      ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
      writer = pipe_ends[1];
    }
    const auto child = testsupport::spawn({.dir = dir.path(),
                                           .args = {"-q", name, "out.txt"},
                                           .in_fd = pipe_ends[0],
                                           .out = dir.file("console"),
                                           .err = dir.file("errors")});
    if (pipe_ends[0] >= 0) ::close(pipe_ends[0]);
    if (c.fifo) writer = open_writer(dir.file(name));
    ASSERT_GE(writer, 0) << "the run did not open its input";
    const std::size_t half = c.text.size() / 2;
    static_cast<void>(::write(writer, c.text.data(), half));
    if (c.fifo) testsupport::wait_until_asleep(child.pid, 2);
    static_cast<void>(::write(writer, c.text.data() + half, c.text.size() - half));
    ::close(writer);
    const testsupport::Ended end = testsupport::wait_for(child, 10);
    ASSERT_FALSE(end.timed_out) << "the end of the input was not seen";
    EXPECT_EQ(end.status, ref.status);
    const std::string errors = read_file(dir.file("errors"));
    // The report names the file in full, the note as it was given.
    const std::string expected =
        moved(moved(ref.errors, plain.file("in.txt"), c.fifo ? dir.file(name) : name),
              "drawdown: in.txt ", "drawdown: " + name + " ");
    EXPECT_EQ(without_pcs(errors), without_pcs(expected));
    EXPECT_EQ(read_file(dir.file("out.txt")), read_file(plain.file("out.txt")));
    EXPECT_EQ(read_file(dir.file("ARCFILE")), read_file(plain.file("ARCFILE")));
  }
}

// ---- Two runs and one set of files ------------------------------------------------

// Another process holds the file: the run refuses it with report 30 before it
// writes anything to it; for the picture, after the rest of a completed run.
TEST(TwoRuns, AFileInUseByAnotherProcessIsRefused) {
  const std::vector<std::string> args = {"--svg", "map.svg", "-q", "in.txt", "out.txt"};
  for (const Sink& sink : kSinks) {
    SCOPED_TRACE(sink.label);
    const std::string name = sink.unit == 14 ? "ARCFILE" : sink.name;
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput().text());
    write_file(dir.file(name), "held\r\n");
    const int held = ::open(dir.file(name).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const RunResult run = testsupport::run_drawdown(dir.path(), "", args);
    ::close(held);
    EXPECT_EQ(run.status, 30);
    EXPECT_EQ(run.errors.substr(0, run.errors.find(kHeading)),
              "drawdown: file is in use by another process\n" +
                  report_line(30, "open failure", sink.unit, dir.file(name)));
    EXPECT_EQ(read_file(dir.file(name)), "held\r\n");
    // Every output's lock is taken at the start, before any record is written.
    if (sink.unit == 15) {
      EXPECT_EQ(read_file(dir.file("out.txt")), "");
      EXPECT_EQ(read_file(dir.file("ARCFILE")), "");
    }
  }
}

// A run that waits for its wells holds the folder's ARCFILE; a second run in
// the same folder is refused it and leaves it alone, and the first run ends
// with its own grid file whole.
TEST(TwoRuns, ASecondRunInTheFolderLeavesTheFirstRunsGridFileAlone) {
  const std::string first = ModelInput().text();
  ModelInput other;
  other.wells[0].q = "250000";
  TempDir plain;
  write_file(plain.file("in.txt"), first);
  ASSERT_EQ(testsupport::run_drawdown(plain.path(), "", {"-q", "in.txt", "out.txt"}).status, 0);

  TempDir dir;
  write_file(dir.file("other.txt"), other.text());
  FeedFifo input(dir.file("in.fifo"));
  const std::size_t wells = first.find("100\n1\n") + 6;
  input.feed(first.substr(0, wells));
  const auto child = testsupport::spawn({.dir = dir.path(),
                                         .args = {"-q", "in.fifo", "out.txt"},
                                         .out = dir.file("console"),
                                         .err = dir.file("errors")});
  ASSERT_TRUE(testsupport::wait_until_asleep(child.pid));
  const std::string header = read_file(dir.file("ARCFILE"));
  EXPECT_EQ(records(header).size(), kHeaderRecords);

  const RunResult second =
      testsupport::run_drawdown(dir.path(), "", {"-q", "other.txt", "other.out"});
  EXPECT_EQ(second.status, 30);
  EXPECT_EQ(second.errors.substr(0, second.errors.find(kHeading)),
            "drawdown: file is in use by another process\n" +
                report_line(30, "open failure", 14, dir.file("ARCFILE")));
  EXPECT_EQ(read_file(dir.file("ARCFILE")), header);
  EXPECT_EQ(read_file(dir.file("other.out")), "");

  input.feed(first.substr(wells));
  input.close();
  const testsupport::Ended end = testsupport::wait_for(child, 10);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(read_file(dir.file("ARCFILE")), read_file(plain.file("ARCFILE")));
  EXPECT_EQ(read_file(dir.file("out.txt")), read_file(plain.file("out.txt")));
}

// Two runs started together in one folder, each with its own report: whichever
// way they meet, ARCFILE is the whole grid file of one run that completed, and
// a run that did not complete was refused it.
TEST(TwoRuns, StartedTogetherNeverMixTheirRecords) {
  const std::string rates[2] = {"100000", "300000"};
  std::string grids[2];
  for (int k = 0; k < 2; ++k) {
    TempDir plain;
    write_file(plain.file("in.txt"), large_run(rates[k]).text());
    ASSERT_EQ(testsupport::run_drawdown(plain.path(), "", {"-q", "in.txt", "out.txt"}).status, 0);
    grids[k] = read_file(plain.file("ARCFILE"));
  }
  ASSERT_NE(grids[0], grids[1]);
  int refused = 0;
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    TempDir dir;
    testsupport::Spawned runs[2];
    for (int k = 0; k < 2; ++k)
      write_file(dir.file("in" + std::to_string(k)), large_run(rates[k]).text());
    for (int k = 0; k < 2; ++k) {
      const std::string n = std::to_string(k);
      runs[k] = testsupport::spawn({.dir = dir.path(),
                                    .args = {"-q", "in" + n, "out" + n},
                                    .out = dir.file("console" + n),
                                    .err = dir.file("errors" + n)});
    }
    testsupport::Ended ends[2];
    for (int k = 0; k < 2; ++k) ends[k] = testsupport::wait_for(runs[k]);
    const std::string grid = read_file(dir.file("ARCFILE"));
    bool owned = false;
    for (int k = 0; k < 2; ++k) {
      const std::string errors = read_file(dir.file("errors" + std::to_string(k)));
      if (ends[k].status == 30) {
        ++refused;
        EXPECT_EQ(errors.substr(0, errors.find(kHeading)),
                  "drawdown: file is in use by another process\n" +
                      report_line(30, "open failure", 14, dir.file("ARCFILE")));
      } else {
        EXPECT_EQ(ends[k].status, 0) << errors;
        owned = owned || grid == grids[k];
      }
    }
    EXPECT_TRUE(owned) << "ARCFILE is not one completed run's grid file: " << records(grid).size()
                       << " records";
  }
  std::printf("%d of 12 runs were refused the grid file\n", refused);
}

}  // namespace
