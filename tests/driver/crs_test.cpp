// The grid file's coordinate system: the .prj beside it, read back by a GIS
// reader, refused codes, and the statistics side file of an old grid.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "report/report.h"
#include "support/interrupts.h"
#include "support/model_input.h"
#include "support/run_program.h"
#include "support/spawn.h"
#include "support/tools.h"

namespace {

using testsupport::file_exists;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::run_drawdown;
using testsupport::TempDir;
using testsupport::write_file;

// Checks the --crs option and the files kept beside a grid: the .prj that is written, the one that
// must survive a refusal or failure, and the old statistics that must go. Looking up a system is
// the work of a companion program, drawdown-crs, expected in the same folder as the main program;
// tests that need it begin with REQUIRE_CRS_TOOL. Most cases plant an input and perhaps an old
// side file, run the program and look at status, message and folder. The last test instead starts
// the run in the background, finds the companion through /proc and interrupts the run while the
// companion waits.
bool have_crs_tool() {
  return std::filesystem::exists(std::filesystem::path(DRAWDOWN_EXE).parent_path() /
                                 "drawdown-crs");
}

// This is a macro because FAIL and GTEST_SKIP return from the function they stand in; inside a
// helper function they would end the helper and let the test go on. In CI a missing companion is a
// failure, so these tests cannot drop out there unnoticed. The do-while makes the macro one
// statement.
#define REQUIRE_CRS_TOOL()                                                               \
  do {                                                                                   \
    if (!have_crs_tool()) {                                                              \
      if (testsupport::in_ci()) FAIL() << "drawdown-crs not built: install libproj-dev"; \
      GTEST_SKIP() << "drawdown-crs not built (Debian package libproj-dev)";             \
    }                                                                                    \
  } while (false)

TEST(CrsFiles, PrjNameFollowsTheGridFile) {
  struct Case {
    const char* grid;
    const char* prj;
  };
  // An extension is replaced by .prj, and a name without one has .prj added. Dots in a folder's
  // name do not count, so out/run.1/ARCFILE keeps its whole name, and neither does the dot that
  // begins .hidden. Of several dots the last one counts: a.b.asc gives a.b.prj.
  constexpr Case kCases[] = {
      {"ARCFILE", "ARCFILE.prj"},
      {"grid.asc", "grid.prj"},
      {"out/run.1/ARCFILE", "out/run.1/ARCFILE.prj"},
      {"out/run.1/g.asc", "out/run.1/g.prj"},
      {".hidden", ".hidden.prj"},
      {"a.b.asc", "a.b.prj"},
  };
  for (const Case& c : kCases) EXPECT_EQ(report::prj_name(c.grid), c.prj) << c.grid;
}

TEST(CrsFiles, GisReaderFindsTheCoordinateSystem) {
  REQUIRE_CRS_TOOL();
  REQUIRE_TOOL("gdalinfo", "gdal-bin");
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput{}.text());
  const auto run = run_drawdown(
      dir.path(), "", {"-q", "--crs", "EPSG:2227", "--grid", "grid.asc", "in.txt", "rep"});
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_TRUE(file_exists(dir.file("grid.prj")));
  // The .prj takes the place of the extension .asc and is not added after it, as this reader looks
  // for grid.prj.
  EXPECT_FALSE(file_exists(dir.file("grid.asc.prj")));
  const std::string info = dir.file("info");
  // Both output streams of gdalinfo go into one file, so a failed check below can show its
  // messages too.
  ASSERT_EQ(std::system(("gdalinfo " + dir.file("grid.asc") + " > " + info + " 2>&1").c_str()), 0);
  const std::string text = read_file(info);
  // This is part of the name of EPSG:2227, which the command line gave as a bare code; the reader
  // can have it from the .prj alone.
  EXPECT_NE(text.find("California zone 3"), std::string::npos) << text;
  EXPECT_NE(text.find("grid.prj"), std::string::npos) << text;
}

// UTM zone 10 north on WGS 84, in the two texts that a .prj may come from.
constexpr const char* kUtmWkt =
    R"(PROJCS["UTM 10N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],)"
    R"(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],)"
    R"(PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",-123],)"
    R"(PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],)"
    R"(PARAMETER["false_northing",0],UNIT["metre",1]%s])";
