// The notes after a failure report: which line and value of the input file, or
// which file name, caused it, and what to do. The reader tells where each value
// stood; the session keeps the places that a later failure may need.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "report/report.h"
#include "textio/textio.h"

namespace driver {
namespace {

using textio::kConsoleIn;
using textio::kInputUnit;

// Turns a failure number and the place of the last read into lines of advice for the person who
// ran the program. Read failures are sorted by unit into notes on the input file or on the typed
// names, connection failures are matched to a file of the run, and the remaining numbers lead to
// checks of values already read. These later checks depend on the session, where remember_place
// must have stored the line of each setting as it was read. Values share one zero-based index: the
// settings first, then three values for each well.
struct SettingText {
  std::string_view name, meaning;
  bool integer;
};
constexpr SettingText kSettingTexts[kSettings] = {
    {"NX", "nodes west to east", true},
    {"NY", "nodes south to north", true},
    {"NDIG", "decimals in the printed map", true},
    {"IDISP", "display mode", true},
    {"XLL", "X of the lower-left corner", true},
    {"YLL", "Y of the lower-left corner", true},
    {"T", "transmissivity, gallons per day per foot", false},
    {"S", "storage coefficient", false},
    {"TDAYS", "time of pumping, days", false},
    {"DX", "node spacing, feet", true},
    {"NWELL", "number of wells", true},
};
// These are row numbers of kSettingTexts, so they move with its order: kT is 6 because T is the
// seventh row.
constexpr int kNX = 0, kNY = 1, kT = 6, kS = 7, kTDAYS = 8, kDX = 9, kNWELL = 10;
// The notes spell this limit and the next one out as text, so a change here needs the same change
// in bounds_notes.
constexpr std::int32_t kGridLimit = 300;
constexpr std::int32_t kWellLimit = 999;
// Longer names are cut in the notes, so that a note stays one readable line.
constexpr std::size_t kShownName = 80;
// Longest name of one part of a path that the file systems take.
constexpr std::size_t kPartLimit = 255;

// A statement before the first value counts as the first.
std::int64_t at_least_0(std::int64_t index) {
  // Statement 0 gives index -1, which would read in front of the table; clamped to 0, it is named
  // as NX.
  return index < 0 ? 0 : index;
}

// Values past the settings belong to wells and count as reals; the range test must come before the
// table lookup.
bool value_is_integer(std::int64_t index) {
  index = at_least_0(index);
  return index < kSettings && kSettingTexts[index].integer;
}

// Takes only an index past the settings. After the eleven rows of the table, index 14 gives (14 -
// 11) / 3 + 1 = well 2, and part_of gives 0, its X.
std::int64_t well_of(std::int64_t index) {
  return (index - kSettings) / 3 + 1;
}
// 0 is X, 1 is Y and 2 is the rate, the order in which the tables of names below are laid out.
// Callers deal with the settings first, since those have no part.
std::int64_t part_of(std::int64_t index) {
  return (index - kSettings) % 3;
}

std::string at_line(const Session& session, std::int64_t line) {
  return shown_name(session.report.input_name) + ":" + std::to_string(line) + ": ";
}

// Where the setting's value came from, and its label.
std::string setting_at(const Session& session, int setting) {
  const auto& set = session.options.set[static_cast<std::size_t>(setting)];
  // A value given by --set wins, so no line of the input file is blamed for it. The label of a
  // setting does not use the well count, hence the 0.
  if (set) return "--set " + set->given + " on the command line: " + value_label(setting, 0);
  return at_line(session, session.input_lines.setting[static_cast<std::size_t>(setting)]) +
         value_label(setting, session.run.NWELL);
}

// Shortest digits that give the value back; fixed where that stays short.
template <typename Real>
std::string shortest(Real value) {
  // The widened copy only picks the format. The digits come from the value in its own type, so a
  // float 0.1 prints as 0.1 and not as 0.10000000149.
  const double size = std::fabs(static_cast<double>(value));
  // Zero is below the lower bound and needs its own test to print as 0 instead of 0e+00.
  const bool fixed = size == 0.0 || (size >= 1.0E-5 && size < 1.0E15);
  // Either format needs about 24 characters at most, even for a double, so to_chars cannot run out
  // of room and its error code is left untested.
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, value,
                    fixed ? std::chars_format::fixed : std::chars_format::scientific);
  // to_chars writes no terminating NUL; only result.ptr tells where the text ends.
  return std::string(text, result.ptr);
}

// ---- Reads of the input file and of the console --------------------------------

std::string not_a_number(std::string_view written) {
  bool digit = false, letter_o = false;
  for (const char c : written) {
    digit = digit || (c >= '0' && c <= '9');
    letter_o = letter_o || c == 'O' || c == 'o';
  }
  // Both signs are needed: 1O00 gets the hint about the letter, while a word such as foo has no
  // digit and gets the general advice.
  if (digit && letter_o) return "not a number: is the letter O meant as a zero?";
  return "not a number: write digits, a point and an exponent only, such as 10000, 1.5 or 1E-4";
}

// The tests run from the most specific to the most general: a quote or parenthesis at the front
// settles the cause before the type of the value matters.
std::string not_converted(std::int64_t index, std::string_view written) {
  if (written.starts_with('\'') || written.starts_with('"'))
    return "a quoted text where a number belongs: leave out the quotes";
  if (written.starts_with('(')) return "a pair in parentheses where one number belongs";
  if (value_is_integer(index)) {
    // Dropping the first character keeps a leading sign from counting as an inner one. The text
    // must not be empty here, because substr(1) throws on an empty view.
    const std::string_view body = written.substr(1);
    // 12-3 leaves 2-3, whose sign marks an exponent; -5 leaves 5 and goes on to the range note, as
    // does any text with a point or an exponent letter.
    if (written.find_first_of(".EeDdQq*") == std::string_view::npos &&
        body.find_first_of("+-") != std::string_view::npos)
      return "not a whole number (a sign inside a number starts an exponent): write " +
             value_name(index) + " as a whole number, such as 12";
    return "out of range: an integer lies between -2147483648 and 2147483647";
  }
  return "out of range: a number lies between -3.4E38 and 3.4E38";
}

std::vector<std::string> input_read_notes(const Session& session, int number,
                                          const textio::ReadPlace& place) {
  // Statements count from 1, value indexes from 0.
  const std::int64_t index = place.statement - 1;
  const std::string label = value_label(index, session.run.NWELL);
  const std::string file = shown_name(session.report.input_name);
  const InputLines& lines = session.input_lines;
  switch (number) {
    case 24: {
      if (place.line == 0 && !lines.existed)
        return {file +
                " did not exist: a run makes it, empty, and finds no values in it; check "
                "the name of the input file"};
      if (place.line == 0)
        return {file + " is empty: its first line must hold NX, the number of nodes west to east"};
      // A well's label reads "rate of well 2 of 5" and needs the article; a setting's label starts
      // with its name.
      std::string note = file + " ended after line " + std::to_string(place.line) +
                         " while reading " + (index >= kSettings ? "the " : "") + label;
      // Numbers sharing a line leave too few lines for the values, so this cause is named ahead of
      // the missing wells or settings.
      if (lines.crowded != 0) {
        note += "; line " + std::to_string(lines.crowded) + " holds " +
                count_of(lines.crowded_numbers) +
                " numbers, but each value needs a line of its own";
      } else if (index >= kSettings) {
        // The well being read is not complete: running out at Y of well 2 leaves 2 - 1 = 1 whole
        // well.
        const std::int64_t complete = well_of(index) - 1;
        note += "; it holds " + std::to_string(complete) + " of the " +
                std::to_string(session.run.NWELL) + " wells that NWELL on line " +
                std::to_string(lines.setting[kNWELL]) +
                " announces: give each well three lines (X, Y, rate), or lower NWELL";
      } else {
        note +=
            ": give each value a line of its own, in the order NX NY NDIG IDISP XLL YLL T S "
            "TDAYS DX NWELL";
      }
      return {note};
    }
    case 59:
      return {at_line(session, place.line) + label + " = " + place.written + ": " +
              not_a_number(place.written)};
    // Unlike 59, this failure needs the index too, because the advice differs between integers and
    // reals.
    case 64:
      return {at_line(session, place.line) + label + " = " + place.written + ": " +
              not_converted(index, place.written)};
    case 39:
      return {file + " could not be read as a file: name a readable file"};
    default:
      return {};
  }
}

std::vector<std::string> console_read_notes(int number, const textio::ReadPlace& place) {
  // A refused read ends the run before its statement is counted.
  const std::int64_t name = number == 39 ? place.statement + 1 : place.statement;
  // Statement 1 asks for the input file and 2 for the report file. A refused read after one
  // counted statement therefore gives 1 + 1 = 2, the report file.
  const std::string which = name <= 1 ? "input file" : "report file";
  switch (number) {
    case 24:
      return {"standard input ended before the name of the " + which +
              ": type both names, or give them as arguments: drawdown INPUT REPORT"};
    case 39:
      return {"standard input could not be read for the name of the " + which +
              ": give both names as arguments: drawdown INPUT REPORT"};
    case 59:
    case 64:
      return {"the answer for the name of the " + which + ", " + shown_name(place.written) +
              ", is no file name: type the name alone (at most 2,049 characters), in quotes if it "
              "holds a blank"};
    default:
      return {};
  }
}

// ---- File names ------------------------------------------------------------------

struct NamedFile {
  std::string role;  // "input file"
  std::string name;  // as given
};

// The files of the run in the order they are connected.
std::vector<std::pair<int, NamedFile>> run_files(const report::Settings& settings) {
  // The order matters to file_notes, which searches for a clash only among the files ahead of the
  // failing one.
  std::vector<std::pair<int, NamedFile>> files = {
      {kInputUnit, {"input file", settings.input_name}}};
  for (const report::Output& output : report::outputs()) {
    const std::optional<std::string> name = report::output_file(output, settings);
    // No name means that this run does not make the output, so it cannot be the file that failed.
    if (!name) continue;
    files.push_back({output.unit, {std::string(output.what), *name}});
  }
  return files;
}

// The first folder of the name's path that is missing or is no folder.
std::string folder_problem(std::string_view name) {
  const std::filesystem::path parent = std::filesystem::path(connected_name(name)).parent_path();
  std::filesystem::path prefix;
  for (const std::filesystem::path& part : parent) {
    // The path grows one part at a time: for a/b/c.txt first a, then a/b is tested, so the note
    // names the outermost folder at fault.
    prefix /= part;
    std::error_code ec;
    const auto status = std::filesystem::status(prefix, ec);
    if (!std::filesystem::exists(status))
      return "the folder " + shown_name(prefix.string()) +
             " does not exist: create it, or name a file in a folder that exists";
    if (!std::filesystem::is_directory(status))
      return shown_name(prefix.string()) + " is no folder: name a file in a folder";
  }
  // Reached when the name has no folder part, or when each folder passes the tests by now.
  return "a folder of its path does not exist: name a file in a folder that exists";
}

std::string too_long(std::string_view name) {
  // The limit holds for each part by itself, not for the whole path; a long path of short parts
  // gets the general note.
  for (const std::filesystem::path& part : std::filesystem::path(connected_name(name))) {
    if (part.native().size() > kPartLimit)
      return "the name is too long (one part of a path holds at most 255 characters): choose a "
             "shorter name";
  }
  return "not a valid name here: choose another name";
}

std::vector<std::string> file_notes(const report::Settings& settings,
                                    const textio::Failure& failure) {
  const auto files = run_files(settings);
  const NamedFile* file = nullptr;
  for (const auto& [unit, named] : files) {
    // The pointer refers into files, which must stay alive and unchanged until the note is built.
    if (unit == failure.unit) file = &named;
  }
  if (file == nullptr) return {};
  const std::string what = file->role + " " + shown_name(file->name);
  // A blank name is answered before the number is looked at, since the other notes would have
  // nothing to show.
  if (connected_name(file->name).empty())
    return {"the " + file->role + " has no name: give the name of a file"};
  switch (failure.number) {
    case 9:
      if (failure.unit == kInputUnit && !file_exists(file->name))
        return {what + " does not exist, and its folder refuses a new file: check the name"};
      if (failure.unit == kInputUnit)
        return {what + " may not be read: check its permissions, or name another file"};
      return {what + " may not be written here: choose a folder you may write to, or another name"};
    case 29:
      return {what + ": " + folder_problem(file->name)};
    case 30:
      // EISDIR is also a nonzero system error, so it has to be tested before the general case
      // below.
      if (failure.sys_errno == EISDIR) return {what + " is a folder: name a file"};
      if (failure.sys_errno != 0)
        return {what + " was refused by the system for the reason above: name another file"};
      for (const auto& [unit, named] : files) {
        std::error_code ec;
        // Stopping at the failing unit keeps the file from being compared with itself, which would
        // match whenever it exists.
        if (unit == failure.unit) break;
        // Compares the files, not the spellings, so a.txt and ./a.txt match. With the error code,
        // a missing file counts as different and nothing is thrown.
        if (std::filesystem::equivalent(std::string(connected_name(named.name)),
                                        std::string(connected_name(file->name)), ec))
          return {"the " + what + " is the " + named.role + " " + shown_name(named.name) +
                  ": give each file a name of its own"};
      }
      return {what + " is a file this run already uses: give each file a name of its own"};
    case 42:
      return {what + " is a device that is not there: name a file"};
    case 43:
      return {what + ": " + too_long(file->name)};
    default:
      return {};
  }
}

// ---- Values that fail later ----------------------------------------------------

std::vector<std::string> bounds_notes(const Session& session) {
  const model::Run& run = session.run;
  std::vector<std::string> notes;
  // The grid limits are tested only when both counts are positive: NX 0 with NY 400 gives no grid
  // note.
  if (run.NX >= 1 && run.NY >= 1) {
    for (const int setting : {kNX, kNY}) {
      const std::int32_t value = setting == kNX ? run.NX : run.NY;
      if (value > kGridLimit)
        notes.push_back(setting_at(session, setting) + " = " + shown(value) +
                        ": at most 300 nodes");
    }
  }
  // The wells are blamed only if the grid is within its limits, while NX and NY can each add a
  // note.
  if (notes.empty() && run.NWELL > kWellLimit)
    notes.push_back(setting_at(session, kNWELL) + " = " + shown(run.NWELL) + ": at most 999 wells");
  return notes;
}

std::vector<std::string> math_notes(const Session& session, bool sing) {
  const model::Run& run = session.run;
  // In double, the product of two floats neither overflows nor sinks to zero, so its sign can be
  // relied on.
  const double tt = static_cast<double>(run.T) * static_cast<double>(run.TDAYS);
  const auto line_of = [&](int setting) {
    return value_origin(session.options.set, setting,
                        session.input_lines.setting[static_cast<std::size_t>(setting)]);
  };
  // Written as a negated comparison so that a NaN is caught too; S <= 0 would let it through.
  if (!(run.S > 0.0F))
    return {setting_at(session, kS) + " = " + shown(run.S) + ": must be greater than 0"};
  if (tt < 0.0) {
    // A negative product means that exactly one factor is negative: T = -5 with TDAYS = 2 blames
    // T. Two negatives give a positive product and do not come here.
    const int negative = run.T < 0.0F ? kT : kTDAYS;
    const int other = negative == kT ? kTDAYS : kT;
    const float value = negative == kT ? run.T : run.TDAYS;
    return {setting_at(session, negative) + " = " + shown(value) + ": negative while " +
            value_name(other) + " (" + line_of(other) + ") is not: give both as positive numbers"};
  }
  if (sing)
    return {setting_at(session, kS) + " = " + shown(run.S) +
            ": so small against T times TDAYS that u " + "is 0 near a well: check S, T (" +
            line_of(kT) + ") and TDAYS (" + line_of(kTDAYS) + ")"};
  return {shown_name(session.report.input_name) + ": check S (" + line_of(kS) + "), T (" +
          line_of(kT) + ") and TDAYS (" + line_of(kTDAYS) + ")"};
}

}  // namespace

