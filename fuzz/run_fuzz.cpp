// Arbitrary bytes as the input file of a whole run, driven in this process:
// "drawdown --quiet in.txt out.txt" in a folder of its own, ended through the
// exit hook. Afterwards the input file must be unchanged, the report and the
// grid file must hold whole CR LF records only (or their old content, when no
// record was written), and the status and standard error must be those of the
// first failure the input provokes, as the reader alone predicts it.
//
// Runs whose work grows with the values rather than with the input's length
// are passed over (return -1): the well loop over more than kPairBudget node
// and well pairs, and a map of more than kRecordBudget rows or columns when the
// other count is zero or less (the map then writes that many records).
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "input_lines.h"
#include "support/records.h"
#include "textio/internal.h"
#include "textio/textio.h"

namespace {

using testsupport::kTracebackHeading;
using testsupport::lines_of;
using testsupport::note_line;
using testsupport::read_failure_message;
using testsupport::whole_records;

constexpr long kPairBudget = 300'000;
constexpr long kRecordBudget = 5'000;

// What the old report and grid file hold when a run starts with them: no CR LF
// anywhere, so that a tail left behind shows.
const std::string kOld(5000, 'o');

struct RunEnded {
  int status;
};

[[noreturn]] void end_of_run(int status) {
  throw RunEnded{status};
}

int saved_stdout = -1;
int saved_stderr = -1;
int saved_folder = -1;  // libFuzzer's own working folder, for its relative paths
int run_folder = -1;

[[noreturn]] void broken(const std::string& what, const std::string& errors = "") {
  const std::string text = "run_fuzz: " + what + "\n--- standard error of the run:\n" + errors;
  static_cast<void>(::write(saved_stderr, text.data(), text.size()));
  std::abort();
}

std::string read_file(const char* path) {
  std::string text;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

void write_file(const char* path, std::string_view bytes) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || textio::internal::write_fully(fd, bytes) != 0)
    broken("cannot write " + std::string(path));
  ::close(fd);
}

std::string folder;  // the run's working folder, made once per process

// The run's folder, the saved streams and the exit hook, once per process.
int set_up_process() {
  std::string pattern = (std::filesystem::temp_directory_path() / "drawdown-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  folder = pattern;
  saved_folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  run_folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (saved_folder < 0 || run_folder < 0) std::abort();
  std::atexit([] { std::filesystem::remove_all(folder); });
  saved_stdout = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 10);
  saved_stderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
  // The sanitizers report on the real standard error, also while a run's is captured.
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(saved_stderr)));
  textio::internal::set_exit_hook(end_of_run);
  return 0;
}

// ---- What the reader predicts ---------------------------------------------

struct Prediction {
  std::optional<int> status;  // known when a read or an index check ends the run
  bool summary = false;       // the summary and the grid header were written
  std::int32_t NX = 0, NY = 0, NWELL = 0;
};

Prediction predict(const std::vector<std::string>& lines) {
  std::size_t taken = 0;
  const textio::LineSource next = [&](std::string& line) {
    if (taken == lines.size()) return false;
    line = lines[taken++];
    return true;
  };
  Prediction p;
  std::int32_t settings[6] = {};  // NX, NY, NDIG, IDISP, XLL, YLL
  auto integer = [&](std::int32_t& target) {
    const textio::Scanned s = textio::scan(textio::Target::integer, next);
    if (s.failure != 0) p.status = s.failure;
    if (s.has_value) target = s.integer;
    return s.failure == 0;
  };
  auto real = [&] {
    const textio::Scanned s = textio::scan(textio::Target::real, next);
    if (s.failure != 0) p.status = s.failure;
    return s.failure == 0;
  };
  std::int32_t DX = 0;
  for (std::int32_t& v : settings) {
    if (!integer(v)) return p;
  }
  p.NX = settings[0];
  p.NY = settings[1];
  if (!real() || !real() || !real() || !integer(DX)) return p;
  p.summary = true;
  if ((p.NX > 300 && p.NY >= 1) || (p.NY > 300 && p.NX >= 1)) {
    p.status = 161;
    return p;
  }
  if (!integer(p.NWELL)) return p;
  for (std::int32_t k = 1; k <= p.NWELL; ++k) {
    if (!real() || !real() || !real()) return p;
    if (k > 1000) {
      p.status = 161;
      return p;
    }
  }
  if (p.NWELL >= 1000) p.status = 161;
  return p;
}

bool too_costly(const Prediction& p) {
  if (p.status) return false;
  const long nx = p.NX, ny = p.NY;
  if (nx <= 0 && ny > kRecordBudget) return true;
  if (ny <= 0 && nx > kRecordBudget) return true;
  const long wells = p.NWELL > 1 ? p.NWELL : 1;
  return nx > 0 && ny > 0 && nx * ny * wells > kPairBudget;
}

// ---- Checks -----------------------------------------------------------------