// The %s here is the value of the false northing: 0 makes a usable text, a quoted string makes a
// value of the wrong type. In the WKT above it stands before the last bracket, where either
// nothing or a further node can go.
constexpr const char* kUtmJson =
    R"({"type":"ProjectedCRS","name":"UTM 10N","base_crs":{"name":"WGS 84","datum":{"type":)"
    R"("GeodeticReferenceFrame","name":"World Geodetic System 1984","ellipsoid":{"name":"WGS 84",)"
    R"("semi_major_axis":6378137,"inverse_flattening":298.257223563}},"coordinate_system":)"
    R"({"subtype":"ellipsoidal","axis":[{"name":"Latitude","abbreviation":"lat","direction":)"
    R"("north","unit":"degree"},{"name":"Longitude","abbreviation":"lon","direction":"east",)"
    R"("unit":"degree"}]}},"conversion":{"name":"UTM zone 10N","method":{"name":)"
    R"("Transverse Mercator"},"parameters":[{"name":"Latitude of natural origin","value":0,)"
    R"("unit":"degree"},{"name":"Longitude of natural origin","value":-123,"unit":"degree"},)"
    R"({"name":"Scale factor at natural origin","value":0.9996,"unit":"unity"},{"name":)"
    R"("False easting","value":500000,"unit":"metre"},{"name":"False northing","value":%s,)"
    R"("unit":"metre"}]},"coordinate_system":{"subtype":"Cartesian","axis":[{"name":"Easting",)"
    R"("abbreviation":"E","direction":"east","unit":"metre"},{"name":"Northing",)"
    R"("abbreviation":"N","direction":"north","unit":"metre"}]}})";

// Puts `part` in place of the first %s, whose two characters are the 2 below. The text must hold a
// %s: without one, find gives npos and replace throws std::out_of_range.
std::string with(const char* text, const std::string& part) {
  std::string s = text;
  return s.replace(s.find("%s"), 2, part);
}

// Each in the run's length unit: US survey feet, international feet, metres.
TEST(CrsFiles, CodesAndTextsOfProjectedSystemsAreTaken) {
  REQUIRE_CRS_TOOL();
  struct Case {
    std::string crs;
    const char* units;
    const char* projection;
  };
  // A system may be given as an EPSG or ESRI code, as WKT or as PROJJSON. EPSG:2227 counts in US
  // survey feet and EPSG:2256 in international feet, and a run in feet takes both.
  const Case kCases[] = {
      {"EPSG:2227", "us", "Lambert_Conformal_Conic"},
      {"ESRI:102643", "us", "Lambert_Conformal_Conic"},
      {"EPSG:2256", "us", "Lambert_Conformal_Conic"},
      {"EPSG:32610", "si", "Transverse_Mercator"},
      {with(kUtmWkt, ""), "si", "Transverse_Mercator"},
      {with(kUtmJson, "0"), "si", "Transverse_Mercator"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput{}.text());
    const auto run =
        run_drawdown(dir.path(), "", {"-q", "--units", c.units, "--crs", c.crs, "in.txt", "rep"});
    ASSERT_EQ(run.status, 0) << c.crs << "\n" << run.errors;
    const std::string prj = read_file(dir.file("ARCFILE.prj"));
    // Whatever form the system was given in, the .prj holds WKT that begins with PROJCS. The
    // PROJJSON case shows that the text is converted and not just copied.
    EXPECT_EQ(prj.rfind("PROJCS[", 0), 0U) << prj;
    EXPECT_NE(prj.find(c.projection), std::string::npos) << prj;
  }
}

TEST(CrsFiles, AnythingElseIsRefusedBeforeAnyFileIsTouched) {
  REQUIRE_CRS_TOOL();
  // Besides plain nonsense the list holds names without an authority code, real systems that are
  // not projected, a good code with a space after it, PROJ strings, and definitions that refer to
  // the file defs in the working folder.
  const std::string kCodes[] = {
      "EPSG:0",
      "no such system",
      "+proj=nonsense",
      "foo",  // a name PROJ would match to some system
      "NAD83",
      "WGS84",
      "EPSG:4326",  // geographic: degrees
      "EPSG:5703",  // vertical
      "EPSG:2227 ",
      "+proj=utm +zone=10 +datum=WGS84 +type=crs",
      // A definition file that PROJ would read: it holds a usable system.
      "+init=./defs:utm10",
      "+proj=utm +zone=10 +nadgrids=./defs +type=crs",
      with(kUtmWkt, R"(,EXTENSION["PROJ4","+proj=utm +zone=10 +nadgrids=./defs"])"),
      with(kUtmJson, R"("./defs")"),
  };
  for (const std::string& code : kCodes) {
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput{}.text());
    write_file(dir.file("defs"), "<utm10> +proj=utm +zone=10 +datum=WGS84 +type=crs <>\n");
    // The old .prj has a text of its own, so the last check notices both a removal and a rewrite.
    write_file(dir.file("ARCFILE.prj"), "old");
    const auto run = run_drawdown(dir.path(), "", {"-q", "--crs", code, "in.txt", "rep"});
    EXPECT_EQ(run.status, 2) << code;
    // The message quotes the argument exactly as given, which makes the trailing space of
    // "EPSG:2227 " visible to the user.
    EXPECT_EQ(run.errors.rfind("drawdown: --crs: '" + code + "': ", 0), 0) << run.errors;
    EXPECT_NE(run.errors.find("give an authority code such as EPSG:2227 or ESRI:102643, or the WKT "
                              "or PROJJSON text of a projected coordinate system"),
              std::string::npos)
        << run.errors;
    // The first newline has to be the last character, so the message is a single finished line
    // even when the argument is a long WKT or JSON text.
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    EXPECT_FALSE(file_exists(dir.file("rep"))) << code;
    EXPECT_FALSE(file_exists(dir.file("ARCFILE"))) << code;
    EXPECT_EQ(read_file(dir.file("ARCFILE.prj")), "old") << code;
  }
}

