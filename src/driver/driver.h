// The program: the command line, the start of a run, and COMP, which reads the
// model, superposes the wells and writes the outputs as it goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/run.h"

namespace driver {

// ---- Whole runs -------------------------------------------------------------
// The program: a run as its command line asks. It ends the process, except
// where an exit hook stands in for that end (textio/internal.h).
int run(int argc, char** argv);

// Reads the rest of the model from unit 11, superposes every well over the
// grid and writes the report (unit 12) and the grid file (unit 14).
void COMP(model::Run& run);

// One question of the console questionnaire, unless the run is quiet.
void question(const model::Run& run, std::string_view text);

// ---- Command line -----------------------------------------------------------
struct CommandLine {
  enum class Action : std::uint8_t { run, help, version, usage_error };
  Action action = Action::run;
  model::Options options;  // for a run
  std::string error;       // for usage_error
};
// GNU conventions: --opt value, --opt=value, "--" ends the options. Every
// output's option comes from the table of outputs.
CommandLine parse_options(int argc, const char* const* argv);
// For help, version and usage errors: prints what they print and gives the exit
// status (0, 0, 2); -1 for a run.
int finish_without_run(const CommandLine& command, std::string_view version);
std::string usage();

}  // namespace driver
