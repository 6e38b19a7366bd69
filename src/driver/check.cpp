// drawdown --check INPUT: the input file read as a run reads it, every value
// listed as the program uses it, then what a run takes but is probably not
// meant; with --wells, the scheduled wells too. The files are opened for
// reading only: a check creates and changes nothing, and never waits for the
// console.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "model/model.h"
#include "model/run.h"
#include "textio/textio.h"

namespace driver {
namespace {

using textio::Scanned;
using textio::Target;

// Replays the reads and numeric tests of a run on an input file and reports what it would meet.
// open_input() yields the lines or a failure number; Checker::run() then reads value after value,
// recording each in listed_, and stops at the first failure. Only after run() do listed(), notes()
// and warnings() have something to tell, and check_input() prints them in that order of work.
// read_input_as_checked() uses the same Checker silently, to fill a run for the boundary check.
// scan_held_lines() is the one step that consumes lines and moves the place.
constexpr std::int32_t kGridLimit = 300;
// Positions of the settings in reading order, counted from 0 with NX, so they must follow the
// order of the reads in Checker::run(). The wells follow from kSettings on, three values each.
constexpr std::int64_t kNDIG = 2, kIDISP = 3, kT = 6, kS = 7, kTDAYS = 8, kNWELL = 10;

// Writes by length, so a percent sign or a zero byte taken from the input is printed as it is.
void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

struct InputFile {
  int failure = 0;  // what connecting or reading it gives a run; 24: missing, made empty
  int sys_errno = 0;
  std::vector<std::string> lines{};
};

// Where textio::connect opens for reading and writing and creates a missing
// file, this opens for reading only and tells what the run would meet.
InputFile open_input(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    switch (err) {
      case ENOENT: {
        std::filesystem::path folder = std::filesystem::path(name).parent_path();
        if (folder.empty()) folder = ".";
        std::error_code ec;
        // A missing file has three outcomes: no folder to hold it gives 29, a folder where this
        // user may not create entries gives 9, and otherwise a run would create it empty, which
        // gives 24.
        if (name.empty() || !std::filesystem::is_directory(folder, ec)) return {29, err};
        if (::access(folder.c_str(), W_OK | X_OK) != 0) return {9, EACCES};
        return {24, 0};
      }
      case ENOTDIR:
        return {29, err};
      case EACCES:
      case EPERM:
      case EROFS:
        return {9, err};
      case ENAMETOOLONG:
      case EINVAL:
      case EILSEQ:
        return {43, err};
      case ENXIO:
      case ENODEV:
        return {42, err};
      default:
        return {30, err};
    }
  }
  struct stat st {};
  // A directory can be opened for reading only, so it gets this far and must be turned down here,
  // with the error that opening it for writing would give.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return {30, EISDIR};
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    // One read may return fewer bytes than asked, so only 0 means the end. An interrupted call is
    // tried again.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return {39, 0};
    }
  }
  ::close(fd);
  return {0, 0, textio::split_lines(bytes)};
}

// One value that was read. index is its position in reading order, line is where it was found, and
// cut says that an integer setting dropped a fraction.
struct Listed {
  std::int64_t index = 0, line = 0;
  std::string value;  // as the program uses it
  std::string written;
  int numbers = 0;
  bool cut = false, has_value = false;
  std::optional<SetValue> set{};  // the command line's value, used in place of the line's
};

struct Warning {
  std::int64_t line;
  std::string text;
  std::string origin{};  // where the value came from, when not from the line: "--set T=0"
};

// Looks at the first letter alone, after one optional dot: ".TRUE.", "f" and "ten" all count,
// while "12" and "." do not.
bool logical_word(std::string_view written) {
  if (written.starts_with('.')) written.remove_prefix(1);
  return !written.empty() && std::string_view("TtFf").find(written[0]) != std::string_view::npos;
}