// The report line (or the math report's lines), then the traceback heading and
// one line per routine.
void check_errors(int status, const std::string& errors) {
  if (status == 0) {
    if (!errors.empty()) broken("a normal end wrote to standard error", errors);
    return;
  }
  const auto lines = lines_of(errors);
  std::size_t at = 0;
  if (status == 3) {
    const bool sing = lines.size() > 2 && lines[1] == "run-time error M6202: MATH" &&
                      lines[2] == "- log: SING error";
    const bool domain = lines.size() > 2 && lines[1] == "run-time error M6201: MATH" &&
                        lines[2] == "- log: DOMAIN error";
    if (lines.empty() || !lines[0].empty() || !(sing || domain)) broken("math report", errors);
    at = 3;
  } else {
    std::string expected;
    if (status == 161) {
      expected = "drawdown: severe (161): Program Exception - array bounds exceeded";
    } else if (const std::string message = read_failure_message(status); !message.empty()) {
      expected = "drawdown: severe (" + std::to_string(status) + "): " + message +
                 ", unit 11, file " + folder + "/in.txt";
    } else {
      broken("status " + std::to_string(status) + " from a run of an input file", errors);
    }
    if (lines.empty() || lines[0] != expected) broken("report line, expected: " + expected, errors);
    at = 1;
  }
  if (lines.size() <= at + 1 || lines[at] != kTracebackHeading) broken("traceback heading", errors);
  std::size_t i = at + 1;
  for (; i < lines.size(); ++i) {
    const std::string_view l = lines[i];
    if (l.substr(0, 19) != "drawdown           " || l.size() < 29 || l[28] != ' ') break;
  }
  // Then the notes on the cause, which every failure of an input file has.
  if (i == lines.size()) broken("no note after the traceback", errors);
  for (; i < lines.size(); ++i) {
    if (!note_line(lines[i]) || !lines[i].starts_with("drawdown: in.txt"))
      broken("note line", errors);
  }
  if (!errors.empty() && errors.back() != '\n') broken("standard error ends inside a line", errors);
}

std::size_t count_records(const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++n;
  return n;
}

// Either unchanged (no record was written) or whole records and no old tail.
std::string check_output(const char* name, const std::string& before, bool written) {
  const std::string after = read_file(name);
  if (!written) {
    if (after != before) broken(std::string(name) + " changed before its first record");
    return after;
  }
  if (after.empty() || !whole_records(after)) broken(std::string(name) + " is not whole records");
  if (after.find("oooooooo") != std::string::npos) broken(std::string(name) + " keeps old content");
  return after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int once = set_up_process();
  static_cast<void>(once);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Prediction p = predict(split_lines(input));
  if (too_costly(p)) return -1;

  if (::fchdir(run_folder) != 0) broken("cannot enter the run's folder");
  struct Leave {
    ~Leave() { static_cast<void>(::fchdir(saved_folder)); }
  } leave;
  // Half the runs meet an old report and grid file, the others none.
  const bool old_files = size % 2 == 0;
  ::unlink("out.txt");
  ::unlink("ARCFILE");
  write_file("in.txt", input);
  if (old_files) {
    write_file("out.txt", kOld);
    write_file("ARCFILE", kOld);
  }
  const std::string before = old_files ? kOld : "";

  write_file("stdout", "");
  write_file("stderr", "");
  const int out = ::open("stdout", O_WRONLY | O_CLOEXEC);
  const int err = ::open("stderr", O_WRONLY | O_CLOEXEC);
  if (out < 0 || err < 0) broken("cannot capture the console");
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  ::close(out);
  ::close(err);

  char arg0[] = "drawdown", arg1[] = "--quiet", arg2[] = "in.txt", arg3[] = "out.txt";
  char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
  int status = -1;
  try {
    driver::run(4, argv);
  } catch (const RunEnded& end) {
    status = end.status;
  }
  ::dup2(saved_stdout, STDOUT_FILENO);
  ::dup2(saved_stderr, STDERR_FILENO);
  textio::internal::reset_units();

  const std::string errors = read_file("stderr");
  if (status < 0) broken("the run returned without ending", errors);
  if (read_file("in.txt") != input) broken("the input file changed", errors);
  if (!read_file("stdout").empty()) broken("a quiet run wrote to the console", errors);
  check_errors(status, errors);
  if (p.status) {
    if (status != *p.status)
      broken(
          "status " + std::to_string(status) + ", the reader predicts " + std::to_string(*p.status),
          errors);
  } else if (status != 0 && status != 3) {
    broken("status " + std::to_string(status) + " after every read succeeded", errors);
  }
  const std::string report = check_output("out.txt", before, p.summary);
  const std::string grid = check_output("ARCFILE", before, p.summary);
  if (!p.summary) return 0;
  // The grid file gets its rows only from the map; the report its well lines
  // only from the well loop, which no read or index failure reaches.
  const std::size_t rows = p.NY > 0 ? static_cast<std::size_t>(p.NY) : 0;
  if (count_records(grid) != (status == 0 ? 6 + rows : 6)) broken("grid file records");
  const std::size_t report_records = count_records(report);
  if (status == 3 ? report_records < 25 : status != 0 && report_records != 23)
    broken("report records at the failure");
  if (status == 0 && !report.ends_with("               --ROUNDED UP ON 5 AND DOWN ON 4--\r\n"))
    broken("the report of a completed run ends without its notes");
  return 0;
}
