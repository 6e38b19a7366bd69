// The model as the module holds it: a session as the program's, so that a
// failure gets the program's own notes, and the calls the bindings make.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "model/model.h"
#include "model/run.h"
#include "textio/textio.h"

namespace pymodule {

// A failure the program would report, as the module raises it.
struct Refusal {
  enum class Kind : std::uint8_t { value, math, memory };
  Kind kind;
  std::string text;
};

struct Model {
  driver::Session session;  // report.input_name empty: built without a file
  bool from_file = false;
  // As --boundary gives them, placed anew for each call, since the wells,
  // points and times they are checked against may change between calls.
  std::vector<std::string> boundaries;

  model::Run& run() { return session.run; }
  const model::Run& run() const { return session.run; }
};

// The input file read as a run reads it: the settings and the wells. Throws
// Refusal (value) for an input a run fails on, with the run's notes.
Model read_input(const std::string& path);

// Checks the settings as a run would meet them (NX, NY at most 300, at most
// 999 wells); throws Refusal (value) naming the value.
void check_settings(const Model& m);

// The boundaries placed for a call at these points (none: the grid) and
// times; throws Refusal (value) for a fault a run would refuse.
model::Boundaries placed_boundaries(const Model& m, float latest,
                                    std::span<const model::ObservationPoint> points = {});

// What one call sums, taken from the model while the interpreter's lock is
// held, so that the model may change while the engine runs: the aquifer at
// `time` days, the sources with their images, the boundaries placed for the
// points and the latest of the times (none: `time`).
struct Call {
  model::Aquifer aquifer{};
  std::vector<model::Source> sources;
  model::WellFunction function = model::WellFunction::series;
  std::int32_t NX = 0, NY = 0;
  model::Boundaries boundaries;
};
Call prepare(const Model& m, float time, std::span<const model::ObservationPoint> at = {},
             std::span<const float> times = {});

// Without the interpreter's lock, touching nothing of it; a failure leaves as
// textio::FailureReport, for refuse() once the lock is held again.
// The grid into out, (NY, NX) with row stride 300, row 0 the southern row;
// the cells beyond a boundary NaN.
void grid(const Call& call, int threads, model::DrawdownGrid& out);
// Point p at times[k] into out[p * times.size() + k].
void points(const Call& call, std::span<const model::ObservationPoint> at,
            std::span<const float> times, int threads, std::span<float> out);

// The failure as a Refusal with the program's notes for this model at `time`.
[[noreturn]] void refuse(const Model& m, const textio::FailureReport& report, float time);

// W(u) of each u into w.
void well_function(model::WellFunction function, std::span<const float> u, std::span<float> w);

}  // namespace pymodule