// The run's reads, index checks and superposition, without its outputs.
class Checker {
 public:
  // existed is false for a missing file that a run would create; lines is then empty and the first
  // read finds nothing.
  Checker(std::string_view name, std::vector<std::string> lines, bool existed, const SetValues& set,
          model::Units units = model::Units::us)
      : lines_(std::move(lines)), session_(std::make_unique<Session>()) {
    session_->report.input_name = std::string(name);
    session_->input_lines.existed = existed;
    session_->options.set = set;
    session_->run.units = units;
  }

  // 0, or the status a run ends with; its notes in notes().
  int run() {
    model::Run& r = session_->run;
    for (std::int32_t* setting : {&r.NX, &r.NY, &r.NDIG, &r.IDISP, &r.XLL, &r.YLL}) {
      if (!read(*setting)) return read_failure();
    }
    if (!read(r.T) || !read(r.S) || !read(r.TDAYS) || !read(r.DX)) return read_failure();
    // Tests the values in use, after --set: a line of 400 for NX with --set NX=50 passes.
    if (r.NX >= 1 && r.NY >= 1 && (r.NX > kGridLimit || r.NY > kGridLimit)) return fail({161});
    if (!read(r.NWELL)) return read_failure();
    // As the run reads them: a null value keeps the value of the well before.
    float XW = 0.0F, YW = 0.0F, QW = 0.0F;
    for (std::int32_t n = 1; n <= r.NWELL; ++n) {
      if (!read(XW) || !read(YW) || !read(QW)) return read_failure();
      // Must come before the table is written: for n = kSize + 1, k would be one past its end.
      if (n > model::WellTable::kSize) return fail({161});
      const auto k = static_cast<std::size_t>(n - 1);
      r.WELLS.WX[k] = XW;
      r.WELLS.WY[k] = YW;
      r.WELLS.WQ[k] = QW;
    }
    if (r.NWELL >= model::WellTable::kSize) return fail({161});
    // Comes last because it needs every setting and well.
    if (const int math = math_failure(); math != 0) return fail({math});
    succeeded_ = true;
    return 0;
  }

  const std::vector<Listed>& listed() const { return listed_; }
  const model::Run& model() const { return session_->run; }
  // Well n starts three values after well n - 1, so well 2 has its X at kSettings + 3.
  std::int64_t well_line(std::int32_t n) const { return line_of(kSettings + 3 * (n - 1)); }
  const std::vector<std::string>& notes() const { return notes_; }

  // What runs but is probably not meant, by line.
  std::vector<Warning> warnings() const {
    std::vector<Warning> found;
    value_warnings(found);
    well_warnings(found);
    if (succeeded_) run_warnings(found);
    // A stable sort keeps warnings about one line in the order they were found: value, well, then
    // run.
    std::stable_sort(found.begin(), found.end(),
                     [](const Warning& a, const Warning& b) { return a.line < b.line; });
    return found;
  }

 private:
  // One read statement over the lines, its place kept as the run keeps it.
  bool read(std::int32_t& target) {
    const Scanned s = scan(Target::integer);
    if (s.failure != 0) return false;
    if (s.has_value) target = s.integer;
    // The statement count is 1 after the first scan, hence the - 1. The command line's value goes
    // in after the line has been scanned, so a line that cannot be read still fails, even where
    // its value would be replaced.
    apply_set_value(session_->options.set, place_.statement - 1, target);
    list(s, shown(target));
    return true;
  }
  bool read(float& target) {
    const Scanned s = scan(Target::real);
    if (s.failure != 0) return false;
    if (s.has_value) target = s.real;
    apply_set_value(session_->options.set, place_.statement - 1, target);
    list(s, shown(target));
    return true;
  }

  Scanned scan(Target target) {
    Scanned s = scan_held_lines(lines_, taken_, target, place_);
    failure_ = s.failure;
    // failure_ is kept for read_failure(), while the place is recorded in the session only for a
    // read that succeeded.
    if (s.failure == 0) remember_place(session_->input_lines, place_);
    return s;
  }

