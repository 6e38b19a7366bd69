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

// Turns the argument vector into a CommandLine and handles the actions that need no run.
// parse_options looks up each option among the report's outputs first and then in kOtherOptions,
// whose functions write through a Parsing into the command being built; the names, the defaults
// and the choice between run and check are settled after the last argument. usage() walks the same
// two tables, so an entry added to either is both parsed and listed. finish_without_run then
// prints help, version or error and gives the exit status, or -1 where work remains.
constexpr std::string_view kUsageHead =
    "Usage: drawdown [OPTION]... [INPUT REPORT]\n"
    "  or:  drawdown --check [--units U] [--wells FILE] [--well-function F] [--set NAME=VALUE]...\n"
    "            INPUT\n"
    "Predict the drawdown around pumping wells in a confined aquifer.\n"
    "\n"
    "Without INPUT and REPORT the program asks for the two file names.\n"
    "\n";
constexpr std::size_t kHelpColumn = 16;
constexpr std::size_t kWidth = 79;

// The length is passed along, so the text needs no terminating null; the flush puts it out before
// anything written later to another stream.
void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// "  FLAG  help", the help in a column of its own and wrapped to the width; a
// flag too long for its column has the help begin on the next line.
std::string help_entry(std::string_view flag, std::string_view help) {
  std::string text = "  " + std::string(flag) + " ";
  // "--points FILE" has 13 characters, which makes 16 with the blanks, and its help follows on the
  // same line. "--set NAME=VALUE" has 16, which makes 19, so its last blank becomes the line
  // break.
  if (text.size() > kHelpColumn) text.back() = '\n';
  std::size_t column = text.back() == '\n' ? 0 : text.size();
  const auto indent = [&] {
    if (column < kHelpColumn) text.append(kHelpColumn - column, ' ');
    column = kHelpColumn;
  };
  indent();
  bool first = true;
  while (!help.empty()) {
    // With no blank left find gives npos, and the minimum makes the rest of the text the last
    // word. The minimum two lines below keeps remove_prefix from going past the end.
    const std::size_t end = std::min(help.find(' '), help.size());
    const std::string_view word = help.substr(0, end);
    help.remove_prefix(std::min(end + 1, help.size()));
    // The 1 is the blank before the word. At column 70 a word of 8 ends at 79 and stays, one of 9
    // wraps. The first word of a line is not tested, as another break would gain it no room.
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

// What the options of one command line gather as they are parsed.
struct Parsing {
  CommandLine& command;
  // Empty when neither was given; the questions are then asked only if the command line holds no
  // names.
  std::optional<bool> questions{};  // the last of -q and --questions
  // Held apart from the action until the arguments are all read, so that --help or --version wins
  // over --check in either order.
  bool check = false;
};

// An option that names no output file: its names, its value's form in the
// usage text (none for a switch), what a missing value should have been, its
// line of help, and how it goes into the command line; a parse that says what
// is wrong refuses the command line with that line alone.
struct OtherOption {
  std::string_view name;
  std::string_view short_name = {};
  std::string_view value = {};
  std::string_view needs = {};
  std::string_view help;
  // Gives an empty string when the value is accepted. The entries are lambdas without captures, so
  // whatever they change has to be reached through the Parsing.
  std::string (*parse)(Parsing& parsing, const std::string& value);
};

Options& options_of(Parsing& p) {
  return p.command.options;
}

// The order here is the order in the help text. Values are stored as text without a check, except
// for --set, which is read on the spot. A repeated option replaces its earlier value, but each
// --boundary is added to the list.
constexpr OtherOption kOtherOptions[] = {
    {.name = "--points",
     .value = "FILE",
     .needs = "a file name",
     .help = "drawdown at the points of FILE (CSV: name,x,y in node units or "
             "name,easting,northing), for --table and --hydrograph; without it, at the wells",
     .parse =
         [](Parsing& p, const std::string& v) {
           options_of(p).points_file = v;
           return std::string();
         }},
    {.name = "--times",
     .value = "LIST",
     .needs = "a list of times",
     .help = "times in days for the points: 0.1,1,10,30 or FROM:TO:N (N times evenly spaced in "
             "the logarithm)",
     .parse =
         [](Parsing& p, const std::string& v) {
           options_of(p).times = v;
           return std::string();
         }},
    {.name = "--wells",
     .value = "FILE",
     .needs = "a file name",
     .help = "scheduled wells of FILE (CSV: name,x,y,start_days,rate_gpd in node units or "
             "name,easting,northing,start_days,rate_gpd): from each row's start on, that well "
             "pumps the row's rate (rate_m3_per_day with --units si)",
     .parse =
         [](Parsing& p, const std::string& v) {
           options_of(p).wells_file = v;
           return std::string();
         }},
    {.name = "--well-function",
     .value = "F",
     .needs = "series or exact",
     .help = "W(u) as the truncated series (series, the default) or the exponential integral "
             "(exact)",
     .parse =
         [](Parsing& p, const std::string& v) {
           options_of(p).well_function = v;
           return std::string();
         }},
    {.name = "--boundary",
     .value = "KIND:E1,N1,E2,N2",
     .needs = "KIND:E1,N1,E2,N2",
     .help = "a straight boundary through two points on the map, KIND constant-head (a river in "
             "full contact) or no-flow (a fault); once, or twice parallel or at right angles; "
             "needs INPUT and REPORT",
     .parse =
         [](Parsing& p, const std::string& v) {
           options_of(p).boundaries.push_back(v);
           return std::string();
         }},
    {.name = "--set",
     .value = "NAME=VALUE",
     .needs = "NAME=VALUE",
     .help = "use VALUE for the input's value NAME (NX NY NDIG IDISP XLL YLL T S TDAYS DX), "
             "read as the input file's line would be, in place of the file's; repeatable",
     .parse = [](Parsing& p,
                 const std::string& v) { return parse_set_value(v, options_of(p).set); }},
    {.name = "--crs",
     .value = "CODE",
     .needs = "a value",
     .help = "write the grid file's coordinate system (an authority code such as EPSG:2227, or "
             "the WKT or PROJJSON of a projected system) beside it, as NAME.prj",
     .parse =
         [](Parsing& p, const std::string& v) {
           options_of(p).crs = v;
           return std::string();
         }},
    {.name = "--contour-interval",
     .value = "FEET",
     .needs = "a value",
     .help = "contour the map every FEET feet of drawdown (metres with --units si)",
     .parse =
         [](Parsing& p, const std::string& v) {
           options_of(p).contour_interval = v;
           return std::string();
         }},
    {.name = "--units",
     .value = "U",
     .needs = "us or si",
     .help = "the units of every value: us (the default; T in gpd/ft, rates in gpd, lengths and "
             "drawdowns in feet) or si (T in m2/day, rates in m3/day, lengths and drawdowns in "
             "metres)",
     .parse =
         [](Parsing& p, const std::string& v) {
           options_of(p).units = v;
           return std::string();
         }},
    {.name = "--map-axes",
     .help = "label the map's axes in the grid file's map coordinates",
     .parse =
         [](Parsing& p, const std::string&) {
           options_of(p).map_axes = true;
           return std::string();
         }},
    {.name = "--title",
     .value = "TEXT",
     .needs = "a value",
     .help = "the title of the map and the hydrograph in place of their own",
     .parse =
         [](Parsing& p, const std::string& v) {
           options_of(p).title = v;
           return std::string();
         }},
    {.name = "--check",
     .help = "list every value of INPUT as a run reads it, with warnings, and the wells of "
             "--wells; write no file",
     .parse =
         [](Parsing& p, const std::string&) {
           p.check = true;
           return std::string();
         }},
    {.name = "--quiet",
     .short_name = "-q",
     .help = "leave out the questions written to the console",
     .parse =
         [](Parsing& p, const std::string&) {
           p.questions = false;
           return std::string();
         }},
    {.name = "--questions",
     .help = "write them also when INPUT and REPORT are given",
     .parse =
         [](Parsing& p, const std::string&) {
           p.questions = true;
           return std::string();
         }},
    {.name = "--help",
     .short_name = "-h",
     .help = "show this help and exit",
     .parse =
         [](Parsing& p, const std::string&) {
           // Parsing goes on after this, so an unknown option further on still gives a usage error
           // in place of the help. Of --help and --version the later one holds.
           p.command.action = CommandLine::Action::help;
           return std::string();
         }},
    {.name = "--version",
     .help = "show the version and exit",
     .parse =
         [](Parsing& p, const std::string&) {
           p.command.action = CommandLine::Action::version;
           return std::string();
         }},
};

// Names match whole and in their exact case. The test for an empty short name keeps an empty key
// from matching the options that have none.
const OtherOption* other_option(std::string_view key) {
  for (const OtherOption& option : kOtherOptions) {
    if (key == option.name || (!option.short_name.empty() && key == option.short_name))
      return &option;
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
  for (const OtherOption& option : kOtherOptions) {
    std::string flag(option.name);
    if (!option.short_name.empty()) flag = std::string(option.short_name) + ", " + flag;
    if (!option.value.empty()) flag += " " + std::string(option.value);
    text += help_entry(flag, option.help);
  }
  return text;
}

// Options and names may come in any mix. The first fault ends the parsing, so a command that comes
// back with an error has its options only partly filled.
CommandLine parse_options(int argc, const char* const* argv) {
  CommandLine command;
  Options& options = command.options;
  Parsing parsing{command};
  std::vector<std::string> names;
  bool options_ended = false;
  auto usage_error = [&command](const std::string& why) {
    command.action = CommandLine::Action::usage_error;
    command.error = why;
    return command;
  };
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    // A lone dash and an empty argument count as names, as does everything after "--", so a file
    // whose name starts with a dash can still be given.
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
    // Only long options are split, and at the first equals sign: --set=T=2000 gives the key --set
    // and the value T=2000. --title= gives an empty value, which still counts as given, so the
    // next argument is not taken for it.
    if (const auto eq = arg.find('='); arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
      key = arg.substr(0, eq);
      value = std::string(arg.substr(eq + 1));
    }
    const report::Output* output = report::output_named(key);
    // An output's option would hide an entry of the same name in kOtherOptions. Past the check
    // below exactly one of the two pointers is set, and the code after it relies on that when it
    // reads other wherever output is null.
    const OtherOption* other = output == nullptr ? other_option(key) : nullptr;
    if (output == nullptr && other == nullptr)
      return usage_error("unknown option '" + std::string(arg) + "'");
    const bool takes_value = output != nullptr || !other->value.empty();
    if (!takes_value && value)
      return usage_error("option '" + std::string(key) + "' takes no value");
    if (takes_value && !value) {
      if (k + 1 >= argc) {
        return usage_error("option '" + std::string(key) + "' needs " +
                           std::string(output != nullptr ? "a file name" : other->needs));
      }
      // The next argument is taken as it stands, even if it starts with a dash, and k moves past
      // it so that it is not parsed again.
      value = argv[++k];
    }
    if (output != nullptr) {
      options.files.insert_or_assign(std::string(key), *value);
    } else if (std::string why = other->parse(parsing, value.value_or("")); !why.empty()) {
      command.action = CommandLine::Action::refused;
      command.error = why;
      return command;
    }
  }
  // Help and version are settled before the names are counted, so --help with a single name still
  // shows the help.
  if (command.action != CommandLine::Action::run) return command;
  if (parsing.check) {
    if (names.size() != 1) return usage_error("--check takes one INPUT");
    command.action = CommandLine::Action::check;
    options.input_name = names[0];
    return command;
  }
  for (const report::Output& output : report::outputs()) {
    if (!output.default_name.empty()) {
      // try_emplace leaves a file given on the command line alone; the default only fills a gap.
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
  options.quiet = !parsing.questions.value_or(names.empty());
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
      // The usage goes to stderr here, so a script that reads stdout gets nothing from it. A
      // refused value, below, prints its one line only.
      print(stderr, usage());
      return 2;
    case CommandLine::Action::refused:
      print(stderr, "drawdown: " + command.error + "\n");
      return 2;
    // Both are named in place of a default label, so that a compiler which checks switches can
    // point out an action added later.
    case CommandLine::Action::run:
    case CommandLine::Action::check:
      break;
  }
  return -1;
}

}  // namespace driver
