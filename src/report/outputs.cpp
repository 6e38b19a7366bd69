// The table of outputs. A new output is one file of its own in this folder and
// one row here.
#include "report/report.h"
#include "textio/textio.h"

namespace report {
namespace {

std::string report_file(const model::Run& run) {
  return run.report_name;
}

// Beside the grid file, when the run has a coordinate system.
std::string prj_file(const model::Run& run) {
  return run.grid_crs_wkt.empty() ? std::string() : prj_name(run.options.files.at("--grid"));
}

const Output kOutputs[] = {
    {textio::kReportUnit, "", "", "", When::during_run, nullptr, report_file},
    {textio::kGridUnit, "--grid", "ARCFILE", "write the grid file to FILE instead of ARCFILE",
     When::during_run, nullptr},
    {textio::kPictureUnit, "--svg", "",
     "after a completed run, draw the drawdown map to FILE (SVG)", When::after_run, write_picture},
    {textio::kPrjUnit, "", "", "", When::after_run, write_prj, prj_file},
};

}  // namespace

std::span<const Output> outputs() {
  return kOutputs;
}

std::optional<std::string> output_file(const Output& output, const model::Run& run) {
  if (output.file_of != nullptr) {
    std::string name = output.file_of(run);
    if (name.empty()) return std::nullopt;
    return name;
  }
  if (const auto named = run.options.files.find(output.option); named != run.options.files.end()) {
    return named->second;
  }
  return std::nullopt;
}

}  // namespace report
