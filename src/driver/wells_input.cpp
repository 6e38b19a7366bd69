// Scheduled wells: the wells file and the well function, checked whole before
// the run touches any file, the wells placed in node units once the
// georeference is read, and their listing for --check.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "driver/csv.h"
#include "driver/driver.h"

namespace driver {
namespace {

using csv::number;
using csv::quoted;
using csv::Record;
using csv::trimmed;

// Sizes the list of wanted headers and is the exact field count asked of a data row, so the five
// column indices stay in range.
constexpr std::size_t kFields = 5;

std::string known_headers(std::string_view rate) {
  const std::string r(rate);
  return "name,x,y,start_days," + r + " or name,easting,northing,start_days," + r;
}

// Indices into a record's fields by role rather than by file order. first and second are x and y,
// or easting and northing when on_map is set.
struct Columns {
  bool on_map = false;
  std::size_t name = 0, first = 1, second = 2, start = 3, rate = 4;
};

// Tries the x,y header, then the easting,northing one. columns is written only on a match, so
// read_wells can call again with the other units' rate name after a failure.
bool header_columns(const Record& header, std::string_view rate, Columns& columns) {
  for (const bool on_map : {false, true}) {
    const std::string_view want[kFields] = {"name", on_map ? "easting" : "x",
                                            on_map ? "northing" : "y", "start_days", rate};
    std::vector<std::size_t> where;
    if (csv::header_columns(header, want, where)) {
      columns = {on_map, where[0], where[1], where[2], where[3], where[4]};
      return true;
    }
  }
  return false;
}

// Where a well's entry is, and where its first row put it, as written.
struct Seen {
  // An index rather than a pointer, because the vector of wells can move its entries as it grows.
  std::size_t index = 0;
  std::string position;  // "(x, y)" as the first row writes it
};

// Characters, not bytes, so that a UTF-8 name keeps its column.
std::size_t width_of(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "é" is C3 A9, of which only
    // C3 counts, giving a width of 1.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string padded_name(const std::string& name, std::size_t width) {
  const std::size_t used = width_of(name);
  // The comparison comes first because width - used is unsigned and would wrap to a huge count for
  // a name wider than the column.
  return used >= width ? name : name + std::string(width - used, ' ');
}

}  // namespace

// The unit is part of the column's name, so a header states which units its rates are in and
// read_wells can refuse a mismatch.
std::string_view rate_column(model::Units units) {
  return units == model::Units::si ? "rate_m3_per_day" : "rate_gpd";
}

// Returns an empty string on success, otherwise the message. units is set to us before anything is
// tested, so it has a value on every return.
std::string units_of(const Options& options, model::Units& units) {
  units = model::Units::us;
  if (!options.units) return {};
  if (*options.units == "si") {
    units = model::Units::si;
  } else if (*options.units != "us") {
    return "--units: " + quoted(*options.units) + ": give us or si";
  }
  return {};
}

// Returns an empty string on success, otherwise a message with the file and, where known, the
// line. wells must come in empty: its size serves as the index of the next new well and as the
// count held to the limit. After a failure it may hold the rows read so far.
std::string read_wells(const std::string& file, std::vector<WellEntry>& wells, model::Units units) {
  const std::string_view rate = rate_column(units);
  const std::string kKnownHeaders = known_headers(rate);
  std::string bytes;
  if (std::string why = csv::read_whole(file, bytes); !why.empty()) return file + ": " + why;
  csv::Records records(bytes);
  Record record;
  std::string error;
  Columns columns;
  // next returns false both at the end and on a fault; only a non-empty error tells them apart,
  // here and after the loop.
  if (!records.next(record, error)) {
    if (!error.empty()) return file + ":" + error;
    return file + ":1: empty: a header " + kKnownHeaders + " comes first";
  }
  if (!header_columns(record, rate, columns)) {
    const std::string at = file + ":" + std::to_string(record.line) + ": ";
    // A file written for the other units would run with its rates misread.
    if (units == model::Units::si && header_columns(record, "rate_gpd", columns)) {
      return at +
             "rate_gpd is a rate in gallons per day, and this run is in SI units (--units "
             "si): give the rates in cubic metres per day as rate_m3_per_day";
    }
    if (units == model::Units::us && header_columns(record, "rate_m3_per_day", columns)) {
      return at +
             "rate_m3_per_day is a rate in cubic metres per day, and this run is in US "
             "units: give --units si, or the rates in gallons per day as rate_gpd";
    }
    return at + "the header must name the columns " + kKnownHeaders;
  }
  // Kept aside because the loop reads each row into the same record.
  const int header_line = record.line;
  // Wells are told apart by their names' bytes, taken in the order they first appear.
  std::unordered_map<std::string, Seen> seen;
  std::size_t rows = 0;
  while (records.next(record, error)) {
    const std::string at = file + ":" + std::to_string(record.line) + ": ";
    // Must precede the lookups below, which index fields without a check of their own.
    if (record.fields.size() != kFields) {
      return at + std::to_string(record.fields.size()) + " fields where the header has " +
             std::to_string(kFields);
    }
    // Tested before the count goes up, so exactly kMaxScheduleRows rows pass and the next one is
    // refused.
    if (rows == kMaxScheduleRows) {
      return at + "more than " + std::to_string(kMaxScheduleRows) + " rows";
    }
    ++rows;
    const std::string& name = record.fields[columns.name];
    if (std::string why = csv::name_fault(name, "well"); !why.empty()) return at + why;
    WellEntry row;
    row.on_map = columns.on_map;
    const std::string& first = record.fields[columns.first];
    const std::string& second = record.fields[columns.second];
    // Each later conversion runs only while why is empty, so the message is about the first bad
    // value in the order position, start, rate. Only the pair the header names is filled in.
    std::string why = columns.on_map ? number(first, row.easting) : number(first, row.x);
    if (why.empty()) why = columns.on_map ? number(second, row.northing) : number(second, row.y);
    model::Step step;
    const std::string& start = record.fields[columns.start];
    if (why.empty()) why = number(start, step.start);
    if (why.empty()) why = number(record.fields[columns.rate], step.rate);
    if (!why.empty()) return at + why;
    if (step.start < 0.0F) return at + quoted(trimmed(start)) + " is no start of 0 days or more";
    if (step.start == 0.0F) step.start = 0.0F;  // -0 is 0
    const std::string position =
        "(" + std::string(trimmed(first)) + ", " + std::string(trimmed(second)) + ")";

    const auto found = seen.find(name);
    if (found == seen.end()) {
      // Only a new name meets this limit; with the list full, further rows of known wells are
      // still taken.
      if (wells.size() == kMaxScheduledWells) {
        return at + "more than " + std::to_string(kMaxScheduledWells) + " wells";
      }
      // Has to come before the push_back below, while wells.size() is still the index the new
      // entry will get.
      seen.emplace(name, Seen{wells.size(), position});
      row.name = name;
      row.steps.push_back(step);
      row.lines.push_back(record.line);
      wells.push_back(std::move(row));
      continue;
    }
    const Seen& well = found->second;
    WellEntry& entry = wells[well.index];
    // Compares the parsed numbers, not the text, so 5 and 5.0 are the same place. The match must
    // be exact, with no tolerance.
    const bool same_place = columns.on_map
                                ? row.easting == entry.easting && row.northing == entry.northing
                                : row.x == entry.x && row.y == entry.y;
    if (!same_place) {
      return at + "a well whose rows give two positions: " + quoted(name) + " at " + position +
             " here, at " + well.position + " on line " + std::to_string(entry.lines.front());
    }
    // Equal starts are refused too: after days 0 and 30, another 30 fails and 31 passes. The
    // comparison is with this well's own last step, so rows of different wells may be interleaved.
    if (!(step.start > entry.steps.back().start)) {
      return at + quoted(name) + " starts at day " + shown(step.start) +
             ", not after its start at day " + shown(entry.steps.back().start) + " on line " +
             std::to_string(entry.lines.back()) + ": each well's rows come in time order";
    }
    // steps and lines grow together: lines[k] is the file line of steps[k], which the messages
    // above and wells_listing rely on.
    entry.steps.push_back(step);
    entry.lines.push_back(record.line);
  }
  if (!error.empty()) return file + ":" + error;
  if (wells.empty()) {
    return file + ":" + std::to_string(header_line) + ": no wells after the header";
  }
  return {};
}

// Fills request from the options and returns the first fault, or an empty string. Units are
// settled before the file is read because they decide which rate column it must have. Old wells
// are cleared first, so a request can be reused.
std::string check_wells_options(const Options& options, WellsRequest& request) {
  request.wells.clear();
  if (std::string why = units_of(options, request.units); !why.empty()) return why;
  if (options.wells_file) {
    const std::string& file = *options.wells_file;
    if (std::string why = csv::points_output_on(options, file, "wells file"); !why.empty())
      return why;
    if (std::string why = read_wells(file, request.wells, request.units); !why.empty()) return why;
  }
  request.function = model::WellFunction::series;
  if (options.well_function) {
    const std::string& given = *options.well_function;
    if (given == "exact") {
      request.function = model::WellFunction::exact;
    } else if (given != "series") {
      return "--well-function: " + quoted(given) + ": give series or exact";
    }
  }
  return {};
}

// Needs run.XLL, run.YLL and run.DX already set, since csv::placed works from them. The list is
// rebuilt from scratch in the request's order, so a second call does not double the wells.
void place_wells(model::Run& run, const WellsRequest& request) {
  run.scheduled.clear();
  run.scheduled.reserve(request.wells.size());
  for (const WellEntry& entry : request.wells) {
    model::ScheduledWell& well = run.scheduled.emplace_back();
    well.name = entry.name;
    const csv::Placed at = csv::placed(run.XLL, run.YLL, run.DX, entry.on_map, entry.x, entry.y,
                                       entry.easting, entry.northing);
    well.x = at.x;
    well.y = at.y;
    well.easting = at.easting;
    well.northing = at.northing;
    well.steps = entry.steps;
  }
}

// Works in two passes, one to measure the columns and one to write them. With no wells the table
// is left out, and with neither option given the text is empty.
std::string wells_listing(const Options& options, const WellsRequest& request) {
  std::string text;
  if (!request.wells.empty()) {
    // One entry speaks for all, since read_wells gives every well the on_map of the single header.
    const bool on_map = request.wells.front().on_map;
    const std::string first = on_map ? "easting" : "x", second = on_map ? "northing" : "y";
    // The starting widths are those of the headings: 4 for "line" and "well", 10 for "start_days".
    std::size_t line_width = 4, name_width = 4, first_width = first.size(),
                second_width = second.size(), start_width = 10, rows = 0;
    // Both passes take their text from here, so the widths measured are those of the strings
    // printed.
    const auto position = [on_map](const WellEntry& w) {
      return on_map ? std::pair{shown(w.easting), shown(w.northing)}
                    : std::pair{shown(w.x), shown(w.y)};
    };
    for (const WellEntry& w : request.wells) {
      const auto [a, b] = position(w);
      name_width = std::max(name_width, width_of(w.name));
      first_width = std::max(first_width, a.size());
      second_width = std::max(second_width, b.size());
      for (std::size_t k = 0; k < w.steps.size(); ++k) {
        line_width = std::max(line_width, std::to_string(w.lines[k]).size());
        start_width = std::max(start_width, shown(w.steps[k].start).size());
      }
      rows += w.steps.size();
    }
    text += padded("line", line_width, true) + "  " + padded("well", name_width) + "  " +
            padded(first, first_width) + "  " + padded(second, second_width) + "  " +
            padded("start_days", start_width) + "  " + std::string(rate_column(request.units)) +
            "\n";
    for (const WellEntry& w : request.wells) {
      const auto [a, b] = position(w);
      for (std::size_t k = 0; k < w.steps.size(); ++k) {
        // The well's name and place once, on its first step.
        text += padded(std::to_string(w.lines[k]), line_width, true) + "  " +
                padded_name(k == 0 ? w.name : "", name_width) + "  " +
                padded(k == 0 ? a : "", first_width) + "  " +
                padded(k == 0 ? b : "", second_width) + "  " +
                padded(shown(w.steps[k].start), start_width) + "  " + shown(w.steps[k].rate) + "\n";
      }
    }
    const std::size_t wells = request.wells.size();
    // Dereferencing wells_file relies on request having been filled by check_wells_options from
    // these same options, which reads wells only when that option is set.
    text += *options.wells_file + ": " + std::to_string(wells) +
            (wells == 1 ? " well, " : " wells, ") + std::to_string(rows) +
            (rows == 1 ? " row\n" : " rows\n");
  }
  if (options.wells_file || options.well_function) {
    text += request.function == model::WellFunction::exact
                ? "well function: exact, the exponential integral\n"
                : "well function: series, the truncated series\n";
  }
  return text;
}

}  // namespace driver
