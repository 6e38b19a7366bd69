// The outputs of a run. The printed report (unit 12) and the grid file (unit
// 14) are written record by record as the run goes, each routine one use of a
// fixed layout; the others are written from the finished run. Every output is
// one row of the table at the end of this header. Each takes the model's run
// and, where the command line shapes it, the outputs' settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/run.h"

namespace report {

// What the outputs need besides the model, as the driver gives it.
struct Settings {
  std::string input_name;   // unit 11, as given or answered; a figure's title shows it
  std::string report_name;  // unit 12
  // Output files by option ("--grid", "--svg"): as named on the command line,
  // else an output's default name; an output without either is not written.
  std::map<std::string, std::string, std::less<>> files;
  std::optional<std::string> grid_crs;    // the grid's coordinate system, as given
  std::string grid_crs_wkt;               // its ESRI WKT; empty without
  double contour_feet = 0.0;              // the map's contour interval; 0: chosen from the data
  bool map_axes = false;                  // the map's axes in map coordinates
  bool points_given = false;              // observation points from a file: the map marks them
  model::Units units = model::Units::us;  // of every value the outputs show
  std::optional<std::string> title;       // the figures' title in place of their own
};

// The unit of lengths and drawdowns in the figures: "ft", or "m" in SI units.
std::string_view length_unit(const Settings& settings);

// ---- The report and the grid file, as the run goes ------------------------
// The 23 records of the summary (title, grid size, T, S, TDAYS, DX and the
// heading of the well list), two more after TDAYS naming the exact well
// function; then the six header records of the grid file.
void write_summary(const model::Run& run);
void write_grid_header(const model::Run& run, const Settings& settings);
// The lines of the page as NLINE counts them once the summary is written: 22,
// and 2 more for the line naming the exact well function.
float summary_lines(const model::Run& run);
// Well K of the table in the list, then an empty record.
void write_well_line(const model::Run& run, std::int32_t K);
// After the well list, the scheduled wells under a heading: a line and an
// empty record for each step, with the well's position and name on its first
// line on each page. A step that would leave no room for the notes ends the
// page with its fill and page mark and goes on under the heading again, as
// does the heading itself. Returns NLINE for the page where the list ends.
float write_scheduled_wells(const model::Run& run, float NLINE);
// A boundary's two points as its option wrote them, "(500000, 1200000)".
struct BoundaryPoints {
  std::string first, second;
};
// After the well lists, the boundaries of run.boundaries under a heading, a
// line and an empty record each (its letter, kind and points), then the
// number of image wells (and a strip's depth) and an empty record; all on a
// new page when they would leave no room for the notes. Returns NLINE.
float write_boundaries(const model::Run& run, std::span<const BoundaryPoints> points, float NLINE);
// After the well lists: the notes, the page fill and the page mark "Q" with
// its five empty records.
void write_first_page_end(const model::Run& run, float NLINE);
// The map: its opening, then row lines northern row first, each followed by
// its grid row on unit 14, then the axis ruler, the heading "X AXIS" and the
// notes again.
void write_map_opening();
void write_map_row(const model::Run& run, std::int32_t L);
void write_map_end(const model::Run& run);
// After the map's end, the values that the command line gave in place of
// the input file's, one line each, under a note that says so. Last in the
// report, so that nothing before them moves.
void write_given_values(std::span<const std::string> lines);

// Map rows made ahead, off the calling thread: each row's records for unit 12
// and unit 14 in a room of their own, a length of 0 for a record not made.
struct RowsAhead {
  std::int32_t rows = 0;
  std::size_t map_room = 0, grid_room = 0;  // per row
  std::unique_ptr<char[]> bytes;            // row L at (L - 1) * (map_room + grid_room)
  std::unique_ptr<std::uint32_t[]> length;  // row L's two records at 2 * (L - 1)
};
// Room for every row of the run's map, when the memory can be spared and the
// grid's rows and columns lie within DRAW; false otherwise, rows left empty.
bool make_room_for_rows(const model::Run& run, RowsAhead& rows);
// Makes row L's records into their room, from row L of DRAW alone, as
// write_map_row() would make them; any thread may make any rows at once. A
// record that needs more room is left to write_map_row().
void make_map_row(const model::Run& run, RowsAhead& rows, std::int32_t L) noexcept;
// As write_map_row(run, L), handing on the records made ahead, if any.
void write_map_row(const model::Run& run, std::int32_t L, const RowsAhead& rows);

// ---- Written from a completed run -------------------------------------------
// Each writes the whole file, named file, that its unit stands for.
// The drawdown map as one SVG document.
void write_picture(int unit, const std::string& file, const model::Run& run,
                   const Settings& settings);
// The grid file's coordinate system (settings.grid_crs_wkt), put in place whole.
void write_prj(int unit, const std::string& file, const model::Run& run, const Settings& settings);

// ---- The coordinate system -------------------------------------------------
// The ESRI WKT of the projected coordinate system of an authority code
// (EPSG:2227, ...) or of a WKT or PROJJSON text, or why there is none: a
// system whose axes are not in the run's length unit (feet or US survey feet,
// metres in SI) is refused, naming both. An interrupt while the companion
// program looks it up ends the run.
struct Crs {
  std::string wkt;    // empty when refused
  std::string error;  // why, for the user
};
Crs crs_from_code(const std::string& code, model::Units units = model::Units::us);
// The .prj beside a grid file: ARCFILE.prj for ARCFILE, grid.prj for grid.asc.
std::string prj_name(const std::string& grid_name);
// The drawdown at every observation point and time as a CSV table, and the
// points' drawdown against time as an SVG plot; each put in place whole.
void write_table(int unit, const std::string& file, const model::Run& run,
                 const Settings& settings);
void write_hydrograph(int unit, const std::string& file, const model::Run& run,
                      const Settings& settings);
// Their documents, for the tests.
std::string points_table(const model::Run& run);
// The same bytes handed to the sink a few megabytes at a time, as
// write_table writes them.
using TableSink = std::function<void(std::string_view)>;
void points_table_in_rounds(const model::Run& run, const TableSink& sink);
std::string hydrograph_svg(const model::Run& run, const Settings& settings);

// ---- The table of outputs ---------------------------------------------------
// The units that the report's own records go to, as their rows declare them.
inline constexpr int kReportUnit = 12;
inline constexpr int kGridUnit = 14;

enum class When : std::uint8_t {
  during_run,  // connected at the start, its records written as the run goes
  after_run,   // reserved at the start, written whole once the run has completed
};

// What an output needs of the observation points (--points, else the wells):
// nothing, their drawdowns at the times asked (TDAYS without --times), or at
// times enough for a curve (three decades up to TDAYS without --times).
enum class Points : std::uint8_t { none, at_times, curve };

struct Output {
  int unit;                            // a number of its own, above the input's 11
  std::string_view what;               // for the user: "grid file"
  std::string_view option = {};        // the option that names its file, or empty
  std::string_view default_name = {};  // without the option; empty: not written then
  std::string_view help = {};          // its line in the usage text
  When when = When::during_run;
  Points points = Points::none;
  // after_run outputs only
  void (*write)(int unit, const std::string& file, const model::Run& run,
                const Settings& settings) = nullptr;
  // For an output without an option: its file, or nothing when it is not
  // written (an empty name is a name: connecting it fails as it should).
  std::optional<std::string> (*file_of)(const Settings& settings) = nullptr;
};

// In the order their files are connected.
std::span<const Output> outputs();
// The file the run writes for the output, or nothing when it writes none.
std::optional<std::string> output_file(const Output& output, const Settings& settings);
// Hands the outputs' units to the text layer: once before a run connects any
// file, and again whenever every file is closed.
void declare_units();
// The output that the option names, or null.
const Output* output_named(std::string_view option);
// What the outputs of the run need of the observation points: the most that
// any output the files name needs.
Points points_needed(const std::map<std::string, std::string, std::less<>>& files);

}  // namespace report
