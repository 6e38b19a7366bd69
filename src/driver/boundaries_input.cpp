// Straight boundaries (--boundary): read and checked before the run touches
// any file, and placed in node units once the input's settings and wells are
// read, by one function for both, so that a run meets no fault its check
// passed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver/csv.h"
#include "driver/driver.h"

namespace driver {
namespace {

using csv::quoted;

// Turns each --boundary text into a line in node units and finds the first fault in it.
// check_boundaries() parses the texts into the request, reads the input into a scratch run and
// calls placed() for its message alone; place_boundaries() calls placed() on the real run for the
// lines alone. Both work from the same request, so its boundaries, points and latest time must not
// change between the two calls. place_given_boundaries() parses and places in one step, for a run
// that is already filled.
constexpr std::int64_t kMostDepths = 10000;
// Two lines closer than this to parallel or to right angles are taken as such.
constexpr double kAngleDegrees = 0.1;

std::string named(const BoundaryEntry& e) {
  return "--boundary " + quoted(e.given);
}

// Returns empty on success, else the message. e.given is set first because named() quotes it in
// every message.
std::string parse_one(const std::string& given, BoundaryEntry& e) {
  e.given = given;
  const std::string at = named(e) + ": ";
  const std::size_t colon = given.find(':');
  if (colon == std::string::npos) return at + "give KIND:E1,N1,E2,N2";
  const std::string_view kind = std::string_view(given).substr(0, colon);
  if (kind == "constant-head") {
    e.kind = model::BoundaryKind::constant_head;
  } else if (kind == "no-flow") {
    e.kind = model::BoundaryKind::no_flow;
  } else {
    return at + "the kind is constant-head or no-flow, not " + quoted(kind);
  }
  std::vector<std::string_view> fields;
  for (std::string_view rest = std::string_view(given).substr(colon + 1);;) {
    // With no comma left, find() gives npos and min() turns it into the end of rest, which ends
    // the loop. A trailing comma adds an empty field: "1,2,3,4," counts five.
    const std::size_t comma = std::min(rest.find(','), rest.size());
    fields.push_back(rest.substr(0, comma));
    if (comma == rest.size()) break;
    rest.remove_prefix(comma + 1);
  }
  if (fields.size() != 4) {
    return at + "give four numbers E1,N1,E2,N2, not " + std::to_string(fields.size());
  }
  double* const values[] = {&e.E1, &e.N1, &e.E2, &e.N2};
  for (std::size_t k = 0; k < 4; ++k) {
    if (std::string why = csv::number(fields[k], *values[k]); !why.empty()) return at + why;
    e.written[k] = std::string(csv::trimmed(fields[k]));
  }
  // A line of no length has no direction: in parallel_or_square() its cross and slack would both
  // be 0, and it would pass as parallel.
  if (e.E1 == e.E2 && e.N1 == e.N2) return at + "the two points are one: a line needs two";
  return {};
}

// Parallel (true) or at right angles (false), in map coordinates, which the
// node units only scale; or why neither.
std::string parallel_or_square(const BoundaryEntry& a, const BoundaryEntry& b, bool& parallel) {
  const double ax = a.E2 - a.E1, ay = a.N2 - a.N1, bx = b.E2 - b.E1, by = b.N2 - b.N1;
  const double cross = std::fabs(ax * by - ay * bx);
  const double dot = std::fabs(ax * bx + ay * by);
  // cross is |a||b| times the sine of the angle and dot the same times its cosine, so one slack
  // serves both tests. For a = (100, 0) and b = (1000, 1), cross is 100 against a slack of about
  // 174.5: parallel. For b = (100, 100), cross and dot are both 10000 against about 24.7: refused
  // at 45.0 degrees.
  const double slack =
      std::hypot(ax, ay) * std::hypot(bx, by) * std::sin(kAngleDegrees * M_PI / 180.0);
  parallel = cross <= slack;
  if (parallel || dot <= slack) return {};
  char degrees[32];
  std::snprintf(degrees, sizeof degrees, "%.1f", std::atan2(cross, dot) * 180.0 / M_PI);
  return named(b) + ": at " + degrees + " degrees to " + named(a) +
         ": two boundaries must be parallel or at right angles";
}

// Where a refusal places a well or point: "FILE:LINE: well 2 at (20, 30)".
struct Names {
  std::string input_file, wells_file, points_file;
  std::vector<std::int64_t> input_lines;  // the line of X of each input well
  std::vector<int> point_lines;
};

struct Spot {
  double x, y;  // node units, as the run has them
  std::string name;
};

// An empty file name or a line of 0 gives no prefix, so callers that pass empty Names get messages
// without a place.
std::string where(const std::string& file, std::int64_t line) {
  return file.empty() || line <= 0 ? std::string() : file + ":" + std::to_string(line) + ": ";
}

std::string position(bool on_map, float x, float y, double easting, double northing) {
  return on_map ? "(" + shown(easting) + ", " + shown(northing) + ")"
                : "(" + shown(x) + ", " + shown(y) + ")";
}

// The input's wells come before the scheduled ones, which decides the first well that placed()
// compares the others with. Entry k of run.scheduled must belong to entry k of request.wells,
// since the coordinates come from one and the name from the other.
std::vector<Spot> wells_of(const model::Run& run, const WellsRequest& request, const Names& names) {
  std::vector<Spot> wells;
  for (std::int32_t K = 1; K <= run.wells_read(); ++K) {
    const std::size_t k = model::WellTable::index(K);
    const auto n = static_cast<std::size_t>(K - 1);
    wells.push_back(
        {static_cast<double>(run.WELLS.WX[k]), static_cast<double>(run.WELLS.WY[k]),
         where(names.input_file, n < names.input_lines.size() ? names.input_lines[n] : 0) +
             "well " + std::to_string(K) + " at " +
             position(false, run.WELLS.WX[k], run.WELLS.WY[k], 0.0, 0.0)});
  }
  for (std::size_t k = 0; k < run.scheduled.size() && k < request.wells.size(); ++k) {
    const WellEntry& e = request.wells[k];
    wells.push_back(
        {static_cast<double>(run.scheduled[k].x), static_cast<double>(run.scheduled[k].y),
         where(names.wells_file, e.lines.empty() ? 0 : e.lines.front()) + "well " + quoted(e.name) +
             " at " + position(e.on_map, e.x, e.y, e.easting, e.northing)});
  }
  return wells;
}

std::vector<Spot> points_of(const model::Run& run, const WellsRequest& request,
                            const Names& names) {
  std::vector<Spot> points;
  for (std::size_t k = 0; k < request.points.size(); ++k) {
    const PointEntry& e = request.points[k];
    // Unlike the wells, the points come from the request and are placed here with the run's origin
    // and spacing.
    const csv::Placed at =
        csv::placed(run.XLL, run.YLL, run.DX, e.on_map, e.x, e.y, e.easting, e.northing);
    points.push_back(
        {static_cast<double>(at.x), static_cast<double>(at.y),
         where(names.points_file, k < names.point_lines.size() ? names.point_lines[k] : 0) +
             "point " + quoted(e.name) + " at " +
             position(e.on_map, e.x, e.y, e.easting, e.northing)});
  }
  return points;
}

// The boundaries of the request for this run into b; empty, or the first
// fault: a well on a line or across it from the first, wells not between two
// parallel lines, a point beyond a line, a strip too deep.
std::string placed(model::Boundaries& b, const model::Run& run, const WellsRequest& request,
                   const Names& names) {
  b = {};
  const std::vector<BoundaryEntry>& given = request.boundaries;
  if (given.empty()) return {};
  const auto DX = static_cast<double>(run.DX);
  for (const BoundaryEntry& e : given) {
    // From map to node units: with XLL = 1000 and DX = 100, an easting of 1250 becomes 2.5 + 0.5 =
    // 3, so node 1 stands half a spacing from the origin.
    b.lines.push_back({e.kind, (e.E1 - run.XLL) / DX + 0.5, (e.N1 - run.YLL) / DX + 0.5,
                       (e.E2 - run.XLL) / DX + 0.5, (e.N2 - run.YLL) / DX + 0.5});
  }
  if (given.size() == 2) {
    if (std::string why = parallel_or_square(given[0], given[1], b.parallel); !why.empty())
      return why;
  }
  const std::vector<Spot> wells = wells_of(run, request, names);
  // Without wells, the aquifer is the side that holds the grid's middle.
  const Spot middle{(1.0 + std::max(run.NX, 1)) / 2.0, (1.0 + std::max(run.NY, 1)) / 2.0, {}};
  const Spot& first = wells.empty() ? middle : wells.front();
  for (std::size_t k = 0; k < b.lines.size(); ++k) {
    const int side = model::side_of(b.lines[k], first.x, first.y);
    // Side 0 means that the first spot is on the line. A first well there is refused by the loop
    // below; a grid middle there favours neither side, so 1 is taken.
    b.inside.push_back(side != 0 ? side : 1);
    for (const Spot& w : wells) {
      const int s = model::side_of(b.lines[k], w.x, w.y);
      if (s == 0) {
        return w.name + " lies on " + named(given[k]) + ": a well must lie strictly inside";
      }
      if (s != b.inside[k]) {
        return w.name + " lies across " + named(given[k]) + " from " +
               first.name.substr(first.name.find("well ")) +
               ": every well must lie on one side of each line";
      }
    }
  }
  if (b.parallel) {
    const model::Boundary& A = b.lines[0];
    const model::Boundary& B = b.lines[1];
    // Each line must be on the inner side of the other. With lines at x = 2 and x = 8 and wells at
    // x = 10, the second line passes the first test, but the first line is not on the wells' side
    // of the second, so the pair is refused.
    if (model::side_of(A, B.x1, B.y1) != b.inside[0] ||
        model::side_of(B, A.x1, A.y1) != b.inside[1]) {
      return named(given[1]) + ": the wells do not lie between the two parallel lines";
    }
  }
  double x0 = 1.0, x1 = std::max(run.NX, 1), y0 = 1.0, y1 = std::max(run.NY, 1);
  for (const Spot& p : points_of(run, request, names)) {
    for (std::size_t k = 0; k < b.lines.size(); ++k) {
      // A point on the line itself has side 0 and passes, where a well would be refused.
      if (model::side_of(b.lines[k], p.x, p.y) == -b.inside[k]) {
        return p.name + " lies beyond " + named(given[k]) + ", outside the aquifer";
      }
    }
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  if (b.parallel) {
    // A copy, so that the run keeps its own TDAYS. With TDAYS = 10 and a latest time of 30, the
    // reach is taken at day 30.
    model::Aquifer latest = run.aquifer();
    latest.TDAYS = std::max(run.TDAYS, request.latest_time);
    const double reach = static_cast<double>(model::reach_of(latest, run.well_function)) / DX + 1.0;
    const std::vector<model::Source> sources =
        model::sources_of(run.WELLS, run.wells_read(), run.scheduled);
    b.depths = model::strip_depth(b, sources, reach, x0, x1, y0, y1, kMostDepths);
    if (b.depths > kMostDepths) {
      return named(given[1]) + ": the strip needs images " + std::to_string(b.depths) +
             " deep to reach every node and point by day " + shown(latest.TDAYS) + ", more than " +
             std::to_string(kMostDepths);
    }
  }
  return {};
}

// The line of each point of a points file that read_points() took whole: its
// records after the header, one a point.
std::vector<int> point_lines(const std::string& file) {
  std::vector<int> lines;
  std::string bytes;
  if (!csv::read_whole(file, bytes).empty()) return lines;
  csv::Records records(bytes);
  csv::Record record;
  std::string error;
  if (!records.next(record, error)) return lines;
  while (records.next(record, error)) lines.push_back(record.line);
  return lines;
}

}  // namespace

void place_boundaries(model::Run& run, const WellsRequest& request) {
  // check_boundaries() met every fault before the run began.
  placed(run.boundaries, run, request, {});
}

std::string check_boundaries(const Options& options, const PointsRequest& points,
                             WellsRequest& request) {
  request.boundaries.clear();
  if (options.boundaries.empty()) return {};
  for (const std::string& given : options.boundaries) {
    BoundaryEntry& e = request.boundaries.emplace_back();
    if (std::string why = parse_one(given, e); !why.empty()) return why;
    // Counted after parsing, so a malformed third boundary is refused for its form first.
    if (request.boundaries.size() > 2) return named(e) + ": at most two boundaries";
  }
  if (request.boundaries.size() == 2) {
    bool parallel = false;
    if (std::string why =
            parallel_or_square(request.boundaries[0], request.boundaries[1], parallel);
        !why.empty())
      return why;
  }
  if (points.times && !points.times->empty()) request.latest_time = points.times->back();
  if (points.points) request.points = *points.points;
  // Without an input there is no grid and there are no wells to place the lines against; form,
  // count and angle have been checked by now.
  if (!options.input_name) return {};

  model::Run run;
  run.units = request.units;
  Names names;
  if (!read_input_as_checked(*options.input_name, options.set, run, names.input_lines)) return {};
  names.input_file = shown_name(*options.input_name);
  if (options.wells_file) names.wells_file = *options.wells_file;
  if (options.points_file) {
    names.points_file = *options.points_file;
    names.point_lines = point_lines(*options.points_file);
  }
  // placed() reads run.scheduled and run.well_function, so both must be filled before it, and the
  // wells need the settings read above.
  place_wells(run, request);
  run.well_function = request.function;
  model::Boundaries b;
  return placed(b, run, request, names);
}

// The angle needs no test of its own here, since placed() makes it. The request's points and
// latest time are used as the caller left them, and messages carry no file or line.
std::string place_given_boundaries(const std::vector<std::string>& given, const model::Run& run,
                                   WellsRequest& request, model::Boundaries& b) {
  b = {};
  request.boundaries.clear();
  for (const std::string& text : given) {
    BoundaryEntry& e = request.boundaries.emplace_back();
    if (std::string why = parse_one(text, e); !why.empty()) return why;
    if (request.boundaries.size() > 2) return named(e) + ": at most two boundaries";
  }
  return placed(b, run, request, {});
}

// Shows the numbers as they were written, not as converted: "no-flow:0,0,100,0" gives "boundary A:
// no-flow through (0, 0) and (100, 0)". An empty request gives empty text.
std::string boundaries_listing(const WellsRequest& request) {
  std::string text;
  char letter = 'A';
  for (const BoundaryEntry& e : request.boundaries) {
    text += std::string("boundary ") + letter++ + ": " +
            (e.kind == model::BoundaryKind::constant_head ? "constant-head" : "no-flow") +
            " through (" + e.written[0] + ", " + e.written[1] + ") and (" + e.written[2] + ", " +
            e.written[3] + ")\n";
  }
  return text;
}

}  // namespace driver
