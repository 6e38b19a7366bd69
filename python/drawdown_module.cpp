// The Python module drawdown: the program's model and engine, with its
// inputs, bits and refusals, as a library.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "model/engine.h"
#include "model_object.h"

namespace py = pybind11;
using pymodule::Model;

namespace {

using Floats = py::array_t<float, py::array::c_style | py::array::forcecast>;
constexpr std::size_t kRow = model::DrawdownGrid::kSize;

model::WellFunction function_named(const std::string& name) {
  if (name == "series") return model::WellFunction::series;
  if (name == "exact") return model::WellFunction::exact;
  throw py::value_error("function '" + name + "': series or exact");
}
std::string name_of(model::WellFunction f) {
  return f == model::WellFunction::exact ? "exact" : "series";
}
model::Units units_named(const std::string& name) {
  if (name == "us") return model::Units::us;
  if (name == "si") return model::Units::si;
  throw py::value_error("units '" + name + "': us or si");
}
std::string name_of(model::Units u) {
  return u == model::Units::si ? "si" : "us";
}

// Rounded once to single precision, as the program stores every real.
float single(double v) {
  return static_cast<float>(v);
}

// A new array is filled at each access, so writing into it, as in m.wells[0, 2] = 5, leaves the
// model alone; a changed rate takes effect only when a whole array is assigned.
py::array_t<float> wells_of(const Model& m) {
  const model::Run& r = m.run();
  const auto n = static_cast<py::ssize_t>(r.wells_read());
  py::array_t<float> out({n, py::ssize_t{3}});
  auto a = out.mutable_unchecked<2>();
  for (py::ssize_t k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    a(k, 0) = r.WELLS.WX[i];
    a(k, 1) = r.WELLS.WY[i];
    a(k, 2) = r.WELLS.WQ[i];
  }
  return out;
}

// Both shape checks come before the first write, so a refused array leaves the old wells standing.
// The Floats type has already converted the argument to a C-ordered float array, so lists and
// double arrays arrive here too.
void set_wells(Model& m, const Floats& wells) {
  if (wells.ndim() != 2 || wells.shape(1) != 3)
    throw py::value_error("wells: an array of shape (N, 3), x y rate of each well");
  if (wells.shape(0) >= static_cast<py::ssize_t>(model::WellTable::kSize))
    throw py::value_error("NWELL = " + std::to_string(wells.shape(0)) + ": at most 999 wells");
  model::Run& r = m.run();
  const auto a = wells.unchecked<2>();
  r.WELLS = {};
  for (py::ssize_t k = 0; k < wells.shape(0); ++k) {
    const auto i = static_cast<std::size_t>(k);
    r.WELLS.WX[i] = a(k, 0);
    r.WELLS.WY[i] = a(k, 1);
    r.WELLS.WQ[i] = a(k, 2);
  }
  r.NWELL = static_cast<std::int32_t>(wells.shape(0));
}

using StepList = std::vector<std::pair<double, double>>;
using Scheduled = std::tuple<std::string, double, double, StepList>;

std::vector<Scheduled> scheduled_of(const Model& m) {
  std::vector<Scheduled> out;
  for (const model::ScheduledWell& w : m.run().scheduled) {
    StepList steps;
    for (const model::Step& s : w.steps) steps.emplace_back(s.start, s.rate);
    out.emplace_back(w.name, w.x, w.y, std::move(steps));
  }
  return out;
}

// The new wells are gathered in placed and moved into the model only after the last check, so a
// refusal at the third well leaves the earlier schedule whole. Boundaries are not tested against
// the new wells here; prepare does that at the next call.
void set_scheduled(Model& m, const std::vector<Scheduled>& wells) {
  std::vector<model::ScheduledWell> placed;
  for (const auto& [name, x, y, steps] : wells) {
    model::ScheduledWell& w = placed.emplace_back();
    w.name = name;
    w.x = single(x);
    w.y = single(y);
    if (steps.empty()) throw py::value_error("well '" + name + "': no steps");
    for (const auto& [start, rate] : steps) {
      // Rounding precedes the checks, which thus see the stored values. Starts of 16777216 and
      // 16777217 days differ as doubles but are equal as floats, so the second is refused as not
      // coming after the first.
      const model::Step s{single(start), single(rate)};
      // The comparison is negated so that a NaN start, for which >= is false, is refused along
      // with the negative ones. A rate may be zero or negative but must be finite.
      if (!(s.start >= 0.0F) || !std::isfinite(s.start) || !std::isfinite(s.rate))
        throw py::value_error("well '" + name + "': start " + driver::shown(s.start) + ", rate " +
                              driver::shown(s.rate) + ": a start of 0 or more and a finite rate");
      if (!w.steps.empty() && !(s.start > w.steps.back().start))
        throw py::value_error("well '" + name + "': start " + driver::shown(s.start) +
                              " does not come after " + driver::shown(w.steps.back().start));
      w.steps.push_back(s);
    }
    // Position on the map from node units, summed in double and rounded once at the end: XLL =
    // 1000, DX = 100 and x = 2.5 give an easting of 1250. DX, XLL and YLL must therefore hold
    // their final values before the wells are set.
    const float dx = static_cast<float>(m.run().DX);
    w.easting = single(m.run().XLL + static_cast<double>(w.x) * static_cast<double>(dx));
    w.northing = single(m.run().YLL + static_cast<double>(w.y) * static_cast<double>(dx));
  }
  m.run().scheduled = std::move(placed);
}

// Checked against the wells as they stand; each call checks them again.
void set_boundaries(Model& m, const std::vector<std::string>& given) {
  // The new list has to be in the model while prepare tests it, since prepare reads m.boundaries.
  // The old one is kept aside and put back on any exception, so a failed assignment changes
  // nothing.
  std::vector<std::string> before = std::exchange(m.boundaries, given);
  try {
    static_cast<void>(pymodule::prepare(m, m.run().TDAYS));
  } catch (...) {
    m.boundaries = std::move(before);
    throw;
  }
}

void check_threads(int threads) {
  if (threads < 0) throw py::value_error("threads = " + std::to_string(threads) + ": 0 or more");
}

// A given time applies to this call alone: it goes to prepare and to the notes of a failure, while
// the model's TDAYS stays as it is.
py::array grid(const Model& m, std::optional<double> time, int threads) {
  pymodule::check_settings(m);
  check_threads(threads);
  const float t = time ? single(*time) : m.run().TDAYS;
  const pymodule::Call call = pymodule::prepare(m, t);
  auto cells = std::make_unique<model::DrawdownGrid>();
  try {
    // The Call holds what the sum needs, so other Python threads may alter the model meanwhile.
    // Leaving the block, by an exception too, takes the lock back before the handler runs, and
    // refuse reads the model only then.
    const py::gil_scoped_release unlocked;
    pymodule::grid(call, threads, *cells);
  } catch (const textio::FailureReport& report) {
    pymodule::refuse(m, report, t);
  }
  // The rows of the grid itself, south first: nothing copied.
  float* first = cells->cells.data();
  // Ownership passes to the capsule, which deletes the grid once the last array or view based on
  // it is gone. The pointer first has to be taken earlier, because release() leaves cells empty.
  py::capsule owner(cells.release(), [](void* p) { delete static_cast<model::DrawdownGrid*>(p); });
  const auto ny = static_cast<py::ssize_t>(std::max(call.NY, 0));
  const auto nx = static_cast<py::ssize_t>(std::max(call.NX, 0));
  // Rows lie kRow floats apart however few columns are shown: at 300 floats a row the strides are
  // 1200 and 4 bytes. With NX below 300 the array is thus not contiguous, which matters to code
  // that takes its raw pointer.
  return py::array_t<float>(
      {ny, nx},
      {static_cast<py::ssize_t>(kRow * sizeof(float)), static_cast<py::ssize_t>(sizeof(float))},
      first, owner);
}

py::array_t<float> points(const Model& m, const Floats& xy, std::optional<Floats> given,
                          int threads) {
  pymodule::check_settings(m);
  check_threads(threads);
  if (xy.ndim() != 2 || xy.shape(1) != 2)
    throw py::value_error("xy: an array of shape (N, 2), x and y in node units");
  std::vector<model::ObservationPoint> at(static_cast<std::size_t>(xy.shape(0)));
  const auto a = xy.unchecked<2>();
  for (std::size_t p = 0; p < at.size(); ++p) {
    at[p].x = a(static_cast<py::ssize_t>(p), 0);
    at[p].y = a(static_cast<py::ssize_t>(p), 1);
  }
  std::vector<float> times;
  if (given) {
    // A single number arrives as an array without dimensions and of size 1, so it yields one
    // column, just as a list of one time does.
    const py::buffer_info b = given->request();
    if (b.ndim > 1) throw py::value_error("times: one value or a list, in days");
    const float* t = given->data();
    times.assign(t, t + given->size());
  } else {
    times.push_back(m.run().TDAYS);
  }
  py::array_t<float> out(
      {static_cast<py::ssize_t>(at.size()), static_cast<py::ssize_t>(times.size())});
  // The array's row order matches the layout that pymodule::points writes: with 2 times, point 2
  // at time 1 (both from 0) lands in element 5, which is out[2, 1]. The pointer is fetched while
  // the lock is still held.
  const std::span<float> values(out.mutable_data(), at.size() * times.size());
  const pymodule::Call call = pymodule::prepare(m, m.run().TDAYS, at, times);
  try {
    const py::gil_scoped_release unlocked;
    pymodule::points(call, at, times, threads, values);
  } catch (const textio::FailureReport& report) {
    pymodule::refuse(m, report, times.empty() ? m.run().TDAYS : times.front());
  }
  return out;
}

py::array_t<float> well_function(const Floats& u, const std::string& kind) {
  const model::WellFunction f = function_named(kind);
  // The result takes the shape of u, and both arrays are contiguous in C order, so one flat pass
  // pairs each u with its W: a shape of (2, 3) is simply 6 values.
  py::array_t<float> w(std::vector<py::ssize_t>(u.shape(), u.shape() + u.ndim()));
  const auto n = static_cast<std::size_t>(u.size());
  {
    const py::gil_scoped_release unlocked;
    pymodule::well_function(f, {u.data(), n}, {w.mutable_data(), n});
  }
  return w;
}

Model make_model(std::int32_t nx, std::int32_t ny, std::int32_t dx, double T, double S,
                 double tdays, const std::optional<Floats>& wells, std::int32_t xll,
                 std::int32_t yll, std::int32_t idisp, std::int32_t ndig,
                 const std::string& function, const std::vector<Scheduled>& scheduled,
                 const std::vector<std::string>& boundaries, const std::string& units) {
  // The order counts: set_scheduled needs DX, XLL and YLL for the eastings and northings, and
  // set_boundaries comes last because it tests the list against the wells already placed. A throw
  // at any step means no model reaches Python.
  Model m;
  model::Run& r = m.run();
  r.NX = nx;
  r.NY = ny;
  r.DX = dx;
  r.T = single(T);
  r.S = single(S);
  r.TDAYS = single(tdays);
  r.XLL = xll;
  r.YLL = yll;
  r.IDISP = idisp;
  r.NDIG = ndig;
  r.well_function = function_named(function);
  r.units = units_named(units);
  pymodule::check_settings(m);
  if (wells) set_wells(m, *wells);
  set_scheduled(m, scheduled);
  set_boundaries(m, boundaries);
  return m;
}

}  // namespace