// Metres beside a grid in feet would put the grid 3.28 times too large.
TEST(CrsFiles, AUnitOtherThanTheRunsIsRefusedNamingBoth) {
  REQUIRE_CRS_TOOL();
  struct Case {
    std::string crs;
    const char* units;
    const char* named;  // the system's unit and the run's, in that order
    const char* run_unit;
  };
  // The systems with codes 2227, 2256 and 32610 are good ones, taken above with the other --units,
  // so the unit alone is refused here. A foot is not enough by itself: Clarke's foot is refused in
  // a run in feet. EPSG:4326 is in degrees and fits neither choice; for a run in metres the advice
  // names a code in metres.
  const Case kCases[] = {
      {"EPSG:32610", "us", "the metre", "in feet"},
      {with(kUtmWkt, ""), "us", "the metre", "in feet"},
      {"EPSG:2227", "si", "the US survey foot", "in metres"},
      {"EPSG:2256", "si", "the foot", "in metres"},
      {"EPSG:2314", "us", "the Clarke's foot", "in feet"},  // not the foot of a US grid
      {"EPSG:4326", "us", "in degrees", "spaced in feet"},
      {"EPSG:4326", "si", "in degrees",
       "spaced in metres: give an authority code such as EPSG:32610"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput{}.text());
    write_file(dir.file("ARCFILE.prj"), "old");
    const auto run =
        run_drawdown(dir.path(), "", {"-q", "--units", c.units, "--crs", c.crs, "in.txt", "rep"});
    SCOPED_TRACE(c.crs + " with --units " + c.units);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors.rfind("drawdown: --crs: '" + c.crs + "': ", 0), 0) << run.errors;
    // The second search starts where the system's unit was found, which fixes the order of the
    // two. If the first finds nothing, it starts from npos and fails as well.
    const std::size_t system = run.errors.find(c.named);
    EXPECT_NE(system, std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.run_unit, system), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    EXPECT_FALSE(file_exists(dir.file("rep")));
    EXPECT_FALSE(file_exists(dir.file("ARCFILE")));
    EXPECT_EQ(read_file(dir.file("ARCFILE.prj")), "old");
  }
}

TEST(CrsFiles, FailedRunLeavesAnOldPrjWhole) {
  REQUIRE_CRS_TOOL();
  TempDir dir;
  ModelInput m;
  m.S = "0";  // a math failure once the grid file has its header
  write_file(dir.file("in.txt"), m.text());
  write_file(dir.file("ARCFILE.prj"), "old");
  const auto run = run_drawdown(dir.path(), "", {"-q", "--crs", "EPSG:2227", "in.txt", "rep"});
  // Status 3 shows that the run got past its options, where a refused --crs would give 2, and
  // failed in the calculation.
  EXPECT_EQ(run.status, 3) << run.errors;
  EXPECT_EQ(read_file(dir.file("ARCFILE.prj")), "old");
  // The folder is searched as well, because a new .prj under a temporary name would leave the old
  // one whole and still be litter.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".prj."), std::string::npos)
        << "temporary file left: " << entry.path();
  }
}

