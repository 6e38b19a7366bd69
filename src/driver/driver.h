// The program: the command line, the start of a run, and COMP, which reads the
// model, superposes the wells and writes the outputs as it goes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/run.h"
#include "report/report.h"
#include "textio/textio.h"

namespace driver {

// The values of the input file by index in reading order: 0..10 the settings
// NX .. NWELL, then X, Y and rate of each well, three indices a well.
inline constexpr std::int64_t kSettings = 11;

// A setting of the input given by --set NAME=VALUE: VALUE read by the input
// reader's rules for that setting, used in place of the file's value.
struct SetValue {
  std::string given;    // NAME=VALUE as given
  textio::Value value;  // the integer or single-precision real read
  std::string written;  // VALUE as written, for --check
  bool cut = false;     // an integer cut from a number with a fraction
};
// By setting index; NWELL is never set.
using SetValues = std::array<std::optional<SetValue>, kSettings>;

// What the command line asks of a run.
struct Options {
  std::optional<std::string> input_name, report_name;  // both or neither
  // Output files by option ("--grid", "--svg"): as named on the command line,
  // else an output's default name; an output without either is not written.
  std::map<std::string, std::string, std::less<>> files;
  bool quiet = false;              // leave out the console questions
  std::optional<std::string> crs;  // the grid's coordinate system, as given
  // Observation points (--points) and their times (--times), as given.
  std::optional<std::string> points_file, times;
  // The map's contour interval in feet of drawdown (--contour-interval), as
  // given, and its axes in map coordinates (--map-axes).
  std::optional<std::string> contour_interval;
  bool map_axes = false;
  std::optional<std::string> title;  // the figures' title (--title)
  // Scheduled wells (--wells) and the well function (--well-function), as
  // given.
  std::optional<std::string> wells_file, well_function;
  // Straight boundaries (--boundary), as given, in order.
  std::vector<std::string> boundaries;
  // The run's units (--units us or si), as given.
  std::optional<std::string> units;
  // The input's values given on the command line (--set); the last for a name.
  SetValues set{};
};

// Where the values stood in the input file, as the reader told them: for the
// notes after a failure report.
struct InputLines {
  std::array<std::int32_t, 11> setting{};  // the lines of NX .. NWELL; 0 until read
  std::int32_t crowded = 0;                // the first line holding more than one number
  std::int32_t crowded_numbers = 0;
  bool existed = true;  // false: the input file was missing and the run made it
};

// A run as the driver holds it: the command line, the outputs' settings drawn
// from it (the file names as given or answered among them), where the input's
// values stood, and the model. driver::run owns one for the whole run, and
// --check one for its notes.
struct Session {
  Options options;
  report::Settings report;
  InputLines input_lines;
  model::Run run;
};

// ---- Whole runs -------------------------------------------------------------
// The program: a run as its command line asks. It ends the process, except
// where an exit hook stands in for that end (textio/internal.h).
int run(int argc, char** argv);

struct WellsRequest;

// Reads the rest of the model from unit 11, places the scheduled wells,
// superposes every source over the grid and writes the report (unit 12) and
// the grid file (unit 14). With `last`, nothing is computed after the grid,
// and the engine's helpers may go while the map is written.
void COMP(Session& session, const WellsRequest& wells, bool last = false);

// One question of the console questionnaire, unless the run is quiet.
void question(const Options& options, std::string_view text);

// ---- Command line -----------------------------------------------------------
struct CommandLine {
  // refused: a value the options cannot take, told in one line
  enum class Action : std::uint8_t { run, help, version, usage_error, check, refused };
  Action action = Action::run;
  Options options;    // for a run; for check, the input name alone
  std::string error;  // for usage_error and refused
};
// GNU conventions: --opt value, --opt=value, "--" ends the options. Every
// output's option comes from the table of outputs.
CommandLine parse_options(int argc, const char* const* argv);
// For help, version, usage errors and refusals: prints what they print and
// gives the exit status (0, 0, 2, 2); -1 for a run.
int finish_without_run(const CommandLine& command, std::string_view version);
std::string usage();

// ---- The input file explained -----------------------------------------------
std::string value_name(std::int64_t index);  // "S", "X3"
// "storage coefficient"; a unit by the run's units.
std::string value_meaning(std::int64_t index, model::Units units = model::Units::us);
// For the notes: "S (storage coefficient)", "Y of well 3 of 5".
std::string value_label(std::int64_t index, std::int32_t NWELL);
// A value as the program uses it: the integer, or the shortest decimal that
// gives the float (or the double) back.
std::string shown(std::int32_t value);
std::string shown(float value);
std::string shown(double value);
// For the listings of --check: the text filled with blanks to the width, on
// the left with `right`.
std::string padded(std::string text, std::size_t width, bool right = false);
// "no", "one" .. "nine", then digits.
std::string count_of(std::int64_t n);

// Reads the next value of unit 11 into the target and keeps where it stood
// (remember_place); a setting given by --set then takes the command line's
// value.
void read_value(Session& session, std::int32_t& target);
void read_value(Session& session, float& target);
void remember_place(InputLines& lines, const textio::ReadPlace& place);
// The next value of an input held as lines in memory, from line `taken` on,
// read as the reader reads unit 11; place follows it as it does a run's.
textio::Scanned scan_held_lines(const std::vector<std::string>& lines, std::size_t& taken,
                                textio::Target target, textio::ReadPlace& place);
// A file name as textio::connect takes it (no leading blanks, no trailing
// blanks or NULs); and as the notes show it, cut when long.
std::string_view connected_name(std::string_view name);
std::string shown_name(std::string_view name);
// Whether the named file exists now, for InputLines::existed.
bool file_exists(std::string_view name);

// ---- Values of the input from the command line (set_values.cpp) ----------
// One --set NAME=VALUE into values, or why it cannot be taken: an unknown
// name, NWELL, no value, more than one value, or a VALUE that the input
// reader would refuse for that setting (its type and range).
std::string parse_set_value(std::string_view given, SetValues& values);
// The setting's value from the command line, when it has one.
void apply_set_value(const SetValues& values, std::int64_t index, std::int32_t& target);
void apply_set_value(const SetValues& values, std::int64_t index, float& target);
// Where a value came from for a message: "line 7", or "--set T=2000".
std::string value_origin(const SetValues& values, std::int64_t index, std::int64_t line);
// For the report: one line for each setting from the command line, its value
// as used and its option, in reading order; none without --set.
std::vector<std::string> set_values_lines(const SetValues& values);
// Why an input value as written was refused by the reader (failure 59 or 64).
std::string read_fault(std::int64_t index, int failure, std::string_view written);

// The lines after a failure's traceback: the value of the input file or the
// file name that caused it, and what to do; none for a failure of another
// kind. place: the reader's last statement on the failure's unit.
std::vector<std::string> failure_notes(const Session& session, const textio::Failure& failure,
                                       const textio::ReadPlace& place);

// drawdown --check INPUT: every value with its line, name and meaning as a
// run reads it, then what runs but is probably not meant; for an input that a
// run fails on, that run's notes. Creates and writes no file and reads no
// console. The exit status: 0, 1 with warnings, else the failing run's.
int check(std::string_view input_name);
// ---- Observation points and times (points_input.cpp) ----------------------
inline constexpr std::size_t kMaxPoints = 10000;
inline constexpr std::size_t kMaxTimes = 1000;
inline constexpr std::size_t kMaxNameBytes = 200;

// A point as its file gives it: in node units, or on the map, whose node
// units follow once XLL, YLL and DX are read.
struct PointEntry {
  std::string name;
  bool on_map = false;
  float x = 0.0F, y = 0.0F;  // node units
  // On the map: the text's nearest double, so that x is rounded once.
  double easting = 0.0, northing = 0.0;
};

// --points and --times as checked before the run touches any file.
struct PointsRequest {
  std::optional<std::vector<PointEntry>> points;  // without: the wells
  std::optional<std::vector<float>> times;        // ascending, each once
};

// Reads and checks the points file and the times list of the options into
// the request. Empty when both are fine, else the one line for standard
// error: "FILE:LINE: what is wrong" or "--times: what is wrong".
std::string check_points_options(const Options& options, PointsRequest& request);
// Empty, or the line that refuses two names of one file among the files the
// run writes and those it reads, when the command line names them all.
std::string check_distinct_files(const Options& options, report::Settings settings);
std::string read_points(const std::string& file, std::vector<PointEntry>& points);
std::string parse_times(std::string_view list, std::vector<float>& times);

// After the grid is complete: the points and times of the run and, when an
// output wants them, their drawdowns.
void observe_points(model::Run& run, const report::Settings& settings,
                    const PointsRequest& request);
// Whether observe_points() has drawdowns to compute.
bool points_wanted(const report::Settings& settings, const PointsRequest& request);

// ---- Scheduled wells (wells_input.cpp) -------------------------------------
inline constexpr std::size_t kMaxScheduledWells = 9999;
inline constexpr std::size_t kMaxScheduleRows = 100000;

// A well of the wells file as given: in node units, or on the map, whose node
// units follow once XLL, YLL and DX are read.
struct WellEntry {
  std::string name;
  bool on_map = false;
  float x = 0.0F, y = 0.0F;              // node units
  double easting = 0.0, northing = 0.0;  // on the map: the text's nearest double
  std::vector<model::Step> steps;        // starts 0 or more, strictly increasing
  std::vector<int> lines;                // each step's line in the file, for --check
};

// A boundary as --boundary gives it: its kind and two points on the map, with
// the option's text and the four numbers as written, for messages and the
// report.
struct BoundaryEntry {
  model::BoundaryKind kind = model::BoundaryKind::no_flow;
  double E1 = 0.0, N1 = 0.0, E2 = 0.0, N2 = 0.0;
  std::string given;
  std::array<std::string, 4> written;
};

// --wells, --well-function and --boundary as checked before the run touches
// any file: what the run's sources need beside the input file.
struct WellsRequest {
  model::Units units = model::Units::us;  // of every value: the input's, the wells file's
  std::vector<WellEntry> wells;           // empty without --wells
  model::WellFunction function = model::WellFunction::series;
  std::vector<BoundaryEntry> boundaries;  // none, one or two
  // The latest time anything is computed for (TDAYS or a later time of the
  // points), for the depth of a strip's images; 0: TDAYS.
  float latest_time = 0.0F;
  // The observation points of --points, which a strip's images must reach too.
  std::vector<PointEntry> points;
};

// Once the input's settings and wells are read and the wells placed: the
// boundaries in node units, the side of each that holds the wells and, for a
// strip, the depth of its images, into run.boundaries.
void place_boundaries(model::Run& run, const WellsRequest& request);

// --boundary of the options into the request, checked before the run touches
// any file: the option's own faults, then, with the input file read as
// --check reads it and the wells and points placed as the run places them,
// every fault place_boundaries() would meet. Empty when fine, else the one
// line for standard error: "--boundary 'GIVEN': what is wrong", or
// "FILE:LINE: what is wrong" for a well or point. An input that a run fails
// on is left to the run.
std::string check_boundaries(const Options& options, const PointsRequest& points,
                             WellsRequest& request);
// For a caller that holds the model itself: the --boundary texts parsed,
// checked and placed for this run as a run has them, into b. The request's
// wells name the scheduled wells, its points and latest_time are the call's;
// faults name no file. Empty when placed, else what is wrong.
std::string place_given_boundaries(const std::vector<std::string>& given, const model::Run& run,
                                   WellsRequest& request, model::Boundaries& b);
// For --check: each boundary as read, one a line; empty without --boundary.
std::string boundaries_listing(const WellsRequest& request);
// The input file read read-only as --check reads it, in run.units, with the
// values of --set: the settings and wells into run, and the line of X of each
// well; false where a run would fail.
bool read_input_as_checked(std::string_view input_name, const SetValues& set, model::Run& run,
                           std::vector<std::int64_t>& well_lines);

// Reads and checks the units, the wells file and the well function of the
// options into the request. Empty when fine, else the one line for standard
// error: "FILE:LINE: what is wrong", or "--units: what is wrong" or
// "--well-function: what is wrong".
std::string check_wells_options(const Options& options, WellsRequest& request);
// The wells file, whose rate column is rate_gpd in US units and
// rate_m3_per_day in SI; the other units' column is refused by name.
std::string read_wells(const std::string& file, std::vector<WellEntry>& wells,
                       model::Units units = model::Units::us);
// The units of --units (US without it), or why they are refused.
std::string units_of(const Options& options, model::Units& units);
// The wells file's rate column in these units.
std::string_view rate_column(model::Units units);

// Once XLL, YLL and DX are read: the scheduled wells into run.scheduled, with
// node units and map coordinates converted as the points' are (formed in
// double, rounded once), and the well function into run.well_function.
void place_wells(model::Run& run, const WellsRequest& request);
// For --check: each scheduled well in file order with its position as read and
// its steps, one a line, then the well function; empty without --wells and
// --well-function.
std::string wells_listing(const Options& options, const WellsRequest& request);

// drawdown --check [--wells FILE] [--well-function F] INPUT: check(input) with
// the wells file and the function checked first, refused as a run refuses
// them (the one line on standard error, status 2), and the scheduled wells
// listed after the input's values.
int check(const Options& options);

}  // namespace driver