PYBIND11_MODULE(drawdown, mod) {
  mod.doc() = "Drawdown around pumping wells in a confined aquifer, on the program's engine.";
  // Chosen once here, so that threads calling at once find it made.
  static_cast<void>(model::engine_kernels());

  // Called with the lock held when a bound function throws. An exception that neither handler
  // matches leaves the lambda again, and pybind11 goes on to the next translator.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const pymodule::Refusal& r) {
      PyObject* type = r.kind == pymodule::Refusal::Kind::math     ? PyExc_ArithmeticError
                       : r.kind == pymodule::Refusal::Kind::memory ? PyExc_MemoryError
                                                                   : PyExc_ValueError;
      PyErr_SetString(type, r.text.c_str());
    } catch (const std::system_error& e) {
      const int err = e.code().value();
      const std::string what = e.what();
      // OSError made from an error number, a message and a file name picks its own subclass, so
      // ENOENT reaches Python as FileNotFoundError.
      PyErr_SetObject(
          PyExc_OSError,
          py::make_tuple(err, std::strerror(err), what.substr(0, what.find(':'))).ptr());
    }
  });

  // Neither dx, xll nor yll has a setter; changing one would leave the scheduled wells with
  // eastings and northings from the old value. The setters of T, S and tdays only round and store,
  // and check_settings runs at the next grid or points call.
  py::class_<Model>(mod, "Model")
      .def(py::init(&make_model), py::kw_only(), py::arg("nx"), py::arg("ny"), py::arg("dx"),
           py::arg("T"), py::arg("S"), py::arg("tdays"), py::arg("wells") = py::none(),
           py::arg("xll") = 0, py::arg("yll") = 0, py::arg("idisp") = 1, py::arg("ndig") = 2,
           py::arg("function") = "series", py::arg("scheduled") = std::vector<Scheduled>{},
           py::arg("boundaries") = std::vector<std::string>{}, py::arg("units") = "us")
      .def_property_readonly("nx", [](const Model& m) { return m.run().NX; })
      .def_property_readonly("ny", [](const Model& m) { return m.run().NY; })
      .def_property_readonly("dx", [](const Model& m) { return m.run().DX; })
      .def_property_readonly("xll", [](const Model& m) { return m.run().XLL; })
      .def_property_readonly("yll", [](const Model& m) { return m.run().YLL; })
      .def_property_readonly("ndig", [](const Model& m) { return m.run().NDIG; })
      .def_property(
          "idisp", [](const Model& m) { return m.run().IDISP; },
          [](Model& m, std::int32_t v) { m.run().IDISP = v; })
      .def_property(
          "T", [](const Model& m) { return m.run().T; },
          [](Model& m, double v) { m.run().T = single(v); })
      .def_property(
          "S", [](const Model& m) { return m.run().S; },
          [](Model& m, double v) { m.run().S = single(v); })
      .def_property(
          "tdays", [](const Model& m) { return m.run().TDAYS; },
          [](Model& m, double v) { m.run().TDAYS = single(v); })
      .def_property(
          "function", [](const Model& m) { return name_of(m.run().well_function); },
          [](Model& m, const std::string& v) { m.run().well_function = function_named(v); })
      .def_property(
          "units", [](const Model& m) { return name_of(m.run().units); },
          [](Model& m, const std::string& v) { m.run().units = units_named(v); })
      .def_property("wells", &wells_of, &set_wells)
      .def_property("scheduled", &scheduled_of, &set_scheduled)
      .def_property(
          "boundaries", [](const Model& m) { return m.boundaries; }, &set_boundaries)
      .def_property_readonly("input",
                             [](const Model& m) -> std::optional<std::string> {
                               if (!m.from_file) return std::nullopt;
                               return m.session.report.input_name;
                             })
      .def("grid", &grid, py::arg("time") = py::none(), py::kw_only(), py::arg("threads") = 0)
      .def("points", &points, py::arg("xy"), py::arg("times") = py::none(), py::kw_only(),
           py::arg("threads") = 0)
      .def("__copy__", [](const Model& m) { return Model(m); });

  mod.def(
      "read_input",
      [](const py::object& path) {
        // os.fspath accepts a str or a path object such as pathlib.Path and raises TypeError for
        // an int, which is thus never turned into a file name.
        const auto name =
            py::str(py::module_::import("os").attr("fspath")(path)).cast<std::string>();
        return pymodule::read_input(name);
      },
      py::arg("path"));
  mod.def("well_function", &well_function, py::arg("u"), py::arg("kind") = "series");
}
