// The model's sums for the module: the program's own calls, with every
// failure held and turned into a refusal instead of ending the process.
#include "model_object.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "model/engine.h"
#include "model/points.h"

namespace pymodule {
namespace {

// This thread's thread count for the length of one call.
struct Threads {
  // The destructor also runs when the engine throws, so a count cannot leak into this thread's
  // next call. It sets 0, not the previous count, so two of these must not be nested.
  explicit Threads(int n) { model::engine_threads_here(n); }
  ~Threads() { model::engine_threads_here(0); }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
};

// Where the notes name a line of a file that a model built in Python does not
// have, they lose the place and keep the rest.
std::string without_places(std::string note, const std::string& name) {
  const std::string prefix = name + ":0: ";
  if (note.starts_with(prefix)) note.erase(0, prefix.size());
  for (std::size_t at = note.find(" (line 0)"); at != std::string::npos;
       at = note.find(" (line 0)")) {
    note.erase(at, 9);
  }
  return note;
}

// The report's lines on one line, then the routines, innermost first.
std::string report_text(const textio::FailureReport& report) {
  // Empty lines are dropped, such as the one that opens a math report. Lines "", "A", "B" with
  // routines F and G become "A B in F < G".
  std::string text;
  for (const std::string& line : report.lines) {
    if (line.empty()) continue;
    if (!text.empty()) text += ' ';
    text += line;
  }
  if (!report.routines.empty()) {
    text += " in " + report.routines.front();
    for (std::size_t i = 1; i < report.routines.size(); ++i) text += " < " + report.routines[i];
  }
  return text;
}

}  // namespace

void refuse(const Model& m, const textio::FailureReport& report, float time) {
  const int number = report.failure.number;
  std::string text = report_text(report);
  driver::Session notes_of = m.session;
  notes_of.run.TDAYS = time;
  if (!m.from_file) notes_of.report.input_name = "model";
  for (const std::string& note : driver::failure_notes(notes_of, report.failure, {})) {
    text += ": " + (m.from_file ? note : without_places(note, "model"));
  }
  const Refusal::Kind kind = number == 6201 || number == 6202 ? Refusal::Kind::math
                             : number == 41                   ? Refusal::Kind::memory
                                                              : Refusal::Kind::value;
  throw Refusal{kind, text};
}

model::Boundaries placed_boundaries(const Model& m, float latest,
                                    std::span<const model::ObservationPoint> points) {
  model::Boundaries b;
  // With nothing given, b.lines stays empty, and prepare then adds no images and grid blanks no
  // cells.
  if (m.boundaries.empty()) return b;
  driver::WellsRequest request;
  for (const model::ScheduledWell& w : m.run().scheduled) {
    driver::WellEntry& e = request.wells.emplace_back();
    e.name = w.name;
    e.x = w.x;
    e.y = w.y;
  }
  for (std::size_t p = 0; p < points.size(); ++p) {
    driver::PointEntry& e = request.points.emplace_back();
    // Points are named from 1, so row 0 of the caller's array is point "1".
    e.name = std::to_string(p + 1);
    e.x = points[p].x;
    e.y = points[p].y;
  }
  request.latest_time = latest;
  const std::string why = driver::place_given_boundaries(m.boundaries, m.run(), request, b);
  if (!why.empty()) throw Refusal{Refusal::Kind::value, why};
  return b;
}

Call prepare(const Model& m, float time, std::span<const model::ObservationPoint> at,
             std::span<const float> times) {
  if (std::string why = model::engine_lanes_refusal(); !why.empty()) {
    throw Refusal{Refusal::Kind::value, why};
  }
  const model::Run& r = m.run();
  Call call;
  call.aquifer = r.aquifer();
  call.aquifer.TDAYS = time;
  call.function = r.well_function;
  call.NX = r.NX;
  call.NY = r.NY;
  // The largest element of an empty range cannot be read, hence the fallback. Times of 10, 365 and
  // 30 give 365.
  const float latest = times.empty() ? time : *std::max_element(times.begin(), times.end());
  call.boundaries = placed_boundaries(m, latest, at);
  try {
    // Held only inside the try: the hold has ended by the time refuse runs. Faults in the
    // boundaries were raised above as a Refusal and do not pass through here.
    const textio::HoldFailures hold;
    call.sources = model::sources_of(r.WELLS, r.wells_read(), r.scheduled);
    if (!call.boundaries.lines.empty())
      call.sources = model::with_images(call.sources, call.boundaries);
  } catch (const textio::FailureReport& report) {
    refuse(m, report, time);
  }
  return call;
}

void grid(const Call& call, int threads, model::DrawdownGrid& out) {
  {
    const textio::HoldFailures hold;
    const Threads use(threads);
    model::superpose(call.aquifer, call.sources, call.function, call.NX, call.NY, out);
  }
  const model::Boundaries& b = call.boundaries;
  if (b.lines.empty()) return;
  for (std::int32_t J = 1; J <= call.NY; ++J) {
    for (std::int32_t I = 1; I <= call.NX; ++I) {
      if (model::outside(b, I, J)) out.cell(I, J) = std::numeric_limits<float>::quiet_NaN();
    }
  }
}

void points(const Call& call, std::span<const model::ObservationPoint> at,
            std::span<const float> times, int threads, std::span<float> out) {
  const textio::HoldFailures hold;
  const Threads use(threads);
  model::point_drawdowns(call.aquifer, call.sources, call.function, at, times, out);
}

void well_function(model::WellFunction function, std::span<const float> u, std::span<float> w) {
  // Declared outside the try so that the handler can name the value that failed: if the third one
  // fails, i is still 2 and the text ends with u[2]. Later values are not computed.
  std::size_t i = 0;
  try {
    const textio::HoldFailures hold;
    for (; i < u.size(); ++i) {
      if (function == model::WellFunction::exact) {
        model::E1(u[i], w[i]);
      } else {
        model::EXPI(u[i], w[i]);
      }
    }
  } catch (const textio::FailureReport& report) {
    throw Refusal{Refusal::Kind::math, report_text(report) + ": u = " + driver::shown(u[i])};
  }
}

}  // namespace pymodule
