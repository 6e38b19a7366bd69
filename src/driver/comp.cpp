// COMP: the rest of the model from the input file, the superposition of every
// well over the grid, and the two outputs.
#include <cstdlib>
#include <string_view>

#include "driver/driver.h"
#include "model/engine.h"
#include "report/report.h"
#include "textio/textio.h"

namespace driver {
namespace {

using textio::kInputUnit;

bool quiet_run = false;

// Run settings and working values, each zero until read.
std::int32_t XLL = 0;
std::int32_t YLL = 0;
std::int32_t DX = 0;
std::int32_t NWELL = 0;
std::int32_t K = 0;
float T = 0.0F;
float S = 0.0F;
float TDAYS = 0.0F;
float XW = 0.0F;
float YW = 0.0F;
float QW = 0.0F;
float NLINE = 0.0F;
WellTable WELLS;

float& table_entry(std::array<float, WellTable::kSize>& list, std::int32_t k) {
  if (k < 1 || k > WellTable::kSize) textio::fail_bounds();
  return list[static_cast<std::size_t>(k - 1)];
}

// DRAWDOWN_ENGINE=plain asks for the plain loop, for benchmarks and tests.
bool plain_loop_requested() {
  const char* engine = std::getenv("DRAWDOWN_ENGINE");
  return engine != nullptr && std::string_view(engine) == "plain";
}

void read_model(std::int32_t NX, std::int32_t NY, model::DrawdownGrid& DRAW) {
  K = 1;
  question("ENTER X Coordinate of Lower-left Corner of the Model : ");
  textio::read_integer(kInputUnit, XLL);
  question("ENTER Y Coordinate of Lower-left Coner of the Model : ");
  textio::read_integer(kInputUnit, YLL);
  question("ENTER TRANSMISSIVITY (GPD/FT) : ");
  textio::read_real(kInputUnit, T);
  question("ENTER STORAGE COEFFICIENT : ");
  textio::read_real(kInputUnit, S);
  question("ENTER TIME OF PUMPING (DAYS) : ");
  textio::read_real(kInputUnit, TDAYS);
  question("ENTER NODE SPACING (FEET) : ");
  textio::read_integer(kInputUnit, DX);

  report::write_summary(NX, NY, T, S, TDAYS, DX);
  report::write_grid_header(NX, NY, XLL, YLL, DX);
  NLINE = 22.0F;

  // Without rows there is nothing to clear, however many columns: the index
  // check stops any block larger than the grid at its first cell outside.
  if (NY >= 1) {
    for (std::int32_t I = 1; I <= NX; ++I) {
      for (std::int32_t J = 1; J <= NY; ++J) DRAW.at(I, J) = 0.0F;
    }
  }

  question("ENTER TOTAL NUMBER OF WELLS ");
  textio::read_integer(kInputUnit, NWELL);
  if (!plain_loop_requested()) model::engine_prepare(NX, NY, NWELL);
  for (std::int32_t n = 1; n <= NWELL; ++n) {
    textio::read_real(kInputUnit, XW);
    textio::read_real(kInputUnit, YW);
    textio::read_real(kInputUnit, QW);
    table_entry(WELLS.WX, K) = XW;
    table_entry(WELLS.WY, K) = YW;
    table_entry(WELLS.WQ, K) = QW;
    ++K;
  }
  table_entry(WELLS.WX, K) = 0.0F;
  table_entry(WELLS.WY, K) = 0.0F;
  table_entry(WELLS.WQ, K) = 0.0F;
}

std::int32_t wells_read() {
  return NWELL > 0 ? NWELL : 0;
}

bool fast_engine_applies(std::int32_t NX, std::int32_t NY, std::int32_t IDISP) {
  return wells_read() > 0 && !plain_loop_requested() &&
         model::superpose_applies({T, S, TDAYS, DX, IDISP}, NX, NY);
}

// The fast engine gives every cell the same sum as the plain loop. The well
// lines and the first page's end come first, and each map row is written as
// soon as it is summed; a run that could meet a math failure never comes
// here, so every failure keeps its place.
void superpose_and_map(std::int32_t NX, std::int32_t NY, std::int32_t NDIG, std::int32_t IDISP,
                       model::DrawdownGrid& DRAW) {
  for (K = 1; K <= wells_read(); ++K) {
    report::write_well_line(table_entry(WELLS.WX, K), table_entry(WELLS.WY, K),
                            table_entry(WELLS.WQ, K));
    NLINE = static_cast<float>(static_cast<double>(NLINE) + 2.0);
  }
  report::write_first_page_end(IDISP, NLINE);
  report::write_map_opening();
  model::engine_superpose({T, S, TDAYS, DX, IDISP}, WELLS.WX.data(), WELLS.WY.data(),
                          WELLS.WQ.data(), wells_read(), NX, NY, DRAW,
                          [&](std::int32_t L) { report::write_map_row(NX, L, NDIG, DRAW); });
  textio::poll_interrupt();
  report::write_map_end(NX, IDISP);
}

// Every well read, in input order: its well line, then its drawdown at every
// node, I outer and J inner, each cell summed well after well.
void plain_superpose(std::int32_t NX, std::int32_t NY, std::int32_t IDISP,
                     model::DrawdownGrid& DRAW) {
  for (K = 1; K <= wells_read(); ++K) {
    XW = table_entry(WELLS.WX, K);
    YW = table_entry(WELLS.WY, K);
    QW = table_entry(WELLS.WQ, K);
    report::write_well_line(XW, YW, QW);
    // A block without rows adds nothing, however many columns it has.
    for (std::int32_t I = 1; I <= NX && NY >= 1; ++I) {
      for (std::int32_t J = 1; J <= NY; ++J) {
        float R = 0.0F;
        model::DIST(DX, I, J, XW, YW, R);
        model::DRAWDN(T, S, TDAYS, QW, I, J, R, IDISP, DRAW);
      }
      textio::poll_interrupt();
    }
    NLINE = static_cast<float>(static_cast<double>(NLINE) + 2.0);
  }
}

}  // namespace

void set_quiet(bool quiet) {
  quiet_run = quiet;
}

void question(std::string_view text) {
  if (!quiet_run) textio::console_line(text);
}

void write_picture(int unit, std::int32_t NX, std::int32_t NY, std::int32_t IDISP,
                   model::DrawdownGrid& DRAW) {
  report::SvgMap map;
  map.NX = NX;
  map.NY = NY;
  map.DX = DX;
  map.T = T;
  map.S = S;
  map.TDAYS = TDAYS;
  map.IDISP = IDISP;
  map.grid = &DRAW;
  for (std::int32_t k = 1; k <= NWELL; ++k) {
    map.wells.push_back(
        {table_entry(WELLS.WX, k), table_entry(WELLS.WY, k), table_entry(WELLS.WQ, k)});
  }
  textio::write_text(unit, report::svg_map(map));
}

void COMP(std::int32_t NX, std::int32_t NY, std::int32_t NDIG, std::int32_t IDISP,
          model::DrawdownGrid& DRAW) {
  textio::ActiveRoutine guard("COMP", "comp.cpp", __LINE__);
  read_model(NX, NY, DRAW);
  // The summary and the grid header reach their files before the long part.
  textio::flush_units();
  if (fast_engine_applies(NX, NY, IDISP)) return superpose_and_map(NX, NY, NDIG, IDISP, DRAW);
  plain_superpose(NX, NY, IDISP, DRAW);
  report::write_first_page_end(IDISP, NLINE);
  report::write_map(NX, NY, NDIG, IDISP, DRAW);
}

void reset_for_next_run() {
  XLL = YLL = DX = NWELL = K = 0;
  T = S = TDAYS = XW = YW = QW = NLINE = 0.0F;
  WELLS = WellTable{};
}

}  // namespace driver
