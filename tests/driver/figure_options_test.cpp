// The map's options from the command line: the contour interval, axes in map
// coordinates, the observation points marked on the map, the title, and the
// coordinate system named in the caption.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::file_exists;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::run_drawdown;
using testsupport::TempDir;
using testsupport::write_file;

// Plain substring search, so the tests below take in the neighbouring markup: the "<" in "interval
// 5 ft<" pins the end of the label, and ">Marsh<" asks for that text alone.
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Expectations below rest on these values: XLL gives the axis label 500,000 and TDAYS the "10
// days" of the figure's own title. Change one and the expected text must follow.
ModelInput field(const char* IDISP = "1") {
  ModelInput m;
  m.NX = "20";
  m.NY = "15";
  m.IDISP = IDISP;
  m.XLL = "500000";
  m.YLL = "1200000";
  m.T = "50000";
  m.S = "0.001";
  m.TDAYS = "10";
  m.DX = "50";
  m.wells = {{"8", "7", "288000"}, {"14", "10", "150000"}};
  return m;
}

// Runs the program in a fresh folder and returns the text of the map it drew. Options go before
// the two file names. The status is checked with EXPECT, as gtest's ASSERT needs a function that
// returns nothing.
std::string map_of(const ModelInput& m, const std::vector<std::string>& options) {
  TempDir dir;
  write_file(dir.file("in.txt"), m.text());
  // In the folder for each run, whether or not an option names it. The quoted name holds a comma,
  // which must not split it into two fields.
  write_file(dir.file("points.csv"), "name,x,y\nMarsh,3,12\n\"Neighbour, north\",18,14\n");
  std::vector<std::string> args = {"--svg", "map.svg"};
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), {"in.txt", "rep"});
  const auto run = run_drawdown(dir.path(), "", args);
  EXPECT_EQ(run.status, 0) << run.errors;
  return read_file(dir.file("map.svg"));
}

TEST(FigureOptions, ContourIntervalIsInFeetOfDrawdownInEitherDisplay) {
  // The two checks also cover both spellings of an option's value: as the next argument, or after
  // an equals sign.
  EXPECT_TRUE(contains(map_of(field(), {"--contour-interval", "5"}), "contour interval 5 ft<"));
  // The map of IDISP 2 shows tenths: 5 feet of drawdown is 0.5 of them.
  EXPECT_TRUE(contains(map_of(field("2"), {"--contour-interval=5"}), "contour interval 0.5 ft<"));
}

TEST(FigureOptions, MapAxesCountFromTheGridFilesCorner) {
  const std::string plain = map_of(field(), {});
  const std::string placed = map_of(field(), {"--map-axes"});
  EXPECT_FALSE(contains(plain, "easting, ft"));
  EXPECT_TRUE(contains(placed, "easting, ft"));
  EXPECT_TRUE(contains(placed, "northing, ft"));
  EXPECT_TRUE(contains(placed, ">500,000<")) << "the west edge, XLL";
}

TEST(FigureOptions, ObservationPointsAreMarkedOnlyWhenGiven) {
  // points.csv lies in the folder here too, so a file that is merely present must not be drawn.
  EXPECT_FALSE(contains(map_of(field(), {}), "Marsh"));
  const std::string marked = map_of(field(), {"--points", "points.csv"});
  EXPECT_TRUE(contains(marked, ">Marsh<"));
  EXPECT_TRUE(contains(marked, ">Neighbour, north<"));
}

TEST(FigureOptions, TitleReplacesTheFiguresOwnInMapAndHydrograph) {
  const std::string own = map_of(field(), {});
  EXPECT_TRUE(contains(own, "<title>Drawdown after 10 days of pumping</title>"));
  for (const auto& given : {std::vector<std::string>{"--title", "Site A & B"},
                            std::vector<std::string>{"--title=Site A & B"}}) {
    // map_of returns the map alone, so this test makes its own run, which writes map and
    // hydrograph together.
    TempDir dir;
    write_file(dir.file("in.txt"), field().text());
    write_file(dir.file("points.csv"), "name,x,y\nMarsh,3,12\n");
    std::vector<std::string> args = {"--svg",        "map.svg",   "--points", "points.csv",
                                     "--hydrograph", "hydro.svg", "--times",  "1,10"};
    args.insert(args.end(), given.begin(), given.end());
    args.insert(args.end(), {"in.txt", "rep"});
    const auto run = run_drawdown(dir.path(), "", args);
    ASSERT_EQ(run.status, 0) << run.errors;
    // The ampersand must come out escaped, or the SVG would not be well-formed XML.
    EXPECT_TRUE(contains(read_file(dir.file("map.svg")), "<title>Site A &amp; B</title>"));
    EXPECT_TRUE(contains(read_file(dir.file("hydro.svg")), ">Site A &amp; B</text>"));
  }
}

// The caption names the system only when one is given; the scale bar is in
// the map's unit either way.
TEST(FigureOptions, CaptionNamesTheCoordinateSystem) {
  EXPECT_FALSE(contains(map_of(field(), {}), "coordinate system"));
  const std::string named = map_of(field(), {"--crs", "EPSG:2227"});
  EXPECT_TRUE(
      contains(named, ">coordinate system: NAD_1983_StatePlane_California_III_FIPS_0403_Feet<"));
  EXPECT_TRUE(contains(named, " ft</text>"));
}

TEST(FigureOptions, BadIntervalIsRefusedBeforeAnyFileIsTouched) {
  // Zero, negative, no number, trailing letters, empty, not finite, and 1e40, which is above the
  // largest single-precision number, about 3.4e38.
  for (const char* value : {"0", "-5", "abc", "5ft", "", "nan", "inf", "1e40"}) {
    TempDir dir;
    write_file(dir.file("in.txt"), field().text());
    // The value is an argument of its own, so "-5" must be read as the interval and not as another
    // option.
    const auto run = run_drawdown(dir.path(), "",
                                  {"--svg", "m.svg", "--contour-interval", value, "in.txt", "rep"});
    EXPECT_EQ(run.status, 2) << value;
    EXPECT_EQ(run.errors, "drawdown: --contour-interval: '" + std::string(value) +
                              "': give a positive number of feet\n");
    for (const char* file : {"rep", "ARCFILE", "m.svg"}) {
      EXPECT_FALSE(file_exists(dir.file(file))) << value << ": " << file;
    }
  }
}

}  // namespace