  void list(const Scanned& s, std::string value) {
    const std::int64_t index = place_.statement - 1;
    listed_.push_back({index, place_.line, std::move(value), s.written, s.numbers, s.cut,
                       s.has_value,
                       index < kSettings ? session_->options.set[static_cast<std::size_t>(index)]
                                         : std::nullopt});
  }

  int read_failure() { return fail({failure_, textio::kInputUnit}); }

  int fail(const textio::Failure& failure) {
    notes_ = failure_notes(*session_, failure, place_);
    // The low eight bits are what a process can return: 161 stays 161. Math failures such as 6202
    // end with 3 instead.
    return failure.number > 6000 ? 3 : failure.number & 0xFF;
  }

  // The plain loop's first math failure, 6202 (SING) or 6201 (DOMAIN), or 0.
  // Where u at R = 1 is positive, u only grows with R and none can fail.
  int math_failure() const {
    const model::Run& r = session_->run;
    if (r.wells_read() == 0 || r.NX < 1 || r.NY < 1) return 0;
    // Spares the loop below in the usual case: 300 by 300 nodes and 999 wells would take
    // 89,910,000 evaluations.
    if (model::well_argument(r.T, r.S, r.TDAYS, 1.0F, r.units) > 0.0F) return 0;
    // Wells outermost, then I, then J: the order decides which failure is met first where both
    // kinds occur.
    for (std::int32_t K = 1; K <= r.wells_read(); ++K) {
      const auto k = static_cast<std::size_t>(K - 1);
      for (std::int32_t I = 1; I <= r.NX; ++I) {
        for (std::int32_t J = 1; J <= r.NY; ++J) {
          float R = 0.0F;
          model::DIST(r.DX, I, J, r.WELLS.WX[k], r.WELLS.WY[k], R);
          const float u = model::well_argument(r.T, r.S, r.TDAYS, R, r.units);
          // Written as a negated test so that a NaN is caught too; it gives 6201, as a negative u
          // does.
          if (!(u > 0.0F)) return u == 0.0F ? 6202 : 6201;
        }
      }
    }
    return 0;
  }

  std::string at(std::int64_t index) const {
    return value_name(index) + " (" + value_origin(session_->options.set, index, line_of(index)) +
           ")";
  }
  // A warning about the value of the setting, wherever it came from.
  Warning on(std::int64_t index, std::string text) const {
    Warning w{line_of(index), std::move(text)};
    // A value from the command line is reported under its own origin, but keeps its line for
    // sorting. index must be a setting.
    if (const auto& set = session_->options.set[static_cast<std::size_t>(index)])
      w.origin = "--set " + set->given;
    return w;
  }
  // Gives 0 for a value that was not reached; real lines count from 1.
  std::int64_t line_of(std::int64_t index) const {
    for (const Listed& l : listed_) {
      if (l.index == index) return l.line;
    }
    return 0;
  }
  bool was_read(std::int64_t index) const {
    // Each successful read adds one entry, in index order, so the size alone tells how far reading
    // came.
    return static_cast<std::int64_t>(listed_.size()) > index;
  }

