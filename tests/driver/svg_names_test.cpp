// Every SVG output is well-formed UTF-8 XML whatever bytes the names on the
// command line hold: a byte that is no UTF-8 shows as U+FFFD, a control
// character as a blank.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/model_input.h"
#include "support/run_program.h"
#include "support/tools.h"

namespace {

using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::run_drawdown;
using testsupport::TempDir;
using testsupport::write_file;

TEST(SvgNames, FileNamesThatAreNotUtf8LeaveEveryPictureWellFormed) {
  struct Case {
    const char* what;
    std::string input, grid;  // as given
    std::string shown;        // the input's name in the title
  };
  const Case kCases[] = {
      {"a lone byte", "in\xFF.txt", "g\xC3.asc", "in\xEF\xBF\xBD.txt"},
      {"a cut sequence", "in\xE2\x88.txt", "g\xE2\x88.asc", "in\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
      {"an overlong encoding", "in\xC0\xAF.txt", "g\xED\xA0\x80.asc",
       "in\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
      {"a control character", "in\x01\x1B.txt", "g\x7F.asc", "in  .txt"},
      {"markup", "in<&>.txt", "g'\".asc", "in&lt;&amp;&gt;.txt"},
  };
  for (const Case& c : kCases) {
    TempDir dir;
    write_file(dir.file(c.input), ModelInput{}.text());
    const auto run = run_drawdown(
        dir.path(), "",
        {"-q", "--grid", c.grid, "--svg", "map.svg", "--hydrograph", "h.svg", c.input, "rep"});
    ASSERT_EQ(run.status, 0) << c.what << "\n" << run.errors;
    const std::string hydrograph = read_file(dir.file("h.svg"));
    EXPECT_NE(hydrograph.find("observation points, " + c.shown), std::string::npos) << c.what;
    for (const char* svg : {"map.svg", "h.svg"}) {
      const std::string text = read_file(dir.file(svg));
      if (c.grid != "g'\".asc") {
        EXPECT_EQ(text.find(c.grid), std::string::npos) << c.what << ": " << svg;
      }
      if (!testsupport::have_tool("xmllint")) continue;
      EXPECT_EQ(std::system(("xmllint --noout --encode UTF-8 '" + dir.file(svg) + "'").c_str()), 0)
          << c.what << ": " << svg;
    }
  }
  REQUIRE_TOOL("xmllint", "libxml2-utils");
}

}  // namespace