// A GIS keeps the statistics of a grid beside it; a new grid makes them wrong.
TEST(CrsFiles, StatisticsOfAnOldGridGoWhenANewGridIsWritten) {
  struct Case {
    const char* what;
    std::string input;
    bool removed;
  };
  // The three inputs differ in how far the run gets. While the grid's header is not yet written
  // the old grid and its statistics still belong together; from the header on the old grid is
  // gone, and its statistics must go even if the run then fails.
  ModelInput complete;
  ModelInput no_header = complete;
  no_header.DX = "12a";  // fails before the grid file's header
  ModelInput after_header = complete;
  after_header.S = "0";
  const Case kCases[] = {
      {"completed run", complete.text(), true},
      {"failed before the grid header", no_header.text(), false},
      {"failed after the grid header", after_header.text(), true},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    write_file(dir.file("in.txt"), c.input);
    // The side file's name is the grid's whole name with .aux.xml added, unlike the .prj, which
    // replaces the extension.
    write_file(dir.file("g.asc.aux.xml"), "<PAMDataset/>");
    // The status is not checked because two of the three runs are meant to fail. No --crs is
    // given, so this test does not need the companion.
    run_drawdown(dir.path(), "", {"-q", "--grid", "g.asc", "in.txt", "rep"});
    EXPECT_EQ(file_exists(dir.file("g.asc.aux.xml")), !c.removed) << c.what;
  }
}

// The child of the run that runs the companion program, or -1 before `seconds`
// have passed.
pid_t companion_of(pid_t run, int seconds = 20) {
  // A steady clock keeps the time limit right if the system's time is changed during the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      // In /proc the folders of processes are named by number; other entries are passed over
      // before stoi, which would throw on a name without digits.
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      std::string comm;
      // A process may end between the listing and this read. The line then stays empty and the
      // entry does not match.
      std::getline(std::ifstream(entry.path() / "comm"), comm);
      // The parent is compared too, so the companion of another run on the same machine is not
      // taken for this one. The kernel cuts the name in comm to 15 characters, and the 12 of
      // drawdown-crs fit.
      if (comm == "drawdown-crs" &&
          testsupport::proc_status(pid, "PPid:\t") == std::to_string(run)) {
        return pid;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

// PROJ's database on a FIFO that nobody writes holds the companion in its
// lookup, as a slow disk would, for as long as the test needs.
TEST(CrsFiles, InterruptDuringTheLookupEndsTheRunWithItsReport) {
  REQUIRE_CRS_TOOL();
  for (const testsupport::Interrupt& c : testsupport::kInterrupts) {
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput{}.text());
    // Opening a FIFO for reading waits until some process opens it for writing. None does here, so
    // the lookup cannot finish before the signal comes.
    ASSERT_EQ(::mkfifo(dir.file("proj.db").c_str(), 0600), 0);
    // Both variables point PROJ at the folder with the FIFO, as PROJ_LIB is the older name of
    // PROJ_DATA. spawn returns while the run goes on, which leaves time to find the companion and
    // send the signal.
    const testsupport::Spawned run =
        testsupport::spawn({.dir = dir.path(),
                            .args = {"-q", "--crs", "EPSG:2227", "in.txt", "rep"},
                            .env = {"PROJ_DATA=" + dir.path(), "PROJ_LIB=" + dir.path()},
                            .out = dir.file("console"),
                            .err = dir.file("errors")});
    const pid_t companion = companion_of(run.pid);
    ASSERT_GT(companion, 0) << c.sig;
    // Waiting until the companion sleeps puts the signal into the lookup. Sent sooner, it could
    // arrive while the companion is still starting.
    ASSERT_TRUE(testsupport::wait_until_asleep(companion)) << c.sig;
    ::kill(run.pid, c.sig);
    const testsupport::Ended ended = testsupport::wait_for(run);
    // Signal 0 sends nothing and just tests whether the process exists; ESRCH means that it does
    // not. A process that has ended but was not waited for still exists, so this also shows
    // whether it was reaped.
    const bool companion_left = ::kill(companion, 0) == 0 || errno != ESRCH;
    // Without this a companion that outlived its run would stay blocked on the FIFO after the
    // test.
    if (companion_left) ::kill(companion, SIGKILL);
    // The run has to catch the signal and exit with a status of its own; being killed by it would
    // leave no time for the message and the clean-up.
    EXPECT_FALSE(ended.signalled) << c.sig;
    EXPECT_EQ(ended.status, c.status) << c.sig;
    EXPECT_EQ(read_file(dir.file("errors")), c.line);
    EXPECT_FALSE(companion_left) << "the companion is ended and reaped with the run";
    EXPECT_FALSE(file_exists(dir.file("rep")));
    EXPECT_FALSE(file_exists(dir.file("ARCFILE")));
  }
}

}  // namespace