  void value_warnings(std::vector<Warning>& found) const {
    const model::Run& r = session_->run;
    for (const Listed& l : listed_) {
      const std::string label = value_label(l.index, r.NWELL);
      // Tested before the command line's value is considered, since extra numbers on a line are
      // lost either way.
      if (l.numbers > 1)
        found.push_back({l.line, "the line holds " + count_of(l.numbers) +
                                     " numbers, but only the first, " + l.written +
                                     ", is read, as " + label +
                                     ": each value needs a line of its own"});
      if (l.set) {
        // The line's own value is not used; the command line's is.
        if (l.set->cut)
          found.push_back(on(l.index, value_name(l.index) + " = " + l.set->written +
                                          " is used as " + l.value +
                                          ": an integer setting drops the fraction"));
        else if (logical_word(l.set->written))
          found.push_back(on(l.index, l.set->written + " is read as a logical value, " + l.value +
                                          ", for " + label + ": give a number"));
        // Skips the tests below, which judge the line's own text and would warn about a value that
        // is not used.
        continue;
      }
      if (l.cut)
        found.push_back({l.line, value_name(l.index) + " = " + l.written + " is used as " +
                                     l.value + ": an integer setting drops the fraction"});
      if (!l.has_value)
        found.push_back(
            {l.line, "no value on the line (a comma or a slash): " + label + " keeps " + l.value});
      else if (logical_word(l.written))
        found.push_back({l.line, l.written + " is read as a logical value, " + l.value + ", for " +
                                     label + ": put the number first on its line"});
    }
    // Without was_read(), a run that stopped earlier would be warned about the setting's starting
    // value.
    if (was_read(kNDIG) && (r.NDIG < 1 || r.NDIG > 2))
      found.push_back(on(kNDIG, "NDIG = " + shown(r.NDIG) +
                                    " is outside 1 and 2: the map is printed with " +
                                    (r.NDIG < 1 ? "1 decimal" : "2 decimals")));
    if (was_read(kIDISP) && (r.IDISP < 1 || r.IDISP > 2))
      found.push_back(
          on(kIDISP, "IDISP = " + shown(r.IDISP) + " is outside 1 and 2: taken as " +
                         (r.IDISP < 1 ? "1, actual drawdowns" : "2, one tenth of every drawdown")));
    if (was_read(kNWELL) && r.NWELL < 0)
      found.push_back({line_of(kNWELL), "NWELL = " + shown(r.NWELL) + " is taken as no wells"});
  }

  void well_warnings(std::vector<Warning>& found) const {
    const model::Run& r = session_->run;
    // Counts only wells with all three values: kSettings + 5 entries give one well. If reading
    // stopped within the settings the result is 0 or less and the loop does not run.
    const std::int64_t complete = (static_cast<std::int64_t>(listed_.size()) - kSettings) / 3;
    const bool grid = was_read(1) && r.NX >= 1 && r.NY >= 1;
    std::map<std::pair<float, float>, std::int64_t> placed;
    // The second bound matters when well kSize + 1 was read before run() refused it: it is listed,
    // but not in the table.
    for (std::int64_t n = 1; n <= complete && n <= model::WellTable::kSize; ++n) {
      const auto k = static_cast<std::size_t>(n - 1);
      const float x = r.WELLS.WX[k], y = r.WELLS.WY[k];
      const std::int64_t line = line_of(kSettings + 3 * (n - 1));
      const std::string where = "(" + shown(x) + ", " + shown(y) + ")";
      // The nodes at the edge are inside: with NX = 10, x = 10 passes and x = 10.5 is warned
      // about. The negated form counts a NaN as outside.
      if (grid && !(x >= 1.0F && x <= static_cast<float>(r.NX) && y >= 1.0F &&
                    y <= static_cast<float>(r.NY)))
        found.push_back({line, "well " + std::to_string(n) + " at " + where +
                                   " lies outside the grid, whose nodes run from 1 to " +
                                   shown(r.NX) + " in X and 1 to " + shown(r.NY) + " in Y"});
      // Keeps the first well at each place, so a third one there is reported with the first:
      // "wells 1 and 3". Only exactly equal coordinates match.
      const auto [first, fresh] = placed.try_emplace({x, y}, n);
      if (!fresh)
        found.push_back({line, "wells " + std::to_string(first->second) + " and " +
                                   std::to_string(n) + " stand at one place, " + where +
                                   ": their drawdowns add"});
    }
  }

