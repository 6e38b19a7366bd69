// The command line. Without arguments the run asks for its two file names;
// everything else of a run is the same whichever way it is started.
#include <cstdio>
#include <string>
#include <string_view>

#include "driver/driver.h"

namespace driver {
namespace {

constexpr std::string_view kUsage =
    "Usage: drawdown [OPTION]... [INPUT REPORT]\n"
    "Predict the drawdown around pumping wells in a confined aquifer.\n"
    "\n"
    "Without INPUT and REPORT the program asks for the two file names.\n"
    "\n"
    "  --grid FILE   write the grid file to FILE instead of ARCFILE\n"
    "  --svg FILE    after a completed run, draw the drawdown map to FILE (SVG)\n"
    "  -q, --quiet   leave out the questions written to the console\n"
    "  -h, --help    show this help and exit\n"
    "      --version show the version and exit\n";

void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

std::string_view usage() {
  return kUsage;
}

Options parse_options(int argc, const char* const* argv) {
  Options options;
  std::vector<std::string> names;
  bool options_ended = false;
  auto usage_error = [&options](const std::string& why) {
    options.action = Options::Action::usage_error;
    options.error = why;
    return options;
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
    const bool takes_value = key == "--grid" || key == "--svg";
    if (!takes_value && value)
      return usage_error("option '" + std::string(key) + "' takes no value");
    if (takes_value && !value) {
      if (k + 1 >= argc) return usage_error("option '" + std::string(key) + "' needs a file name");
      value = argv[++k];
    }
    if (key == "--grid") {
      options.grid_name = *value;
    } else if (key == "--svg") {
      options.svg_name = *value;
    } else if (key == "-q" || key == "--quiet") {
      options.quiet = true;
    } else if (key == "-h" || key == "--help") {
      options.action = Options::Action::help;
    } else if (key == "--version") {
      options.action = Options::Action::version;
    } else {
      return usage_error("unknown option '" + std::string(arg) + "'");
    }
  }
  if (options.action != Options::Action::run) return options;
  if (names.size() == 2) {
    options.input_name = names[0];
    options.report_name = names[1];
  } else if (!names.empty()) {
    return usage_error("give both INPUT and REPORT, or neither");
  }
  return options;
}

int finish_without_run(const Options& options, std::string_view version) {
  switch (options.action) {
    case Options::Action::help:
      print(stdout, kUsage);
      return 0;
    case Options::Action::version:
      print(stdout, "drawdown " + std::string(version) + "\n");
      return 0;
    case Options::Action::usage_error:
      print(stderr, "drawdown: " + options.error + "\n");
      print(stderr, kUsage);
      return 2;
    case Options::Action::run:
      break;
  }
  return -1;
}

}  // namespace driver
