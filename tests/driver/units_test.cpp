// Runs in SI units: the SI formula against a US run converted by hand, the
// wells file's rate column by the units, and the units that every output
// names.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "model/model.h"
#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::file_exists;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::run_drawdown;
using testsupport::TempDir;
using testsupport::write_file;

std::string text_of(float v) {
  char buf[32];
  return {buf, std::to_chars(buf, buf + sizeof buf, v).ptr};
}

// The last field of every row of a points table after its header.
std::vector<float> drawdowns(const std::string& table) {
  std::vector<float> out;
  std::size_t at = table.find("\r\n") + 2;
  while (at < table.size()) {
    const std::size_t end = table.find("\r\n", at);
    const std::size_t comma = table.rfind(',', end);
    out.push_back(std::strtof(table.substr(comma + 1, end - comma - 1).c_str(), nullptr));
    at = end + 2;
  }
  return out;
}

// The SI formula knows no length unit, so an SI run whose lengths are feet
// (T in ft2/day, rates in ft3/day) is the US run with T and the rates times
// 7.481 gallons per cubic foot, which the US factor holds as 4 * 1.87025.
// With S = 2^-10, T = 2^8, t = 1 and Q = 2^10 the SI run's S / (T t) =
// 2^-18 is exact, and so is R R / 4, so u = single(R R 2^-20): for whole R
// below 4096 that is a float, R R 2^-20 exactly. The US run's T = 4 * 1.87025
// * 2^8 and Q = 4 * 1.87025 * 2^10 are floats too; its S / (T t) =
// 2^-20 / 1.87025 is rounded once and its (R R) 1.87025 is exact, so its u
// lies within two units of the 53rd bit of that same float and rounds to it.
// Both runs then have the same u and the same W at every point, and their
// drawdowns differ only by the factor each formula writes: (Q / 1440)
// 114.59156 / T for the US run, Q (1 / (4 pi)) / T for the SI run.
TEST(SiUnits, SameUAndWAsTheUsRunConvertedByHandOnBothPaths) {
  const float kFactor = 1.87025F;
  const float kS = std::ldexp(1.0F, -10);
  const float kTSi = 256.0F, kQSi = 1024.0F;
  const float kTUs = 4.0F * kFactor * kTSi, kQUs = 4.0F * kFactor * kQSi;  // both exact
  // The well at node 1 of 1; points at n nodes east, R = 10 n (1 on the well).
  const int kSteps[] = {0, 1, 3, 10, 40, 100, 150};
  std::string points = "name,x,y\n";
  for (const int n : kSteps)
    points += "p" + std::to_string(n) + "," + std::to_string(1 + n) + ",1\n";

  const double k = 0.25 / std::numbers::pi;
  // The double nearest 1 / (4 pi): nearer than either neighbour.
  const long double quarter_pi = 0.25L / std::numbers::pi_v<long double>;
  ASSERT_LE(std::fabs(static_cast<long double>(k) - quarter_pi),
            std::fabs(static_cast<long double>(std::nextafter(k, 1.0)) - quarter_pi));
  ASSERT_LE(std::fabs(static_cast<long double>(k) - quarter_pi),
            std::fabs(static_cast<long double>(std::nextafter(k, 0.0)) - quarter_pi));

  struct Units {
    const char* name;
    float T, Q;
  };
  for (const Units& u : {Units{"si", kTSi, kQSi}, Units{"us", kTUs, kQUs}}) {
    ModelInput m;
    m.NX = "160";
    m.NY = "2";
    m.T = text_of(u.T);
    m.S = text_of(kS);
    m.TDAYS = "1";
    m.DX = "10";
    m.wells = {{"1", "1", text_of(u.Q)}};
    std::vector<float> expected;
    for (const int n : kSteps) {
      const float R = n == 0 ? 1.0F : 10.0F * static_cast<float>(n);
      float W = 0.0F;
      model::EXPI(std::ldexp(R * R, -20), W);
      const double F =
          u.name == std::string("si")
              ? (static_cast<double>(u.Q) * k) * static_cast<double>(W)
              : ((static_cast<double>(u.Q) / 1440.0) * static_cast<double>(114.59156F)) *
                    static_cast<double>(W);
      expected.push_back(static_cast<float>(F / static_cast<double>(u.T)));
    }
    for (const char* engine : {"", "plain"}) {
      SCOPED_TRACE(std::string(u.name) + (*engine != '\0' ? ", plain routines" : ", engine"));
      TempDir dir;
      write_file(dir.file("in.txt"), m.text());
      write_file(dir.file("points.csv"), points);
      const auto run = run_drawdown(
          dir.path(), "",
          {"-q", "--units", u.name, "--points", "points.csv", "--table", "t.csv", "in.txt", "rep"},
          {std::string("DRAWDOWN_ENGINE=") + engine});
      ASSERT_EQ(run.status, 0) << run.errors;
      const std::vector<float> got = drawdowns(read_file(dir.file("t.csv")));
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(expected[i]))
            << "point " << kSteps[i] << ": " << got[i] << " got, " << expected[i] << " wanted";
      }
    }
  }
}

