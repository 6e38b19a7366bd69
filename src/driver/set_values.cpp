// Values of the input given on the command line (--set NAME=VALUE). VALUE is
// read by the same reader and rules as the input file's line for that
// setting, so a run with --set T=2000 computes what a run whose file holds
// 2000 on T's line computes. The file's own line is still read, so that every
// value after it stays on its line.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "textio/textio.h"

namespace driver {
namespace {

// Keeps the values given by --set and puts them in place of the input file's. A setting is known
// by its index throughout: parse_set_value checks one NAME=VALUE and stores it in that slot of
// SetValues, and read_value later reads the file's line and then lets a filled slot overwrite the
// result. value_origin and set_values_lines tell from the same slots where a value came from. The
// indices below kNWELL are the ones that can be set.
constexpr std::int64_t kNWELL = 10;

// Indices 6, 7 and 8 are the reals; this choice also decides which member of the stored Value is
// filled.
bool integer_setting(std::int64_t index) {
  // Only T, S and TDAYS are reals.
  return index < 6 || index > 8;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") + 1 - first));
}

std::string upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative values, which a plain char may hold, hence the cast to
  // unsigned char.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::int64_t setting_named(std::string_view name) {
  for (std::int64_t index = 0; index < kSettings; ++index) {
    if (value_name(index) == name) return index;
  }
  return -1;
}

std::string names_list() {
  std::string list;
  for (std::int64_t index = 0; index < kNWELL; ++index) {
    list += (index == 0 ? "" : " ") + value_name(index);
  }
  return list;
}

}  // namespace

std::string parse_set_value(std::string_view given, SetValues& values) {
  const std::string refused = "--set '" + std::string(given) + "': ";
  const std::size_t eq = given.find('=');
  if (eq == std::string_view::npos) return refused + "give NAME=VALUE, such as T=20000";
  const std::string name = trimmed(given.substr(0, eq));
  const std::string text = trimmed(given.substr(eq + 1));
  const std::int64_t index = setting_named(name);
  if (index == kNWELL)
    return refused + "NWELL is not set from the command line: the wells that it counts are " +
           "the input file's lines";
  if (index < 0) {
    // The second look-up only improves the message: "t=2000" is still refused, but the user is
    // told of T.
    if (const std::int64_t known = setting_named(upper(name)); known >= 0 && known != kNWELL)
      return refused + "no value is named " + name + ": names are upper case, such as " +
             value_name(known);
    return refused + "no value is named " + name + ": give one of " + names_list();
  }

  bool given_line = false;
  const textio::Scanned s =
      textio::scan(integer_setting(index) ? textio::Target::integer : textio::Target::real,
                   [&](std::string& line) {
                     // The text is handed over as the one line of an input that then ends. Without
                     // the flag a reader asking for another line would get the same text again and
                     // again.
                     if (given_line) return false;
                     given_line = true;
                     line = text;
                     return true;
                   });
  if (s.failure == 59 || s.failure == 64) return refused + read_fault(index, s.failure, s.written);
  if (s.failure != 0 || !s.has_value)
    return refused + "no value: give " + name + " a number, such as " + name + "=" +
           (integer_setting(index) ? "100" : "20000");
  // The rest of an input line is never read; on the command line it would be
  // a value silently lost.
  if (s.written != text) return refused + "one value only, not '" + text + "'";

  // The slot is filled only once the value has passed, and a second --set of the same name
  // replaces the first.
  SetValue& value = values[static_cast<std::size_t>(index)].emplace();
  value.given = name + "=" + text;
  value.value = integer_setting(index) ? textio::Value(s.integer) : textio::Value(s.real);
  value.written = s.written;
  value.cut = s.cut;
  return {};
}

void apply_set_value(const SetValues& values, std::int64_t index, std::int32_t& target) {
  if (index < 0 || index >= kSettings) return;
  if (const auto& set = values[static_cast<std::size_t>(index)]) target = set->value.i;
}

// Reads the real member, so it suits only the indices that integer_setting calls real; the
// overload above serves the others. An index outside the settings leaves the target as it was.
void apply_set_value(const SetValues& values, std::int64_t index, float& target) {
  if (index < 0 || index >= kSettings) return;
  if (const auto& set = values[static_cast<std::size_t>(index)]) target = set->value.f;
}

std::string value_origin(const SetValues& values, std::int64_t index, std::int64_t line) {
  if (index >= 0 && index < kSettings) {
    if (const auto& set = values[static_cast<std::size_t>(index)]) return "--set " + set->given;
  }
  return "line " + std::to_string(line);
}

std::vector<std::string> set_values_lines(const SetValues& values) {
  std::vector<std::string> lines;
  // Lines come in the order of the settings, not in that of the command line.
  for (std::int64_t index = 0; index < kSettings; ++index) {
    const auto& set = values[static_cast<std::size_t>(index)];
    if (!set) continue;
    const std::string used =
        set->value.kind == textio::Value::Kind::integer ? shown(set->value.i) : shown(set->value.f);
    lines.push_back(value_name(index) + " = " + used + " (--set " + set->given + ")");
  }
  return lines;
}

void read_value(Session& session, std::int32_t& target) {
  textio::read_integer(textio::kInputUnit, target);
  const textio::ReadPlace& place = textio::last_read(textio::kInputUnit);
  remember_place(session.input_lines, place);
  // Statements count from 1 and settings from 0, so statement 7 looks up index 6. The place
  // describes the latest read, so it has to be taken after read_integer, and the override comes
  // last or the file's value would win.
  apply_set_value(session.options.set, place.statement - 1, target);
}

void read_value(Session& session, float& target) {
  textio::read_real(textio::kInputUnit, target);
  const textio::ReadPlace& place = textio::last_read(textio::kInputUnit);
  remember_place(session.input_lines, place);
  apply_set_value(session.options.set, place.statement - 1, target);
}

}  // namespace driver
