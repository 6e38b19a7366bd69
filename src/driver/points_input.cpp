// Observation points and their times: the points file and the times list,
// checked whole before the run touches any file, and the points' drawdowns
// once the grid is complete.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "driver/csv.h"
#include "driver/driver.h"
#include "model/points.h"
#include "report/report.h"

namespace driver {
namespace {

using csv::number;
using csv::quoted;
using csv::Record;
using csv::trimmed;

// Reads the observation points and times a user gives and later fills the run's points, times and
// drawdowns from them. check_points_options comes first: it refuses clashing file names, then has
// read_points and parse_times fill a PointsRequest, each step giving an empty string or the
// message of its fault. observe_points takes that request once the run has its wells and aquifer.
// An optional left empty in the request means that the wells serve as points, or that the times
// follow from TDAYS.
constexpr int kHydrographTimes = 31;

// The table marks a name that a spreadsheet would evaluate (one beginning
// with =, +, -, @, a tab or a carriage return, after any apostrophes) with a
// leading apostrophe; read back, the name is as it was written.
std::string name_as_written(const std::string& field) {
  // The first character that is no apostrophe decides. '=A1 becomes =A1 and ''=A1 becomes '=A1,
  // one apostrophe less each time, while 'abc stays as it is, since the table would not have
  // marked it.
  const std::size_t lead = field.find_first_not_of('\'');
  if (lead == 0 || lead == std::string::npos) return field;
  const char c = field[lead];
  const bool formula = c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
  return formula ? field.substr(1) : field;
}

// The columns of a known header: where the name and the two coordinates are.
struct Columns {
  bool on_map = false;
  std::size_t name = 0, first = 1, second = 2;
};

// Tries the node header first, then the map header. The positions in where follow the order of
// want, and columns stays unchanged when neither fits.
bool header_columns(const Record& header, Columns& columns) {
  for (const bool on_map : {false, true}) {
    const std::string_view want[] = {"name", on_map ? "easting" : "x", on_map ? "northing" : "y"};
    std::vector<std::size_t> where;
    if (csv::header_columns(header, want, where)) {
      columns = {on_map, where[0], where[1], where[2]};
      return true;
    }
  }
  return false;
}

// Ascending, each time once.
void ascending(std::vector<float>& times) {
  // unique drops only neighbours that are equal, so the sort has to come first.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
}

// n times from `from` to `to`, both included, evenly spaced in the logarithm;
// each formed in double and rounded once.
std::vector<float> log_spaced(float from, float to, int n) {
  std::vector<float> times{from};
  const double a = std::log(static_cast<double>(from));
  const double b = std::log(static_cast<double>(to));
  for (int k = 1; k + 1 < n; ++k) {
    // Only the inner times go through the logarithm; the two ends are stored exactly as given.
    // From 0.1 to 10 with n = 3, k = 1 lies halfway between the logarithms and gives 1. The double
    // factor comes first, so k / (n - 1) is never an integer division.
    times.push_back(static_cast<float>(std::exp(a + (b - a) * k / (n - 1))));
  }
  if (n > 1) times.push_back(to);
  // Inner times between very close ends can round to the same float, so the result may hold fewer
  // than n times.
  ascending(times);
  return times;
}

std::string parse_range(std::string_view list, std::vector<float>& times) {
  const std::size_t c1 = list.find(':');
  const std::size_t c2 = list.find(':', c1 + 1);
  if (c2 == std::string_view::npos || list.find(':', c2 + 1) != std::string_view::npos) {
    return "a range is FROM:TO:N, not " + quoted(list);
  }
  float from = 0.0F, to = 0.0F;
  int n = 0;
  for (const auto& [text, value] :
       {std::pair{list.substr(0, c1), &from}, std::pair{list.substr(c1 + 1, c2 - c1 - 1), &to}}) {
    if (std::string why = number(text, *value); !why.empty()) return why;
    // Written as a negation so that a NaN is refused along with zero and negative numbers.
    if (!(*value > 0.0F)) return quoted(trimmed(text)) + " is no positive number of days";
  }
  const std::string_view count = trimmed(list.substr(c2 + 1));
  // from_chars stops at the first character it can't use, so the end is compared too: "10x" is
  // refused, and a count too large for an int fails through ec.
  const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
  if (ec != std::errc() || end != count.data() + count.size()) {
    return "the count " + quoted(count) + " is no whole number";
  }
  if (!(from < to)) return "FROM must be less than TO in " + quoted(list);
  // Tested before the cast below, which would turn a negative count into a huge one.
  if (n < 2) return "a range needs a count N of 2 or more";
  if (static_cast<std::size_t>(n) > kMaxTimes) {
    return "more than " + std::to_string(kMaxTimes) + " times";
  }
  times = log_spaced(from, to, n);
  return {};
}

}  // namespace

// The points must be empty on entry, since their number is held against the limit and tells
// whether the file had any rows. After a fault they still hold the rows read before it.
std::string read_points(const std::string& file, std::vector<PointEntry>& points) {
  std::string bytes;
  if (std::string why = csv::read_whole(file, bytes); !why.empty()) return file + ": " + why;
  csv::Records records(bytes);
  Record record;
  std::string error;
  Columns columns;
  // next gives false at the end of the file and on a fault alike; only the error text tells the
  // two apart, here and after the loop.
  if (!records.next(record, error)) {
    if (!error.empty()) return file + ":" + error;
    return file + ":1: empty: a header name,x,y or name,easting,northing comes first";
  }
  if (!header_columns(record, columns)) {
    return file + ":" + std::to_string(record.line) +
           ": the header must name the columns name,x,y or name,easting,northing";
  }
  // Kept because the loop reads each row into the same record.
  const int header_line = record.line;
  while (records.next(record, error)) {
    const std::string at = file + ":" + std::to_string(record.line) + ": ";
    if (record.fields.size() != 3) {
      return at + std::to_string(record.fields.size()) + " fields where the header has 3";
    }
    // Tested before the row is added, so exactly kMaxPoints points pass and the next row is
    // refused.
    if (points.size() == kMaxPoints) {
      return at + "more than " + std::to_string(kMaxPoints) + " points";
    }
    PointEntry point;
    point.name = name_as_written(record.fields[columns.name]);
    if (std::string why = csv::name_fault(point.name, "point"); !why.empty()) return at + why;
    point.on_map = columns.on_map;
    const std::string& first = record.fields[columns.first];
    const std::string& second = record.fields[columns.second];
    std::string why = columns.on_map ? number(first, point.easting) : number(first, point.x);
    if (why.empty()) {
      why = columns.on_map ? number(second, point.northing) : number(second, point.y);
    }
    if (!why.empty()) return at + why;
    points.push_back(std::move(point));
  }
  if (!error.empty()) return file + ":" + error;
  if (points.empty()) {
    return file + ":" + std::to_string(header_line) + ": no points after the header";
  }
  return {};
}

std::string parse_times(std::string_view list, std::vector<float>& times) {
  if (trimmed(list).empty()) return "no times given";
  if (list.find(':') != std::string_view::npos) return parse_range(trimmed(list), times);
  for (std::size_t from = 0;;) {
    // Without a further comma the item runs to the end of the list and the loop stops after it. A
    // trailing comma, as in "1,2,", leaves one more item, an empty one, for number to judge.
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const std::string_view item = list.substr(from, comma - from);
    float t = 0.0F;
    if (std::string why = number(item, t); !why.empty()) return why;
    if (!(t > 0.0F)) return quoted(trimmed(item)) + " is no positive number of days";
    times.push_back(t);
    // Counted before repeated times are dropped, so duplicates use up the limit too.
    if (times.size() > kMaxTimes) return "more than " + std::to_string(kMaxTimes) + " times";
    if (comma == list.size()) break;
    from = comma + 1;
  }
  ascending(times);
  return {};
}

std::string check_points_options(const Options& options, PointsRequest& request) {
  if (options.points_file) {
    const std::string& file = *options.points_file;
    if (std::string why = csv::points_output_on(options, file, "points file"); !why.empty())
      return why;
    request.points.emplace();
    if (std::string why = read_points(file, *request.points); !why.empty()) return why;
  }
  const std::vector<csv::NamedOutput> named = csv::points_outputs(options);
  for (std::size_t b = 1; b < named.size(); ++b) {
    for (std::size_t a = 0; a < b; ++a) {
      if (!csv::same_file(named[a].file, named[b].file)) continue;
      // The words before " file" name the other output in the message: "table file" would give
      // "the table's file too". Without that ending rfind gives npos and the whole text stays.
      const std::string_view what = named[a].output->what;
      return std::string(named[b].output->option) + ": " + quoted(named[b].file) + " is the " +
             std::string(what.substr(0, what.rfind(" file"))) + "'s file too";
    }
  }
  if (options.times) {
    request.times.emplace();
    if (std::string why = parse_times(*options.times, *request.times); !why.empty()) {
      return "--times: " + why;
    }
  }
  return {};
}

bool points_wanted(const report::Settings& settings, const PointsRequest& request) {
  return report::points_needed(settings.files) != report::Points::none ||
         request.points.has_value();
}

void observe_points(model::Run& run, const report::Settings& settings,
                    const PointsRequest& request) {
  if (!points_wanted(settings, request)) return;
  const report::Points needed = report::points_needed(settings.files);

  run.points.clear();
  if (request.points) {
    for (const PointEntry& entry : *request.points) {
      model::ObservationPoint& p = run.points.emplace_back();
      p.name = entry.name;
      const csv::Placed at = csv::placed(run.XLL, run.YLL, run.DX, entry.on_map, entry.x, entry.y,
                                         entry.easting, entry.northing);
      p.x = at.x;
      p.y = at.y;
      p.easting = at.easting;
      p.northing = at.northing;
    }
  } else {
    // Wells count from 1 and index turns the number into a subscript. Their positions are in node
    // units, so the map arguments of placed are plain zeros.
    for (std::int32_t K = 1; K <= run.wells_read(); ++K) {
      const std::size_t k = model::WellTable::index(K);
      model::ObservationPoint& p = run.points.emplace_back();
      p.name = "well " + std::to_string(K);
      const csv::Placed at =
          csv::placed(run.XLL, run.YLL, run.DX, false, run.WELLS.WX[k], run.WELLS.WY[k], 0, 0);
      p.x = at.x;
      p.y = at.y;
      p.easting = at.easting;
      p.northing = at.northing;
    }
    for (const model::ScheduledWell& well : run.scheduled) {
      model::ObservationPoint& p = run.points.emplace_back();
      p.name = well.name;
      p.x = well.x;
      p.y = well.y;
      p.easting = well.easting;
      p.northing = well.northing;
    }
  }
  // A points file without an output that needs points gets this far: the points are placed, but
  // times and drawdowns stay untouched.
  if (needed == report::Points::none) return;

  if (request.times) {
    run.times = *request.times;
  } else {
    // A hydrograph wants a curve: three decades up to TDAYS, where they exist.
    const auto first = static_cast<float>(static_cast<double>(run.TDAYS) / 1000.0);
    // With TDAYS = 30 the curve runs from 0.03 to 30, and its 31 times make ten steps to a decade.
    // A TDAYS that is zero, negative, not finite, or so small that a thousandth of it rounds to
    // zero has no logarithm to space by, so TDAYS itself is then the only time.
    const bool curve = needed == report::Points::curve && std::isfinite(run.TDAYS) && first > 0.0F;
    run.times =
        curve ? log_spaced(first, run.TDAYS, kHydrographTimes) : std::vector<float>{run.TDAYS};
  }
  run.point_drawdowns.assign(run.points.size() * run.times.size(), 0.0F);
  model::point_drawdowns(run.aquifer(), run.sources, run.well_function, run.points, run.times,
                         run.point_drawdowns);
}

}  // namespace driver