// Gives the short name, such as T for index 6 or Q1 for index 13.
std::string value_name(std::int64_t index) {
  index = at_least_0(index);
  if (index < kSettings) return std::string(kSettingTexts[index].name);
  constexpr const char* kParts[] = {"X", "Y", "Q"};
  return kParts[part_of(index)] + std::to_string(well_of(index));
}

std::string value_meaning(std::int64_t index, model::Units units) {
  index = at_least_0(index);
  const bool si = units == model::Units::si;
  // The table holds the texts for feet and gallons, so the two settings whose unit changes must be
  // answered before it is consulted.
  if (si && index == kT) return "transmissivity, square metres per day";
  if (si && index == kDX) return "node spacing, metres";
  if (index < kSettings) return std::string(kSettingTexts[index].meaning);
  constexpr const char* kParts[] = {"X of well ", "Y of well ", "pumping rate of well "};
  const char* const kUnits[] = {", node units", ", node units",
                                si ? ", cubic metres per day" : ", gallons per day"};
  return kParts[part_of(index)] + std::to_string(well_of(index)) + kUnits[part_of(index)];
}

std::string value_label(std::int64_t index, std::int32_t NWELL) {
  index = at_least_0(index);
  if (index < kSettings) {
    const std::string_view meaning = kSettingTexts[index].meaning;
    // Cutting at the first comma drops the unit, so T becomes "T (transmissivity)" and the label
    // holds in either unit system. A meaning without a comma is kept whole.
    return std::string(kSettingTexts[index].name) + " (" +
           std::string(meaning.substr(0, meaning.find(','))) + ")";
  }
  constexpr const char* kParts[] = {"X", "Y", "rate"};
  return std::string(kParts[part_of(index)]) + " of well " + std::to_string(well_of(index)) +
         " of " + std::to_string(NWELL);
}

