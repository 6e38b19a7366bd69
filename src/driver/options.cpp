// The command line. Without arguments the run asks for its two file names;
// everything else of a run is the same whichever way it is started.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "report/report.h"

namespace driver {
namespace {

constexpr std::string_view kUsageHead =
    "Usage: drawdown [OPTION]... [INPUT REPORT]\n"
    "  or:  drawdown --check [--units U] [--wells FILE] [--well-function F] INPUT\n"
    "Predict the drawdown around pumping wells in a confined aquifer.\n"
    "\n"
    "Without INPUT and REPORT the program asks for the two file names.\n"
    "\n";
struct OptionHelp {
  std::string_view flag, help;
};
// The options that name no output file, after those that do.
constexpr OptionHelp kOtherOptions[] = {
    {"--points FILE",
     "drawdown at the points of FILE (CSV: name,x,y in node units or "
     "name,easting,northing), for --table and --hydrograph; without it, at the wells"},
    {"--times LIST",
     "times in days for the points: 0.1,1,10,30 or FROM:TO:N (N times evenly spaced in the "
     "logarithm)"},
    {"--wells FILE",
     "scheduled wells of FILE (CSV: name,x,y,start_days,rate_gpd in node units or "
     "name,easting,northing,start_days,rate_gpd): from each row's start on, that well pumps "
     "the row's rate (rate_m3_per_day with --units si)"},
    {"--well-function F",
     "W(u) as the truncated series (series, the default) or the exponential integral (exact)"},
    {"--boundary KIND:E1,N1,E2,N2",
     "a straight boundary through two points on the map, KIND constant-head (a river in full "
     "contact) or no-flow (a fault); once, or twice parallel or at right angles; needs INPUT "
     "and REPORT"},
    {"--crs CODE",
     "write the grid file's coordinate system (an authority code such as EPSG:2227, or the WKT or "
     "PROJJSON of a projected system) beside it, as NAME.prj"},
    {"--contour-interval FEET",
     "contour the map every FEET feet of drawdown (metres with --units si)"},
    {"--units U",
     "the units of every value: us (the default; T in gpd/ft, rates in gpd, lengths and "
     "drawdowns in feet) or si (T in m2/day, rates in m3/day, lengths and drawdowns in metres)"},
    {"--map-axes", "label the map's axes in the grid file's map coordinates"},
    {"--title TEXT", "the title of the map and the hydrograph in place of their own"},
    {"--check",
     "list every value of INPUT as a run reads it, with warnings, and the wells of --wells; "
     "write no file"},
    {"-q, --quiet", "leave out the questions written to the console"},
    {"--questions", "write them also when INPUT and REPORT are given"},
    {"-h, --help", "show this help and exit"},
    {"--version", "show the version and exit"},
};
constexpr std::size_t kHelpColumn = 16;
constexpr std::size_t kWidth = 79;

void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// "  FLAG  help", the help in a column of its own and wrapped to the width; a
// flag too long for its column has the help begin on the next line.
std::string help_entry(std::string_view flag, std::string_view help) {
  std::string text = "  " + std::string(flag) + " ";
  if (text.size() > kHelpColumn) text.back() = '\n';
  std::size_t column = text.back() == '\n' ? 0 : text.size();
  const auto indent = [&] {
    if (column < kHelpColumn) text.append(kHelpColumn - column, ' ');
    column = kHelpColumn;
  };
  indent();
  bool first = true;
  while (!help.empty()) {
    const std::size_t end = std::min(help.find(' '), help.size());
    const std::string_view word = help.substr(0, end);
    help.remove_prefix(std::min(end + 1, help.size()));
    if (!first && column + 1 + word.size() > kWidth) {
      text += '\n';
      column = 0;
      indent();
      first = true;
    }
    if (!first) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
    first = false;
  }
  return text + "\n";
}

// The output that the option names, or null.
const report::Output* output_named(std::string_view option) {
  for (const report::Output& output : report::outputs()) {
    if (!output.option.empty() && output.option == option) return &output;
  }
  return nullptr;
}

}  // namespace

std::string usage() {
  std::string text(kUsageHead);
  for (const report::Output& output : report::outputs()) {
    if (!output.option.empty())
      text += help_entry(std::string(output.option) + " FILE", output.help);
  }
  for (const OptionHelp& option : kOtherOptions) text += help_entry(option.flag, option.help);
  return text;
}

CommandLine parse_options(int argc, const char* const* argv) {
  CommandLine command;
  Options& options = command.options;
  std::vector<std::string> names;
  bool options_ended = false;
  std::optional<bool> questions;  // the last of -q and --questions
  bool check = false;
  auto usage_error = [&command](const std::string& why) {
    command.action = CommandLine::Action::usage_error;
    command.error = why;
    return command;
  };
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (options_ended || arg == "-" || arg.substr(0, 1) != "-") {
      names.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    std::string_view key = arg;
    std::optional<std::string> value;
    if (const auto eq = arg.find('='); arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
      key = arg.substr(0, eq);
      value = std::string(arg.substr(eq + 1));
    }
    const report::Output* output = output_named(key);
    const bool takes_value = output != nullptr || key == "--crs" || key == "--points" ||
                             key == "--times" || key == "--contour-interval" || key == "--wells" ||
                             key == "--well-function" || key == "--boundary" || key == "--title" ||
                             key == "--units";
    if (!takes_value && value)
      return usage_error("option '" + std::string(key) + "' takes no value");
    if (takes_value && !value) {
      if (k + 1 >= argc) {
        return usage_error("option '" + std::string(key) + "' needs " +
                           (output != nullptr                       ? "a file name"
                            : key == "--times"                      ? "a list of times"
                            : key == "--points" || key == "--wells" ? "a file name"
                            : key == "--well-function"              ? "series or exact"
                            : key == "--units"                      ? "us or si"
                            : key == "--boundary"                   ? "KIND:E1,N1,E2,N2"
                                                                    : "a value"));
      }
      value = argv[++k];
    }
    if (output != nullptr) {
      options.files.insert_or_assign(std::string(key), *value);
    } else if (key == "--crs") {
      options.crs = *value;
    } else if (key == "--check") {
      check = true;
    } else if (key == "--contour-interval") {
      options.contour_interval = *value;
    } else if (key == "--map-axes") {
      options.map_axes = true;
    } else if (key == "--title") {
      options.title = *value;
    } else if (key == "--points") {
      options.points_file = *value;
    } else if (key == "--times") {
      options.times = *value;
    } else if (key == "--wells") {
      options.wells_file = *value;
    } else if (key == "--well-function") {
      options.well_function = *value;
    } else if (key == "--units") {
      options.units = *value;
    } else if (key == "--boundary") {
      options.boundaries.push_back(*value);
    } else if (key == "-q" || key == "--quiet") {
      questions = false;
    } else if (key == "--questions") {
      questions = true;
    } else if (key == "-h" || key == "--help") {
      command.action = CommandLine::Action::help;
    } else if (key == "--version") {
      command.action = CommandLine::Action::version;
    } else {
      return usage_error("unknown option '" + std::string(arg) + "'");
    }
  }
  if (command.action != CommandLine::Action::run) return command;
  if (check) {
    if (names.size() != 1) return usage_error("--check takes one INPUT");
    command.action = CommandLine::Action::check;
    options.input_name = names[0];
    return command;
  }
  for (const report::Output& output : report::outputs()) {
    if (!output.default_name.empty()) {
      options.files.try_emplace(std::string(output.option), output.default_name);
    }
  }
  if (names.size() == 2) {
    options.input_name = names[0];
    options.report_name = names[1];
  } else if (!names.empty()) {
    return usage_error("give both INPUT and REPORT, or neither");
  }
  // Its checks read the input before the run touches any file.
  if (!options.boundaries.empty() && names.empty()) {
    return usage_error("--boundary needs INPUT and REPORT on the command line");
  }
  // A run whose names come from a script should not look as if it waits.
  options.quiet = !questions.value_or(names.empty());
  return command;
}

int finish_without_run(const CommandLine& command, std::string_view version) {
  switch (command.action) {
    case CommandLine::Action::help:
      print(stdout, usage());
      return 0;
    case CommandLine::Action::version:
      print(stdout, "drawdown " + std::string(version) + "\n");
      return 0;
    case CommandLine::Action::usage_error:
      print(stderr, "drawdown: " + command.error + "\n");
      print(stderr, usage());
      return 2;
    case CommandLine::Action::run:
    case CommandLine::Action::check:
      break;
  }
  return -1;
}

}  // namespace driver
