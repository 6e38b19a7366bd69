// The grid file's coordinate system: the .prj beside it, read back by a GIS
// reader, refused codes, and the statistics side file of an old grid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "report/report.h"
#include "support/model_input.h"
#include "support/run_program.h"
#include "support/tools.h"

namespace {

using testsupport::file_exists;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::run_drawdown;
using testsupport::TempDir;
using testsupport::write_file;

// The tool is looked for in the folder of the built program, so a copy elsewhere on the machine
// does not count.
bool have_crs_tool() {
  return std::filesystem::exists(std::filesystem::path(DRAWDOWN_EXE).parent_path() /
                                 "drawdown-crs");
}

// A macro and not a function, because FAIL and GTEST_SKIP return from the function they stand in,
// which has to be the test itself. In CI a missing tool fails the test, so that it cannot go
// unnoticed as a skip. The do-while makes the whole a single statement that takes a semicolon.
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
  // The last extension of the file name is replaced, and a name without one gets .prj added. The
  // dot in the folder "run.1" does not count, nor does the leading dot of ".hidden", and "a.b.asc"
  // loses only ".asc".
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
  // The extension must be replaced, not added to.
  EXPECT_FALSE(file_exists(dir.file("grid.asc.prj")));
  const std::string info = dir.file("info");
  // Both output streams go to a file in the temporary folder, so the text can be searched and
  // shown when a search fails.
  ASSERT_EQ(std::system(("gdalinfo " + dir.file("grid.asc") + " > " + info + " 2>&1").c_str()), 0);
  const std::string text = read_file(info);
  // The zone belongs to the name of EPSG:2227. Finding grid.prj in the text as well shows that the
  // reader noticed the side file.
  EXPECT_NE(text.find("California zone 3"), std::string::npos) << text;
  EXPECT_NE(text.find("grid.prj"), std::string::npos) << text;
}

TEST(CrsFiles, UnknownCodeIsRefusedBeforeAnyFileIsTouched) {
  REQUIRE_CRS_TOOL();
  // A number that names no system, plain words, and a projection string with an unknown
  // projection.
  for (const char* code : {"EPSG:0", "no such system", "+proj=nonsense"}) {
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput{}.text());
    // An older .prj stands where the new one would go, so a write made too early would show.
    write_file(dir.file("ARCFILE.prj"), "old");
    const auto run = run_drawdown(dir.path(), "", {"-q", "--crs", code, "in.txt", "rep"});
    EXPECT_EQ(run.status, 2) << code;
    EXPECT_EQ(run.errors.rfind("drawdown: --crs: '" + std::string(code) + "': ", 0), 0)
        << run.errors;
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    EXPECT_FALSE(file_exists(dir.file("rep"))) << code;
    EXPECT_FALSE(file_exists(dir.file("ARCFILE"))) << code;
    EXPECT_EQ(read_file(dir.file("ARCFILE.prj")), "old") << code;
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
  EXPECT_EQ(run.status, 3) << run.errors;
  EXPECT_EQ(read_file(dir.file("ARCFILE.prj")), "old");
  // ARCFILE.prj itself does not match, since the search wants a further dot after "prj".
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".prj."), std::string::npos)
        << "temporary file left: " << entry.path();
  }
}

// A GIS keeps the statistics of a grid beside it; a new grid makes them wrong.
TEST(CrsFiles, StatisticsOfAnOldGridGoWhenANewGridIsWritten) {
  // The flag tells whether the statistics file must be gone after the run.
  struct Case {
    const char* what;
    std::string input;
    bool removed;
  };
  ModelInput complete;
  // Each variant is a copy of the complete model with one field changed, so only that field
  // decides where the run fails.
  ModelInput no_header = complete;
  no_header.DX = "12a";  // fails before the grid file's header
  ModelInput after_header = complete;
  after_header.S = "0";
  // The dividing point is the grid file's header and not the success of the run: once it is
  // written the old grid is gone, and its statistics no longer fit even if the run then fails.
  const Case kCases[] = {
      {"completed run", complete.text(), true},
      {"failed before the grid header", no_header.text(), false},
      {"failed after the grid header", after_header.text(), true},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    write_file(dir.file("in.txt"), c.input);
    // GDAL names this file after the grid's full name, with .aux.xml added to "g.asc" and not put
    // in place of its extension.
    write_file(dir.file("g.asc.aux.xml"), "<PAMDataset/>");
    // The status differs between the cases and is not looked at; only the side file counts.
    run_drawdown(dir.path(), "", {"-q", "--grid", "g.asc", "in.txt", "rep"});
    EXPECT_EQ(file_exists(dir.file("g.asc.aux.xml")), !c.removed) << c.what;
  }
}

}  // namespace