std::string shown(std::int32_t value) {
  return std::to_string(value);
}

std::string shown(float value) {
  return shortest(value);
}

std::string shown(double value) {
  return shortest(value);
}

// With right set, the blanks go in front: "12" at width 5 becomes three blanks and 12. Longer text
// comes back uncut, so a column can overflow but loses nothing.
std::string padded(std::string text, std::size_t width, bool right) {
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

std::string count_of(std::int64_t n) {
  constexpr const char* kWords[] = {"no",   "one", "two",   "three", "four",
                                    "five", "six", "seven", "eight", "nine"};
  // 0 becomes "no" and 9 "nine"; from 10 on, and below zero, digits are used, which also keeps the
  // index inside the table.
  return n >= 0 && n < 10 ? kWords[n] : std::to_string(n);
}

void remember_place(InputLines& lines, const textio::ReadPlace& place) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
  // Line numbers are stored in 32 bits; a larger one is held at the maximum instead of wrapping to
  // a negative line.
  const auto line = static_cast<std::int32_t>(place.line < kMost ? place.line : kMost);
  // Only settings are remembered. Reads of wells come after them and would index past the array.
  if (place.statement >= 1 && place.statement <= kSettings)
    lines.setting[static_cast<std::size_t>(place.statement - 1)] = line;
  // The first crowded line is kept, as it is where the values began to fall out of step; 0 means
  // none so far.
  if (place.numbers > 1 && lines.crowded == 0) {
    lines.crowded = line;
    lines.crowded_numbers = place.numbers;
  }
}

