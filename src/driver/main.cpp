// The run: two file names from the keyboard, the three connections, the four
// grid options from the input file, then COMP does the rest.
#include <cstdint>
#include <string>

#include "driver/driver.h"
#include "model/model.h"
#include "textio/textio.h"

namespace {

using driver::question;
using textio::kConsoleIn;
using textio::kConsoleOut;
using textio::kInputUnit;
using textio::kPictureUnit;

constexpr textio::Layout kInputPrompt =
    textio::layout(R"~("Enter filename of the input file", /, $)~");
constexpr textio::Layout kReportPrompt = textio::layout(R"~("Enter output file name:", /, $)~");

// The run's storage lives for the whole run; nothing is allocated for it later.
std::string input_name;
std::string report_name;
std::int32_t NX = 0;
std::int32_t NY = 0;
std::int32_t NDIG = 0;
std::int32_t IDISP = 0;
model::DrawdownGrid DRAW;

}  // namespace

int driver::run(int argc, char** argv) {
  // A run starts from zero, also when it is not the first in this process.
  input_name.clear();
  report_name.clear();
  NX = NY = NDIG = IDISP = 0;
  DRAW.cells.fill(0.0F);

  const driver::Options options = driver::parse_options(argc, argv);
  if (options.action != driver::Options::Action::run) {
    return driver::finish_without_run(options, DRAWDOWN_VERSION);
  }
  textio::start_run();
  textio::ActiveRoutine guard("main", "main.cpp", __LINE__);
  driver::set_quiet(options.quiet);

  if (options.input_name) {
    input_name = *options.input_name;
    report_name = *options.report_name;
  } else {
    textio::write(kConsoleOut, kInputPrompt);
    textio::read_name(kConsoleIn, input_name);
    textio::write(kConsoleOut, kReportPrompt);
    textio::read_name(kConsoleIn, report_name);
  }

  textio::connect(kInputUnit, input_name);
  textio::connect(textio::kReportUnit, report_name);
  textio::connect(textio::kGridUnit, options.grid_name);

  question("NUMBER OF NODES IN  X  DIRECTION");
  question("IS VARIABLE FROM 1 TO 300 NODES");
  question("IN  Y  DIRECTION IS VARIABLE");
  question("FROM  1  TO  300 .");
  question("    ");
  question("    ");
  question("ORIGIN OF GRID SYSTEM IS LOCATED");
  question("AT THE LOWER LEFT HAND CORNER.");
  question("    ");
  question("    ");
  question("HOW MANY NODES ARE REQUIRED IN THE  X  DIRECTION");
  question("enter value from 1 to 300");
  textio::read_integer(kInputUnit, NX);
  question("HOW MANY NODES ARE REQUIRED IN THE  Y  DIRECTION");
  question("enter value from 1 to 300");
  textio::read_integer(kInputUnit, NY);
  question("HOW MANY DIGITS ARE REQUIRED TO THE ");
  question("RIGHT OF THE DECIMAL 1 OR 2");
  textio::read_integer(kInputUnit, NDIG);
  question("DISPLAY ACTUAL DRAWDOWNS (ENTER 1)");
  question("DISPLAY 1/10 DRAWDOWNS (ENTER 2)");
  textio::read_integer(kInputUnit, IDISP);

  driver::COMP(NX, NY, NDIG, IDISP, DRAW);
  if (options.svg_name) {
    textio::connect(kPictureUnit, *options.svg_name);
    driver::write_picture(kPictureUnit, NX, NY, IDISP, DRAW);
  }
  textio::normal_end();
}

// The fuzz build drives runs from an entry of its own.
#ifndef DRAWDOWN_NO_MAIN
int main(int argc, char** argv) {
  return driver::run(argc, argv);
}
#endif
