// The run: model input, superposition of the wells and the two outputs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace driver {

using model::WellTable;

// Reads the rest of the model from unit 11, superposes every well over the
// grid and writes the report (unit 12) and the grid file (unit 14).
void COMP(std::int32_t NX, std::int32_t NY, std::int32_t NDIG, std::int32_t IDISP,
          model::DrawdownGrid& DRAW);

// Leaves out (quiet) or writes the console questions of the run.
void set_quiet(bool quiet);
// One question of the console questionnaire, unless the run is quiet.
void question(std::string_view text);

// Draws the finished grid of a completed run as an SVG map on the given unit.
void write_picture(int unit, std::int32_t NX, std::int32_t NY, std::int32_t IDISP,
                   model::DrawdownGrid& DRAW);

// ---- Command line -----------------------------------------------------------
struct Options {
  enum class Action : std::uint8_t { run, help, version, usage_error };
  Action action = Action::run;
  std::optional<std::string> input_name, report_name;  // both or neither
  std::string grid_name = "ARCFILE";
  std::optional<std::string> svg_name;
  bool quiet = false;
  std::string error;  // for usage_error
};
// GNU conventions: --opt value, --opt=value, "--" ends the options.
Options parse_options(int argc, const char* const* argv);
// For help, version and usage errors: prints what they print and gives the exit
// status (0, 0, 2); -1 for a run.
int finish_without_run(const Options& options, std::string_view version);
std::string_view usage();

// ---- Whole runs -------------------------------------------------------------
// The program: a run as its command line asks. It ends the process, except
// where an exit hook stands in for that end (textio/internal.h).
int run(int argc, char** argv);
// COMP's settings, working values and well table back to zero, for a further
// run in the same process.
void reset_for_next_run();

}  // namespace driver
