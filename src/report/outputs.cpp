// The table of outputs, the one place an output is declared: a new output is
// one file of its own in this folder and one row here, and the command line,
// the usage text, the text layer's units, the files reserved at the start and
// the calls after a completed run all follow from the rows.
#include <algorithm>
#include <array>

#include "report/report.h"
#include "textio/textio.h"

namespace report {

std::string_view length_unit(const Settings& settings) {
  return settings.units == model::Units::si ? "m" : "ft";
}

namespace {

std::optional<std::string> report_file(const Settings& settings) {
  return settings.report_name;
}

// Beside the grid file, when the run has a coordinate system.
std::optional<std::string> prj_file(const Settings& settings) {
  if (settings.grid_crs_wkt.empty()) return std::nullopt;
  return prj_name(settings.files.at("--grid"));
}

const Output kOutputs[] = {
    {.unit = kReportUnit, .what = "report file", .file_of = report_file},
    {.unit = kGridUnit,
     .what = "grid file",
     .option = "--grid",
     .default_name = "ARCFILE",
     .help = "write the grid file to FILE instead of ARCFILE"},
    {.unit = 15,
     .what = "svg file",
     .option = "--svg",
     .help = "after a completed run, draw the drawdown map to FILE (SVG)",
     .when = When::after_run,
     .write = write_picture},
    {.unit = 16,
     .what = "coordinate system file",
     .when = When::after_run,
     .write = write_prj,
     .file_of = prj_file},
    {.unit = 17,
     .what = "table file",
     .option = "--table",
     .help = "after a completed run, write the drawdown at the points and times to FILE (CSV)",
     .when = When::after_run,
     .points = Points::at_times,
     .write = write_table},
    {.unit = 18,
     .what = "hydrograph file",
     .option = "--hydrograph",
     .help = "after a completed run, plot the points' drawdown against time to FILE (SVG)",
     .when = When::after_run,
     .points = Points::curve,
     .write = write_hydrograph},
};

static_assert(std::size(kOutputs) <= textio::kMostDeclaredUnits);

}  // namespace

std::span<const Output> outputs() {
  return kOutputs;
}

std::optional<std::string> output_file(const Output& output, const Settings& settings) {
  if (output.file_of != nullptr) return output.file_of(settings);
  if (const auto named = settings.files.find(output.option); named != settings.files.end()) {
    return named->second;
  }
  return std::nullopt;
}

void declare_units() {
  std::array<textio::FileUnit, std::size(kOutputs)> units{};
  std::transform(std::begin(kOutputs), std::end(kOutputs), units.begin(), [](const Output& o) {
    return textio::FileUnit{o.unit, o.when == When::after_run};
  });
  textio::declare_units(units);
}

const Output* output_named(std::string_view option) {
  for (const Output& output : kOutputs) {
    if (!output.option.empty() && output.option == option) return &output;
  }
  return nullptr;
}

Points points_needed(const std::map<std::string, std::string, std::less<>>& files) {
  Points most = Points::none;
  for (const Output& output : kOutputs) {
    if (!output.option.empty() && files.contains(output.option))
      most = std::max(most, output.points);
  }
  return most;
}

}  // namespace report