  void run_warnings(std::vector<Warning>& found) const {
    const model::Run& r = session_->run;
    if (r.wells_read() > 0 && r.NX >= 1 && r.NY >= 1) {
      std::vector<std::int64_t> negative;
      for (const std::int64_t setting : {kT, kS, kTDAYS}) {
        const float v = setting == kT ? r.T : setting == kS ? r.S : r.TDAYS;
        if (v < 0.0F) negative.push_back(setting);
      }
      // Two is the count that can succeed: one or three negative values make u negative, which
      // math_failure() has already refused when there are wells and nodes. The sign of T then
      // picks the wording.
      if (negative.size() == 2)
        found.push_back(
            on(negative[0], value_name(negative[0]) + " and " + at(negative[1]) +
                                " are both negative: their signs cancel, so the run succeeds, " +
                                (r.T < 0.0F ? "but a pumping well shows a mound"
                                            : "with the drawdowns of both values positive")));
      if (r.S > 0.0F && (r.T == 0.0F || r.TDAYS == 0.0F)) {
        const std::int64_t zero = r.T == 0.0F ? kT : kTDAYS;
        found.push_back(
            on(zero, value_name(zero) + " = 0: u is infinite, so every " + "drawdown is 0"));
      }
    }
    if (r.NX < 1 || r.NY < 1)
      found.push_back(on(r.NX < 1 ? 0 : 1, value_name(r.NX < 1 ? 0 : 1) + " = " +
                                               shown(r.NX < 1 ? r.NX : r.NY) +
                                               ": the grid has no nodes"));
    // taken_ is the index of the first line no read consumed, and the + 1 below turns an index
    // into a line number. Blank lines are passed over, and the first line with text gives the one
    // warning.
    for (std::size_t line = taken_; line < lines_.size(); ++line) {
      if (lines_[line].find_first_not_of(" \t") == std::string::npos) continue;
      const std::string last = r.wells_read() > 0 ? "the last well" : "NWELL = " + shown(r.NWELL);
      found.push_back({static_cast<std::int64_t>(line) + 1,
                       "text after " + last + ", which a run never reads: NWELL (line " +
                           std::to_string(line_of(kNWELL)) + ") announces " + shown(r.NWELL) +
                           (r.NWELL == 1 ? " well" : " wells")});
      break;
    }
  }

  std::vector<std::string> lines_;
  std::size_t taken_ = 0;
  std::unique_ptr<Session> session_;
  textio::ReadPlace place_;
  int failure_ = 0;
  // Set once run() gets through; run_warnings() describes a run that succeeds, so it depends on
  // this.
  bool succeeded_ = false;
  std::vector<Listed> listed_;
  std::vector<std::string> notes_;
};

void print_listing(const std::vector<Listed>& listed, model::Units units) {
  if (listed.empty()) return;
  // Starting widths leave room for the column headings; the first pass widens them to the longest
  // entry before anything is printed.
  std::size_t line_width = 4, name_width = 5, value_width = 5;
  for (const Listed& l : listed) {
    line_width = std::max(line_width, std::to_string(l.line).size());
    name_width = std::max(name_width, value_name(l.index).size());
    value_width = std::max(value_width, l.value.size());
  }
  print(padded("line", line_width, true) + "  " + padded("name", name_width) + "  " +
        padded("value", value_width) + "  meaning\n");
  for (const Listed& l : listed) {
    std::string meaning = value_meaning(l.index, units);
    if (l.set) {
      meaning += " (from the command line: --set " + l.set->given + ")";
    } else {
      if (l.cut || logical_word(l.written)) meaning += " (written " + l.written + ")";
      if (!l.has_value) meaning += " (no value on the line: kept)";
    }
    print(padded(std::to_string(l.line), line_width, true) + "  " +
          padded(value_name(l.index), name_width) + "  " + padded(l.value, value_width) + "  " +
          meaning + "\n");
  }
}

void print_notes(const std::vector<std::string>& notes, const std::string& file, int status) {
  for (const std::string& note : notes) print("drawdown: " + note + "\n");
  print(file + ": a run ends with status " + std::to_string(status) + "\n");
}

