// The run: two file names from the keyboard, the connections, the four grid
// options from the input file, then COMP does the rest; outputs drawn from the
// finished run come last.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "driver/driver.h"
#include "model/engine.h"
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

void read_names(const driver::Options& options, report::Settings& settings) {
  if (options.input_name) {
    settings.input_name = *options.input_name;
    settings.report_name = *options.report_name;
    return;
  }
  textio::write(kConsoleOut, kInputPrompt);
  textio::read_name(kConsoleIn, settings.input_name);
  textio::write(kConsoleOut, kReportPrompt);
  textio::read_name(kConsoleIn, settings.report_name);
}

void read_grid_options(driver::Session& session) {
  const driver::Options& options = session.options;
  model::Run& run = session.run;
  question(options, "NUMBER OF NODES IN  X  DIRECTION");
  question(options, "IS VARIABLE FROM 1 TO 300 NODES");
  question(options, "IN  Y  DIRECTION IS VARIABLE");
  question(options, "FROM  1  TO  300 .");
  question(options, "    ");
  question(options, "    ");
  question(options, "ORIGIN OF GRID SYSTEM IS LOCATED");
  question(options, "AT THE LOWER LEFT HAND CORNER.");
  question(options, "    ");
  question(options, "    ");
  question(options, "HOW MANY NODES ARE REQUIRED IN THE  X  DIRECTION");
  question(options, "enter value from 1 to 300");
  driver::read_value(session, run.NX);
  question(options, "HOW MANY NODES ARE REQUIRED IN THE  Y  DIRECTION");
  question(options, "enter value from 1 to 300");
  driver::read_value(session, run.NY);
  question(options, "HOW MANY DIGITS ARE REQUIRED TO THE ");
  question(options, "RIGHT OF THE DECIMAL 1 OR 2");
  driver::read_value(session, run.NDIG);
  question(options, "DISPLAY ACTUAL DRAWDOWNS (ENTER 1)");
  question(options, "DISPLAY 1/10 DRAWDOWNS (ENTER 2)");
  driver::read_value(session, run.IDISP);
}

// The points, the times, the scheduled wells, the well function, the
// boundaries and the outputs' settings as the options give them;
// empty, or the one line that says what is wrong.
std::string check_options(driver::Session& session, driver::PointsRequest& points,
                          driver::WellsRequest& wells) {
  const driver::Options& options = session.options;
  report::Settings& settings = session.report;
  if (std::string why = model::engine_lanes_refusal(); !why.empty()) return why;
  if (std::string why = driver::check_points_options(options, points); !why.empty()) {
    return why;
  }
  if (std::string why = driver::check_wells_options(options, wells); !why.empty()) {
    return why;
  }
  if (std::string why = driver::check_boundaries(options, points, wells); !why.empty()) {
    return why;
  }
  session.run.well_function = wells.function;
  session.run.units = wells.units;
  settings.units = wells.units;
  settings.files = options.files;
  settings.map_axes = options.map_axes;
  settings.title = options.title;
  settings.points_given = options.points_file.has_value();
  if (const auto& given = options.contour_interval) {
    char* end = nullptr;
    const double feet = std::strtod(given->c_str(), &end);
    if (given->empty() || *end != '\0' || !std::isfinite(feet) || !(feet > 0.0) ||
        !std::isfinite(static_cast<float>(feet))) {
      return "--contour-interval: '" + *given + "': give a positive number of " +
             (wells.units == model::Units::si ? "metres" : "feet");
    }
    settings.contour_feet = feet;
  }
  if (options.crs) {
    const report::Crs crs = report::crs_from_code(*options.crs, wells.units);
    if (crs.wkt.empty()) return "--crs: '" + *options.crs + "': " + crs.error;
    settings.grid_crs = options.crs;
    settings.grid_crs_wkt = crs.wkt;
  }
  return driver::check_distinct_files(options, settings);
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
  explicit NotesOnFailure(const driver::Session& session) {
    textio::set_failure_note([&session](const textio::Failure& failure) {
      const int unit = failure.unit != 0 ? failure.unit : kInputUnit;
      return driver::failure_notes(session, failure, textio::last_read(unit));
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
  report::declare_units();
  // The run's storage lives for the whole run; only the observation points'
  // drawdowns are allocated later, once the grid is complete.
  driver::Session session;
  session.options = command.options;
  const report::Settings& settings = session.report;
  driver::PointsRequest points;
  driver::WellsRequest wells;
  // The checks wait on files and on the companion program, so an interrupt
  // ends them as it ends the run.
  textio::start_run();
  // Everything the options ask for is checked before any file is touched.
  if (const std::string why = check_options(session, points, wells); !why.empty()) {
    return refuse(why);
  }

  textio::ActiveRoutine guard("main", "main.cpp", __LINE__);
  const NotesOnFailure notes(session);

  read_names(session.options, session.report);
  session.input_lines.existed = driver::file_exists(settings.input_name);
  textio::connect(kInputUnit, settings.input_name);
  for (const report::Output& output : report::outputs()) {
    const std::optional<std::string> file = report::output_file(output, settings);
    if (!file) continue;
    // Every output's file is locked before anything is written to any.
    if (output.when == report::When::during_run) {
      textio::connect(output.unit, *file);
    } else {
      textio::reserve_file(output.unit, *file);
    }
  }
  read_grid_options(session);
  // Parked helper threads would each have to be woken to end the process, so
  // they go once the last drawdowns are computed.
  driver::COMP(session, wells, !driver::points_wanted(settings, points));
  // Past the grid, memory that cannot be had ends the run with report 41, the
  // completed records kept and no old output replaced.
  try {
    driver::observe_points(session.run, settings, points);
    model::release_superpose();
    for (const report::Output& output : report::outputs()) {
      const std::optional<std::string> file = report::output_file(output, settings);
      if (output.when != report::When::after_run || !file) continue;
      output.write(output.unit, *file, session.run, settings);
    }
  } catch (const std::bad_alloc&) {
    textio::fail_memory();
  }
  textio::normal_end();
}

// The fuzz build drives runs from an entry of its own.
#ifndef DRAWDOWN_NO_MAIN
int main(int argc, char** argv) {
  return driver::run(argc, argv);
}
#endif
