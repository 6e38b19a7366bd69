// The run: two file names from the keyboard, the three connections, the four
// grid options from the input file, then COMP does the rest.
#include <cstdint>
#include <string>

#include "driver/driver.h"
#include "model/model.h"
#include "textio/textio.h"

namespace {

using textio::console_line;
using textio::kConsoleIn;
using textio::kConsoleOut;
using textio::kInputUnit;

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

int main() {
  textio::start_run();
  textio::ActiveRoutine guard("main", "main.cpp", __LINE__);

  textio::write(kConsoleOut, kInputPrompt);
  textio::read_name(kConsoleIn, input_name);
  textio::write(kConsoleOut, kReportPrompt);
  textio::read_name(kConsoleIn, report_name);

  textio::connect(kInputUnit, input_name);
  textio::connect(textio::kReportUnit, report_name);
  textio::connect(textio::kGridUnit, "ARCFILE");

  console_line("NUMBER OF NODES IN  X  DIRECTION");
  console_line("IS VARIABLE FROM 1 TO 300 NODES");
  console_line("IN  Y  DIRECTION IS VARIABLE");
  console_line("FROM  1  TO  300 .");
  console_line("    ");
  console_line("    ");
  console_line("ORIGIN OF GRID SYSTEM IS LOCATED");
  console_line("AT THE LOWER LEFT HAND CORNER.");
  console_line("    ");
  console_line("    ");
  console_line("HOW MANY NODES ARE REQUIRED IN THE  X  DIRECTION");
  console_line("enter value from 1 to 300");
  textio::read_integer(kInputUnit, NX);
  console_line("HOW MANY NODES ARE REQUIRED IN THE  Y  DIRECTION");
  console_line("enter value from 1 to 300");
  textio::read_integer(kInputUnit, NY);
  console_line("HOW MANY DIGITS ARE REQUIRED TO THE ");
  console_line("RIGHT OF THE DECIMAL 1 OR 2");
  textio::read_integer(kInputUnit, NDIG);
  console_line("DISPLAY ACTUAL DRAWDOWNS (ENTER 1)");
  console_line("DISPLAY 1/10 DRAWDOWNS (ENTER 2)");
  textio::read_integer(kInputUnit, IDISP);

  driver::COMP(NX, NY, NDIG, IDISP, DRAW);
  textio::normal_end();
}
