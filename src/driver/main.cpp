// The run: two file names from the keyboard, the connections, the four grid
// options from the input file, then COMP does the rest; outputs drawn from the
// finished run come last.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "driver/driver.h"
#include "model/run.h"
#include "report/report.h"
#include "textio/textio.h"

namespace {

using driver::question;
using textio::kConsoleIn;
using textio::kConsoleOut;
using textio::kInputUnit;

constexpr textio::Layout kInputPrompt =
    textio::layout(R"~("Enter filename of the input file", /, $)~");
constexpr textio::Layout kReportPrompt = textio::layout(R"~("Enter output file name:", /, $)~");

void read_names(model::Run& run) {
  if (run.options.input_name) {
    run.input_name = *run.options.input_name;
    run.report_name = *run.options.report_name;
    return;
  }
  textio::write(kConsoleOut, kInputPrompt);
  textio::read_name(kConsoleIn, run.input_name);
  textio::write(kConsoleOut, kReportPrompt);
  textio::read_name(kConsoleIn, run.report_name);
}

void read_grid_options(model::Run& run) {
  question(run, "NUMBER OF NODES IN  X  DIRECTION");
  question(run, "IS VARIABLE FROM 1 TO 300 NODES");
  question(run, "IN  Y  DIRECTION IS VARIABLE");
  question(run, "FROM  1  TO  300 .");
  question(run, "    ");
  question(run, "    ");
  question(run, "ORIGIN OF GRID SYSTEM IS LOCATED");
  question(run, "AT THE LOWER LEFT HAND CORNER.");
  question(run, "    ");
  question(run, "    ");
  question(run, "HOW MANY NODES ARE REQUIRED IN THE  X  DIRECTION");
  question(run, "enter value from 1 to 300");
  driver::read_value(run, run.NX);
  question(run, "HOW MANY NODES ARE REQUIRED IN THE  Y  DIRECTION");
  question(run, "enter value from 1 to 300");
  driver::read_value(run, run.NY);
  question(run, "HOW MANY DIGITS ARE REQUIRED TO THE ");
  question(run, "RIGHT OF THE DECIMAL 1 OR 2");
  driver::read_value(run, run.NDIG);
  question(run, "DISPLAY ACTUAL DRAWDOWNS (ENTER 1)");
  question(run, "DISPLAY 1/10 DRAWDOWNS (ENTER 2)");
  driver::read_value(run, run.IDISP);
}

// The points, the times, the scheduled wells, the well function and the
// coordinate system as the options give them;
// empty, or the one line that says what is wrong.
std::string check_options(model::Run& run, driver::PointsRequest& points,
                          driver::WellsRequest& wells) {
  if (std::string why = driver::check_points_options(run.options, points); !why.empty()) {
    return why;
  }
  if (std::string why = driver::check_wells_options(run.options, wells); !why.empty()) {
    return why;
  }
  run.well_function = wells.function;
  if (const auto& given = run.options.contour_interval) {
    char* end = nullptr;
    const double feet = std::strtod(given->c_str(), &end);
    if (given->empty() || *end != '\0' || !std::isfinite(feet) || !(feet > 0.0) ||
        !std::isfinite(static_cast<float>(feet))) {
      return "--contour-interval: '" + *given + "': give a positive number of feet";
    }
    run.contour_feet = feet;
  }
  if (run.options.crs) {
    const report::Crs crs = report::crs_from_code(*run.options.crs);
    if (crs.wkt.empty()) return "--crs: '" + *run.options.crs + "': " + crs.error;
    run.grid_crs_wkt = crs.wkt;
  }
  return {};
}

// A refused option: one line, status 2, no file touched.
int refuse(const std::string& why) {
  const std::string line = "drawdown: " + why + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return 2;
}

// After a failure's traceback, the notes on its cause; ended with the run, so
// that no note refers to a run that is gone.
struct NotesOnFailure {
  explicit NotesOnFailure(const model::Run& run) {
    textio::set_failure_note([&run](const textio::Failure& failure) {
      const int unit = failure.unit != 0 ? failure.unit : kInputUnit;
      return driver::failure_notes(run, failure, textio::last_read(unit));
    });
  }
  ~NotesOnFailure() { textio::set_failure_note(nullptr); }
  NotesOnFailure(const NotesOnFailure&) = delete;
  NotesOnFailure& operator=(const NotesOnFailure&) = delete;
};

}  // namespace

int driver::run(int argc, char** argv) {
  const driver::CommandLine command = driver::parse_options(argc, argv);
  if (command.action == driver::CommandLine::Action::check) {
    return driver::check(command.options);
  }
  if (command.action != driver::CommandLine::Action::run) {
    return driver::finish_without_run(command, DRAWDOWN_VERSION);
  }
  // The run's storage lives for the whole run; only the observation points'
  // drawdowns are allocated later, once the grid is complete.
  model::Run run;
  run.options = command.options;
  driver::PointsRequest points;
  driver::WellsRequest wells;
  // Everything the options ask for is checked before any file is touched.
  if (const std::string why = check_options(run, points, wells); !why.empty()) return refuse(why);

  textio::start_run();
  textio::ActiveRoutine guard("main", "main.cpp", __LINE__);
  const NotesOnFailure notes(run);

  read_names(run);
  run.input_lines.existed = driver::file_exists(run.input_name);
  textio::connect(kInputUnit, run.input_name);
  for (const report::Output& output : report::outputs()) {
    const std::optional<std::string> file = report::output_file(output, run);
    if (output.when == report::When::during_run && file) textio::connect(output.unit, *file);
  }
  read_grid_options(run);
  // Parked helper threads would each have to be woken to end the process, so
  // they go once the last drawdowns are computed.
  driver::COMP(run, wells, !driver::points_wanted(run, points));
  driver::observe_points(run, points);
  model::release_superpose();

  for (const report::Output& output : report::outputs()) {
    const std::optional<std::string> file = report::output_file(output, run);
    if (output.when != report::When::after_run || !file) continue;
    output.write(output.unit, *file, run);
  }
  textio::normal_end();
}

// The fuzz build drives runs from an entry of its own.
#ifndef DRAWDOWN_NO_MAIN
int main(int argc, char** argv) {
  return driver::run(argc, argv);
}
#endif
