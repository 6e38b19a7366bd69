// The table of outputs. A new output is one file of its own in this folder and
// one row here.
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
    {.unit = textio::kReportUnit, .what = "report file", .file_of = report_file},
    {.unit = textio::kGridUnit,
     .what = "grid file",
     .option = "--grid",
     .default_name = "ARCFILE",
     .help = "write the grid file to FILE instead of ARCFILE"},
    {.unit = textio::kPictureUnit,
     .what = "svg file",
     .option = "--svg",
     .help = "after a completed run, draw the drawdown map to FILE (SVG)",
     .when = When::after_run,
     .write = write_picture},
    {.unit = textio::kPrjUnit,
     .what = "coordinate system file",
     .when = When::after_run,
     .write = write_prj,
     .file_of = prj_file},
    {.unit = textio::kTableUnit,
     .what = "table file",
     .option = "--table",
     .help = "after a completed run, write the drawdown at the points and times to FILE (CSV)",
     .when = When::after_run,
     .write = write_table},
    {.unit = textio::kHydrographUnit,
     .what = "hydrograph file",
     .option = "--hydrograph",
     .help = "after a completed run, plot the points' drawdown against time to FILE (SVG)",
     .when = When::after_run,
     .write = write_hydrograph},
};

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

}  // namespace report
