// The table of outputs. A new output is one file of its own in this folder and
// one row here.
#include "report/report.h"
#include "textio/textio.h"

namespace report {
namespace {

constexpr Output kOutputs[] = {
    {textio::kReportUnit, "", "", "", When::during_run, nullptr},
    {textio::kGridUnit, "--grid", "ARCFILE", "write the grid file to FILE instead of ARCFILE",
     When::during_run, nullptr},
    {textio::kPictureUnit, "--svg", "",
     "after a completed run, draw the drawdown map to FILE (SVG)", When::after_run, write_picture},
    {textio::kTableUnit, "--table", "",
     "after a completed run, write the drawdown at the points and times\n"
     "                to FILE (CSV)",
     When::after_run, write_table},
    {textio::kHydrographUnit, "--hydrograph", "",
     "after a completed run, plot the points' drawdown against time\n"
     "                to FILE (SVG)",
     When::after_run, write_hydrograph},
};

}  // namespace

std::span<const Output> outputs() {
  return kOutputs;
}

const std::string* output_file(const Output& output, const model::Run& run) {
  if (output.option.empty()) return &run.report_name;
  if (const auto named = run.options.files.find(output.option); named != run.options.files.end()) {
    return &named->second;
  }
  return nullptr;
}

}  // namespace report