std::string read_fault(std::int64_t index, int failure, std::string_view written) {
  return failure == 59 ? not_a_number(written) : not_converted(index, written);
}

// Returns a view into the caller's text, so that text must outlive the result. Blanks inside the
// name stay.
std::string_view connected_name(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  name.remove_prefix(first == std::string_view::npos ? name.size() : first);
  // The length 2 is needed: without it the literal would end at its NUL, and trailing NULs would
  // not be stripped.
  const std::size_t last = name.find_last_not_of(std::string_view(" \0", 2));
  return name.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string shown_name(std::string_view name) {
  name = connected_name(name);
  if (name.size() <= kShownName) return std::string(name);
  // A name of 100 characters shows its first 40 and then "... (100 characters)"; the count is
  // taken after the blanks are stripped.
  return std::string(name.substr(0, kShownName / 2)) + "... (" + std::to_string(name.size()) +
         " characters)";
}

bool file_exists(std::string_view name) {
  std::error_code ec;
  // A folder counts as existing too. An error during the lookup gives false instead of an
  // exception.
  return std::filesystem::exists(std::string(connected_name(name)), ec);
}

std::vector<std::string> failure_notes(const Session& session, const textio::Failure& failure,
                                       const textio::ReadPlace& place) {
  switch (failure.number) {
    case 24:
    case 39:
    case 59:
    case 64:
      // The same numbers arise on both units, and only the unit tells whether a value or a typed
      // file name was being read.
      if (failure.unit == kInputUnit) return input_read_notes(session, failure.number, place);
      if (failure.unit == kConsoleIn) return console_read_notes(failure.number, place);
      return {};
    case 9:
    case 29:
    case 30:
    case 42:
    case 43:
      return file_notes(session.report, failure);
    case 161:
      return bounds_notes(session);
    case 6201:
    case 6202:
      // Both numbers share the checks of S, T and TDAYS; the flag matters only once those have
      // found nothing.
      return math_notes(session, failure.number == 6202);
    default:
      return {};
  }
}

}  // namespace driver