// Returns the status of the run when it would fail, else 1 with warnings and 0 without. The text
// in wells is printed in each case, after the listing if there is one.
int check_input(std::string_view input_name, const std::string& wells, const SetValues& set,
                model::Units units = model::Units::us) {
  const std::string name(connected_name(input_name));
  const std::string file = shown_name(input_name);
  InputFile input = open_input(name);
  // Failure 24 goes on to the Checker, as a run would go on with the empty file it made. The
  // others end here, with no lines to read.
  if (input.failure != 0 && input.failure != 24) {
    const auto session = std::make_unique<Session>();
    session->report.input_name = std::string(input_name);
    const int status = input.failure;
    print(wells);
    print_notes(failure_notes(*session, {status, textio::kInputUnit, input.sys_errno}, {}), file,
                status);
    std::fflush(stdout);
    return status;
  }
  Checker checker(input_name, std::move(input.lines), input.failure != 24, set, units);
  const int status = checker.run();
  print_listing(checker.listed(), units);
  print(wells);
  const std::vector<Warning> warnings = checker.warnings();
  for (const Warning& w : warnings) {
    const std::string where = w.origin.empty() ? file + ":" + std::to_string(w.line) : w.origin;
    print(where + ": warning: " + w.text + "\n");
  }
  if (status != 0) {
    print_notes(checker.notes(), file, status);
  } else {
    const std::size_t n = checker.listed().size();
    print(file + ": " + std::to_string(n) + (n == 1 ? " value, " : " values, ") +
          (warnings.empty()       ? std::string("no warnings")
           : warnings.size() == 1 ? std::string("1 warning")
                                  : std::to_string(warnings.size()) + " warnings") +
          "\n");
  }
  std::fflush(stdout);
  if (status != 0) return status;
  return warnings.empty() ? 0 : 1;
}

}  // namespace

bool read_input_as_checked(std::string_view input_name, const SetValues& set, model::Run& run,
                           std::vector<std::int64_t>& well_lines) {
  InputFile input = open_input(std::string(connected_name(input_name)));
  // Here a missing file counts as a failure as well, 24 included.
  if (input.failure != 0) return false;
  Checker checker(input_name, std::move(input.lines), true, set, run.units);
  if (checker.run() != 0) return false;
  const model::Run& read = checker.model();
  // Copied one by one, and only after a full successful read: on false, run and well_lines are as
  // the caller left them, and on true the units, scheduled wells and well function of run stay.
  run.NX = read.NX;
  run.NY = read.NY;
  run.NDIG = read.NDIG;
  run.IDISP = read.IDISP;
  run.XLL = read.XLL;
  run.YLL = read.YLL;
  run.T = read.T;
  run.S = read.S;
  run.TDAYS = read.TDAYS;
  run.DX = read.DX;
  run.NWELL = read.NWELL;
  run.WELLS = read.WELLS;
  well_lines.clear();
  for (std::int32_t n = 1; n <= read.wells_read(); ++n) well_lines.push_back(checker.well_line(n));
  return true;
}

int check(std::string_view input_name) {
  return check_input(input_name, {}, {});
}

// Options are checked before the input is listed, and a fault in them goes to stderr with status
// 2. The wells come first because check_boundaries() uses the request they fill.
// options.input_name must be set.
int check(const Options& options) {
  WellsRequest request;
  PointsRequest points;
  std::string why = check_wells_options(options, request);
  // The points matter to the boundaries alone, as they are checked for a run.
  if (why.empty() && !options.boundaries.empty()) why = check_points_options(options, points);
  if (why.empty()) why = check_boundaries(options, points, request);
  if (!why.empty()) {
    const std::string line = "drawdown: " + why + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return 2;
  }
  return check_input(*options.input_name,
                     wells_listing(options, request) + boundaries_listing(request), options.set,
                     request.units);
}

textio::Scanned scan_held_lines(const std::vector<std::string>& lines, std::size_t& taken,
                                textio::Target target, textio::ReadPlace& place) {
  const auto before = static_cast<std::int64_t>(taken);
  textio::Scanned s = textio::scan(target, [&](std::string& line) {
    // At the end taken stays at lines.size(), so later reads find nothing as well.
    if (taken == lines.size()) return false;
    line = lines[taken++];
    return true;
  });
  // The place moves on failure too, so that the notes can name the value that was being read.
  place.statement += 1;
  place.line = before + (s.value_line > 0 ? s.value_line : s.lines);
  place.written = s.written;
  place.numbers = s.numbers;
  place.cut = s.cut;
  return s;
}

}  // namespace driver
