// Scheduled wells in the figures: their marks by what they do at TDAYS and
// their names on the map, the legend that explains them, and their names in
// the points' table and hydrograph of a whole run.
//
// Set DRAWDOWN_SVG_KEEP to a folder to keep the rendered documents and PNGs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "report/svg.h"
#include "report/svg_text.h"
#include "support/model_input.h"
#include "support/run_program.h"
#include "support/tools.h"

namespace {

using namespace svgtest;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

// The symbols the document uses, in order: the marks on the plot, then the
// legend's.
std::vector<std::string> symbols_used(const std::string& svg) {
  std::vector<std::string> out;
  const std::string mark = "<use xlink:href=\"#";
  for (auto at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
    const auto start = at + mark.size();
    out.push_back(svg.substr(start, svg.find('"', start) - start));
  }
  return out;
}

// The well field's twelve wells in input order, ten pumping and two recharging.
std::vector<std::string> field_symbols() {
  std::vector<std::string> out(10, "pumping");
  out.insert(out.end(), {"recharge", "recharge"});
  return out;
}

TEST(SvgScheduled, EachWellIsMarkedByWhatItDoesAtTheTimeAndNamed) {
  struct Case {
    const char* name;
    std::vector<report::SvgScheduledWell> scheduled;
    std::vector<std::string> marks, legend, names;
  };
  Grid g;
  const SvgMap field = scheduled_field(g);
  const Case cases[] = {
      {"every_state",
       field.scheduled,
       {"pumping", "idle", "recharge", "idle", "pumping"},
       {"pumping", "recharge", "idle"},
       {"Nord-1",
        "S\xC3\xBC"
        "d, alt",
        "R-2", "sp\xC3\xA4t", "A&amp;B &lt;x&gt;"}},
      {"none_idle",
       {{"Nord-1", {50, 50, 90000}}, {"R-2", {58, 27, -50000}}},
       {"pumping", "recharge"},
       {"pumping", "recharge"},
       {"Nord-1", "R-2"}},
      // Off the plot, as an input well there: neither marked nor named.
      {"only_off_the_plot", {{"far", {500, 50, 0}}}, {}, {"pumping", "recharge"}, {}},
      {"none", {}, {}, {"pumping", "recharge"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SvgMap m = field;
    m.scheduled = c.scheduled;
    const std::string svg = report::svg_map(m);
    std::vector<std::string> want = field_symbols();
    want.insert(want.end(), c.marks.begin(), c.marks.end());
    want.insert(want.end(), c.legend.begin(), c.legend.end());
    EXPECT_EQ(symbols_used(svg), want);
    const bool idle = std::count(c.marks.begin(), c.marks.end(), "idle") > 0;
    EXPECT_EQ(count(svg, "<g id=\"idle\""), idle ? 1u : 0u) << "defined once, where used";
    EXPECT_EQ(svg.find(">idle well<") != std::string::npos, idle);
    EXPECT_EQ(svg.find(">not yet started, or stopped<") != std::string::npos, idle);
    // Input wells keep their numbers; the scheduled ones carry names only.
    std::vector<std::string> numbers;
    for (int n = 1; n <= 12; ++n) numbers.push_back(std::to_string(n));
    EXPECT_EQ(texts_of_class(svg, "well-label"), numbers);
    EXPECT_EQ(texts_of_class(svg, "well-name"), c.names);
    EXPECT_NE(svg.find(">wells numbered in input order<"), std::string::npos);
  }
}

// An input well at a rate of 0 pumps as it always has: only a scheduled well is idle.
TEST(SvgScheduled, AnInputWellAtRateZeroIsNoIdleWell) {
  Grid g;
  add_bump(g, 20, 20, 10, 10, 5, 3);
  const std::string svg = report::svg_map(make_map(g, 20, 20, {{10, 10, 0}}));
  EXPECT_EQ(symbols_used(svg), (std::vector<std::string>{"pumping", "pumping"}));
  EXPECT_EQ(svg.find("idle"), std::string::npos);
}

TEST(SvgScheduled, NamesStandBesideTheirOwnMarks) {
  Grid g;
  const SvgMap m = scheduled_field(g);
  const std::string svg = report::svg_map(m);
  const Placement p = placement(svg, 100, 100);
  const std::string mark = "class=\"well-name\">";
  std::size_t n = 0;
  for (auto at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1), ++n) {
    ASSERT_LT(n, m.scheduled.size());
    const std::string tag = svg.substr(svg.rfind("<text ", at), at - svg.rfind("<text ", at));
    const report::SvgWell& w = m.scheduled[n].well;
    const double dx = std::stod(attribute(tag, "x")) - p.x(static_cast<double>(w.x));
    const double dy = std::stod(attribute(tag, "y")) - p.y(static_cast<double>(w.y));
    // From the mark to the middle of its name: half the name's width and a gap.
    const double half = report::svg_text_ems(m.scheduled[n].name) * 10 / 2;
    EXPECT_LT(std::hypot(std::max(0.0, std::fabs(dx) - half), dy), 25) << m.scheduled[n].name;
  }
  EXPECT_EQ(n, m.scheduled.size());
}

// The scheduled field crowded further: scheduled wells on and beside input
// wells and observation points.
SvgMap crowded(Grid& g) {
  SvgMap m = scheduled_field(g);
  m.scheduled.push_back({"on 7", {74, 86, 1000}});
  m.scheduled.push_back({"beside OW-1", {25, 70, 0}});
  m.observations = {{"OW-1", 24, 69}, {"OW-2", 43, 60}, {"P 4", 89, 31}};
  return m;
}

TEST(SvgScheduledRendering, NamesNeverSitOnASymbolOrOnEachOther) {
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  Grid g;
  const SvgMap m = crowded(g);
  const std::string svg = report::svg_map(m);
  const Inks labels =
      inks(svg, {"well-label", "well-name", "observation-label"}, "scheduled_crowd_labels");
  ASSERT_EQ(labels.boxes.size(), m.wells.size() + m.scheduled.size() + m.observations.size())
      << "all labelled";
  // Every symbol, the idle ones with the definition they come with.
  const Image symbols =
      render(only(svg,
                  [](const std::string& line) {
                    return line.starts_with("<use ") || line.starts_with("<defs>");
                  }),
             "scheduled_crowd_symbols");
  ASSERT_EQ(symbols.rgba.size(), labels.inked.size());
  int on_symbols = 0, symbol_pixels = 0;
  for (std::size_t i = 0; i < symbols.rgba.size(); ++i) {
    const auto& q = symbols.rgba[i];
    const bool inked = 255 - std::min({q[0], q[1], q[2]}) > 40;
    symbol_pixels += inked;
    on_symbols += inked && labels.inked[i];
  }
  EXPECT_GT(symbol_pixels, 0);
  EXPECT_EQ(on_symbols, 0) << "label pixels on a symbol";
  for (std::size_t a = 0; a < labels.boxes.size(); ++a) {
    ASSERT_FALSE(labels.boxes[a].empty()) << a;
    for (std::size_t b = a + 1; b < labels.boxes.size(); ++b) {
      EXPECT_FALSE(labels.boxes[a].overlaps(labels.boxes[b])) << a << " and " << b;
    }
  }
}

// An idle well is a grey ring through which its node's colour shows.
TEST(SvgScheduledRendering, AnIdleWellIsAHollowGreyRing) {
  REQUIRE_TOOL("rsvg-convert", "librsvg2-bin");
  Grid g;
  add_bump(g, 20, 20, 10, 10, 5, 3);
  SvgMap m = make_map(g, 20, 20);
  m.scheduled = {{"idle", {6, 6, 0}}};
  const std::string svg = report::svg_map(m);
  const Image img = render(svg, "scheduled_idle_ring");
  const Image ground = render(report::svg_map(make_map(g, 20, 20)), "scheduled_idle_ground");
  ASSERT_GT(img.width, 0);
  ASSERT_EQ(img.width, ground.width);
  const auto def = svg.find("<g id=\"idle\"><circle r=\"");
  ASSERT_NE(def, std::string::npos);
  const double r = std::stod(svg.substr(def + 24));
  const Placement p = placement(svg, 20, 20);
  const auto x = static_cast<int>(p.x(6)), y = static_cast<int>(p.y(6));
  EXPECT_TRUE(near(rgb(ground.at(x, y)), rgb(img.at(x, y)), 6)) << "hollow";
  const SvgRgb ring = rgb(img.at(static_cast<int>(std::lround(p.x(6) + r)), y));
  EXPECT_LE(std::max({ring.r, ring.g, ring.b}) - std::min({ring.r, ring.g, ring.b}), 12)
      << "grey, not a colour";
  EXPECT_TRUE(near(kGrey, ring, 30));
}

// ---- Whole runs -----------------------------------------------------------

struct Figures {
  testsupport::RunResult run;
  std::string svg, table, hydrograph;
};

// A whole run with the wells file (none when empty) and every figure.
Figures run_with_wells(const testsupport::ModelInput& input, const std::string& wells) {
  TempDir dir;
  write_file(dir.file("in.txt"), input.text());
  std::vector<std::string> args = {"--quiet"};
  if (!wells.empty()) {
    write_file(dir.file("wells.csv"), wells);
    args.insert(args.end(), {"--wells", "wells.csv"});
  }
  args.insert(args.end(), {"--svg", "map.svg", "--table", "table.csv", "--hydrograph", "hydro.svg",
                           "in.txt", "out.txt"});
  Figures out{testsupport::run_drawdown(dir.path(), "", args), {}, {}, {}};
  for (auto [file, text] : {std::pair{"map.svg", &out.svg}, std::pair{"table.csv", &out.table},
                            std::pair{"hydro.svg", &out.hydrograph}}) {
    if (testsupport::file_exists(dir.file(file))) *text = read_file(dir.file(file));
  }
  return out;
}

// At TDAYS = 1.5 the rate in force is the last step that has begun, one whose
// start leaves single(1.5 - start) > 0.
TEST(ScheduledRun, TheMapShowsTheRateInForceAtTheTime) {
  testsupport::ModelInput input;
  input.NX = input.NY = "20";
  const std::string wells =
      "name,x,y,start_days,rate_gpd\n"
      "from the start,4,4,0,1000\n"
      "stopped,8,4,0,1000\n"
      "stopped,8,4,1,0\n"
      "not yet,12,4,2,1000\n"
      "starts at the time,16,4,1.5,1000\n"
      "just before,4,10,1.4999999,1000\n"
      "turned to recharge,8,10,0,1000\n"
      "turned to recharge,8,10,1,-500\n"
      "recharging,12,10,0.5,-2000\n"
      "started again,16,10,0,1000\n"
      "started again,16,10,0.5,0\n"
      "started again,16,10,1,3000\n"
      "stopping at the time,4,16,0,1000\n"
      "stopping at the time,4,16,1.5,0\n";
  const Figures out = run_with_wells(input, wells);
  ASSERT_EQ(out.run.status, 0) << out.run.errors;
  const std::vector<std::string> used = symbols_used(out.svg);
  ASSERT_GE(used.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(used.begin(), used.begin() + 10),
            (std::vector<std::string>{"pumping",  // the input file's well
                                      "pumping", "idle", "idle", "idle", "pumping", "recharge",
                                      "recharge", "pumping", "pumping"}));
}

// Without --points the points are the wells: the scheduled ones by their
// names, written as the table and the hydrograph write any name.
TEST(ScheduledRun, TheTableAndHydrographNameTheScheduledWells) {
  const std::string wells =
      "name,x,y,start_days,rate_gpd\n"
      "\"A&B <\"\"x\"\">, S\xC3\xBC"
      "d\",2,2,0,50000\n"
      "\xE4\xBA\x95 7,3,1,0.5,1000\n";
  const Figures out = run_with_wells(testsupport::ModelInput{}, wells);
  ASSERT_EQ(out.run.status, 0) << out.run.errors;
  // The first field of each row, after the header.
  std::vector<std::string> first_fields;
  for (const std::string& row : testsupport::records(out.table)) {
    const bool quoted = row.starts_with("\"");
    first_fields.push_back(quoted ? row.substr(0, row.find("\",") + 1)
                                  : row.substr(0, row.find(',')));
  }
  ASSERT_FALSE(first_fields.empty());
  first_fields.erase(first_fields.begin());
  first_fields.erase(std::unique(first_fields.begin(), first_fields.end()), first_fields.end());
  EXPECT_EQ(first_fields, (std::vector<std::string>{"well 1",
                                                    "\"A&B <\"\"x\"\">, S\xC3\xBC"
                                                    "d\"",
                                                    "\xE4\xBA\x95 7"}));
  EXPECT_EQ(texts_of_class(out.hydrograph, "legend-name"),
            (std::vector<std::string>{"well 1",
                                      "A&amp;B &lt;&quot;x&quot;&gt;, S\xC3\xBC"
                                      "d",
                                      "\xE4\xBA\x95 7"}));
  // The subtitle counts them beside the input file's wells, and only when there are any.
  EXPECT_NE(out.hydrograph.find(";  1 wells, 2 scheduled</text>"), std::string::npos);
  const Figures without = run_with_wells(testsupport::ModelInput{}, "");
  ASSERT_EQ(without.run.status, 0) << without.run.errors;
  EXPECT_NE(without.hydrograph.find(";  1 wells</text>"), std::string::npos);
  EXPECT_EQ(texts_of_class(out.svg, "well-name"),
            (std::vector<std::string>{"A&amp;B &lt;&quot;x&quot;&gt;, S\xC3\xBC"
                                      "d",
                                      "\xE4\xBA\x95 7"}));
}

}  // namespace