// Each units' own rate column, and the other's refused by name with what to do.
TEST(SiUnits, TheWellsFilesRateColumnFollowsTheUnits) {
  struct Case {
    const char* units;  // nullptr: no --units
    const char* header;
    const char* fault;  // empty: taken
  };
  const Case kCases[] = {
      {nullptr, "name,x,y,start_days,rate_gpd", ""},
      {"us", "name,easting,northing,start_days,rate_gpd", ""},
      {"si", "name,x,y,start_days,rate_m3_per_day", ""},
      {"si", "Name,Easting,Northing,Start_Days,Rate_M3_Per_Day", ""},
      {"si", "name,x,y,start_days,rate_gpd",
       "w.csv:1: rate_gpd is a rate in gallons per day, and this run is in SI units"},
      {nullptr, "name,x,y,start_days,rate_m3_per_day",
       "w.csv:1: rate_m3_per_day is a rate in cubic metres per day, and this run is in US units: "
       "give --units si"},
      {"us", "name,easting,northing,start_days,rate_m3_per_day",
       "w.csv:1: rate_m3_per_day is a rate in cubic metres per day"},
      {"si", "name,x,y,start_days,rate",
       "w.csv:1: the header must name the columns name,x,y,start_days,rate_m3_per_day or "
       "name,easting,northing,start_days,rate_m3_per_day"},
      {"metric", "name,x,y,start_days,rate_m3_per_day", "--units: 'metric': give us or si"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.header) + " with --units " + (c.units ? c.units : "(none)"));
    TempDir dir;
    write_file(dir.file("w.csv"), std::string(c.header) + "\nA,2,1,0,500\n");
    driver::Options options;
    options.wells_file = dir.file("w.csv");
    if (c.units != nullptr) options.units = c.units;
    driver::WellsRequest request;
    const std::string why = driver::check_wells_options(options, request);
    if (*c.fault == '\0') {
      EXPECT_EQ(why, "");
      ASSERT_EQ(request.wells.size(), 1U);
      EXPECT_EQ(request.wells[0].steps.at(0).rate, 500.0F);
      const bool si = c.units != nullptr && std::string(c.units) == "si";
      EXPECT_EQ(request.units, si ? model::Units::si : model::Units::us);
    } else {
      EXPECT_TRUE(why.rfind(dir.file("") + c.fault, 0) == 0 || why.rfind(c.fault, 0) == 0) << why;
    }
  }
}

// A refused --units touches no file, as every refused option.
TEST(SiUnits, AnUnknownUnitIsRefusedBeforeAnyFileIsTouched) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput{}.text());
  const auto run = run_drawdown(dir.path(), "", {"-q", "--units", "SI", "in.txt", "rep"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors, "drawdown: --units: 'SI': give us or si\n");
  EXPECT_FALSE(file_exists(dir.file("rep")));
  EXPECT_FALSE(file_exists(dir.file("ARCFILE")));
}

// Every text that names a unit says the run's: the questions, the report, the
// table, both figures and --check's listing; a US run keeps its own.
TEST(SiUnits, EveryOutputNamesTheRunsUnits) {
  struct Case {
    const char* units;
    std::vector<std::string> present, absent;
  };
  const Case kCases[] = {
      {"si",
       {"ENTER TRANSMISSIVITY (M2/DAY) : ", "ENTER NODE SPACING (METRES) : ",
        "TRANSMISSIVITY =         256. M2/DAY", "NODE SPACING =           30 METRES",
        "Y-LOCATION       Q(M3/DAY)", "START (DAYS)        Q(M3/DAY)     NAME",
        "time_days,drawdown_m\r\n", "m\xC2\xB2/day", "Drawdown, m<", "easting, m<", " 30 m apart",
        "drawdown, m (", "transmissivity, square metres per day", "node spacing, metres",
        "pumping rate of well 1, cubic metres per day", "start_days  rate_m3_per_day"},
       {"GPD", "gpd", "FEET", "feet", "drawdown_ft", " ft "}},
      {"us",
       {"ENTER TRANSMISSIVITY (GPD/FT) : ", "ENTER NODE SPACING (FEET) : ",
        "Y-LOCATION       Q(GPD)", "START (DAYS)           Q(GPD)     NAME",
        "time_days,drawdown_ft\r\n", "gpd/ft", "Drawdown, ft<", "easting, ft<", " 30 ft apart",
        "drawdown, ft (", "transmissivity, gallons per day per foot", "node spacing, feet",
        "pumping rate of well 1, gallons per day", "start_days  rate_gpd"},
       {"M2/DAY", "M3/DAY", "METRES", "metres", "drawdown_m\r", "m\xC2\xB2"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.units);
    TempDir dir;
    ModelInput m;
    m.T = "256";
    m.DX = "30";
    write_file(dir.file("in.txt"), m.text());
    const char* rate = std::string(c.units) == "si" ? "rate_m3_per_day" : "rate_gpd";
    write_file(dir.file("w.csv"), std::string("name,x,y,start_days,") + rate + "\nB,3,2,0.5,200\n");
    const auto run =
        run_drawdown(dir.path(), "",
                     {"--questions", "--units", c.units, "--wells", "w.csv", "--map-axes", "--svg",
                      "map.svg", "--table", "t.csv", "--hydrograph", "h.svg", "in.txt", "rep"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto check =
        run_drawdown(dir.path(), "", {"--check", "--units", c.units, "--wells", "w.csv", "in.txt"});
    ASSERT_EQ(check.status, 0) << check.console << check.errors;
    const std::string all = run.console + check.console + read_file(dir.file("rep")) +
                            read_file(dir.file("t.csv")) + read_file(dir.file("map.svg")) +
                            read_file(dir.file("h.svg"));
    for (const std::string& text : c.present) EXPECT_NE(all.find(text), std::string::npos) << text;
    for (const std::string& text : c.absent) EXPECT_EQ(all.find(text), std::string::npos) << text;
  }
}

}  // namespace
