// Whole runs over a few hundred seeded random input files, valid ones and
// mutations of them. Every file is built from tokens whose meaning is known for
// both an integer and a real read, so a small walk over the lines predicts how
// the run ends: the end of the file, a bad token, the capacity of the grid or
// the well table, or the logarithm of the well function. Every run is then
// checked against what any run must give: its status, the one report on
// standard error, the questions on the console, an unchanged input file, and
// report and grid files that hold whole records only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "support/run_program.h"

namespace {

using namespace std::string_literals;
using testsupport::kTracebackHeading;
using testsupport::lines_of;
using testsupport::note_line;
using testsupport::read_failure_message;
using testsupport::read_file;
using testsupport::records;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::whole_records;
using testsupport::write_file;

// ---- Tokens and what a read makes of them ------------------------------------

struct Meaning {
  enum class Kind : std::uint8_t { value, null, failure, unknown };
  Kind kind = Kind::unknown;
  double value = 0.0;  // integers exactly; reals near enough for their sign
  int failure = 0;
};
Meaning val(double v) {
  return {Meaning::Kind::value, v, 0};
}
const Meaning kNull{Meaning::Kind::null, 0.0, 0};
const Meaning kSyntax{Meaning::Kind::failure, 0.0, 59};
const Meaning kConversion{Meaning::Kind::failure, 0.0, 64};
const Meaning kUnknown{};

struct Token {
  std::string text;
  Meaning as_integer, as_real;
};

// Tokens for settings that must stay ordinary, by the value they carry.
const std::vector<Token> kSmallCounts = {
    {"1", val(1), val(1)},   {"2", val(2), val(2)},       {"3", val(3), val(3)},
    {"5", val(5), val(5)},   {"+4", val(4), val(4)},      {"3.9", val(3), val(3.9)},
    {"2*3", val(3), val(3)}, {"0.6E1", val(6), val(6)},   {"7 nodes", val(7), val(7)},
    {"T", val(-1), val(-1)}, {".false.", val(0), val(0)},
};
const std::vector<Token> kEdgeCounts = {
    {"0", val(0), val(0)},           {"-1", val(-1), val(-1)},    {"-", val(0), val(-0.0)},
    {"299", val(299), val(299)},     {"300", val(300), val(300)}, {"301", val(301), val(301)},
    {"300.9", val(300), val(300.9)},
};
const std::vector<Token> kModes = {
    {"1", val(1), val(1)}, {"2", val(2), val(2)},    {"0", val(0), val(0)},
    {"5", val(5), val(5)}, {"-3", val(-3), val(-3)},
};
const std::vector<Token> kCorners = {
    {"1000", val(1000), val(1000)},
    {"-2000", val(-2000), val(-2000)},
    {"2147483647", val(2147483647), val(2147483647)},
    {"-2147483648", val(-2147483648.0), val(-2147483648.0)},
    {"0", val(0), val(0)},
};
const std::vector<Token> kTransmissivity = {
    {"10000", val(10000), val(1e4)}, {"1.0E4", val(10000), val(1e4)},
    {"1+4", kConversion, val(1e4)},  {"5000.", val(5000), val(5000)},
    {"0", val(0), val(0)},           {"-10000", val(-10000), val(-1e4)},
    {"0.0", val(0), val(0)},
};
const std::vector<Token> kStorage = {
    {"0.0001", val(0), val(1e-4)},   {"1E-4", val(0), val(1e-4)},     {"1.0D-4", val(0), val(1e-4)},
    {"1-4", kConversion, val(1e-4)}, {"0.2", val(0), val(0.2)},       {"0", val(0), val(0)},
    {"-0.0", val(0), val(-0.0)},     {"-0.0001", val(0), val(-1e-4)},
};
const std::vector<Token> kTimes = {
    {"1.5", val(1), val(1.5)}, {"365", val(365), val(365)}, {"1.5D0", val(1), val(1.5)},
    {"0", val(0), val(0)},     {"-2", val(-2), val(-2)},    {"2*10", val(10), val(10)},
};
const std::vector<Token> kSpacings = {
    {"100", val(100), val(100)}, {"100.7", val(100), val(100.7)}, {"1", val(1), val(1)},
    {"0", val(0), val(0)},       {"-50", val(-50), val(-50)},     {"1.0E2", val(100), val(100)},
};
const std::vector<Token> kLocations = {
    {"2", val(2), val(2)},       {"1.5", val(1), val(1.5)},      {"3", val(3), val(3)},
    {"0.01", val(0), val(0.01)}, {"-4.25", val(-4), val(-4.25)},
};
const std::vector<Token> kRates = {
    {"100000", val(100000), val(1e5)}, {"-5000", val(-5000), val(-5000)}, {"0", val(0), val(0)},
    {"2.5E4", val(25000), val(2.5e4)}, {"1E-40", val(0), val(1e-40)},
};

// Tokens that replace a good one: nulls, bad and huge values, odd bytes.
const std::vector<Token> kReplacements = {
    {"/", kNull, kNull},
    {",5", kNull, kNull},
    {"3*", kNull, kNull},
    {"3* 7", kNull, kNull},
    {"TEN", val(-1), val(-1)},
    {"1.5.2", kSyntax, kSyntax},
    {"12a", kSyntax, kSyntax},
    {"12-3", kConversion, val(0.012)},
    {"99999999999", kConversion, val(1e11)},
    {"2147483648", kConversion, val(2147483648.0)},
    {"1E10", kConversion, val(1e10)},
    {"1E39", kConversion, kConversion},
    {"3.4028236E38", kConversion, kConversion},
    {"3.4028235E38", kConversion, val(3.4028235e38)},
    {"'12'", kConversion, kConversion},
    {"(1,2)", kConversion, kConversion},
    {")", kSyntax, kSyntax},
    {"*5", kSyntax, kSyntax},
    {"nan", kSyntax, kSyntax},
    {"-inf", kSyntax, kSyntax},
    {"1E2.5", kConversion, kConversion},
    {"1\0"s, kSyntax, kSyntax},
    {"\0"s, kSyntax, kSyntax},
    {"12\r3", kSyntax, kSyntax},
    {"\xC3\xA9", kSyntax, kSyntax},
    {std::string(100000, '1'), kConversion, kConversion},
    {"1" + std::string(3000, '0'), kConversion, kConversion},
    {"0." + std::string(3000, '0') + "1", val(0), val(0)},
};

const std::vector<std::string> kRemarks = {
    " remark", ", the value", "\tnote", " 20 30", "/ end", " \0 NUL"s, " \xC3\xA9t\xC3\xA9",
};
const std::vector<std::string> kBlankLines = {"", " ", "\t", "  \t  "};

// ---- The input file ----------------------------------------------------------

// One line of the file: a value line (leading blanks, token, remark) or a line
// of blanks only.
struct Line {
  std::string text;
  bool blank = false;
  Meaning as_integer, as_real;
  std::size_t token_end = 0;  // where a remark starts; a cut before it changes the value
};

struct Model {
  std::vector<Line> lines;
  std::string line_end = "\n";
  bool last_line_end = true;

  std::string bytes() const {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out += lines[i].text;
      if (i + 1 < lines.size() || last_line_end) out += line_end;
    }
    return out;
  }
};

class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[below(from.size())];
  }

 private:
  std::mt19937 engine_;  // the same sequence on every platform
};

Line value_line(Random& rng, const Token& token, bool remarks) {
  Line line{token.text, false, token.as_integer, token.as_real, 0};
  if (rng.chance(10)) line.text.insert(0, rng.chance(50) ? "  " : "\t ");
  line.token_end = line.text.size();
  if (remarks) line.text += rng.pick(kRemarks);
  return line;
}

std::string well_count(std::size_t n) {
  return std::to_string(n);
}

Model generate(Random& rng) {
  Model m;
  const bool remarks = rng.chance(25);
  const bool blanks = rng.chance(15);
  auto add = [&](const Token& token) {
    if (blanks && rng.chance(30)) m.lines.push_back({rng.pick(kBlankLines), true, {}, {}, 0});
    m.lines.push_back(value_line(rng, token, remarks));
  };
  // Well counts: a few, none, or the table's capacity, the capacity on a grid
  // of one node so that a thousand wells stay quick.
  std::size_t wells = rng.below(4);
  std::string declared;
  const bool capacity = rng.chance(8);
  if (capacity) {
    static const std::vector<std::size_t> kCapacity = {999, 1000, 1001};
    wells = rng.pick(kCapacity);
    if (rng.chance(30)) wells -= 1;  // one well fewer than declared: the end of the file
    declared = well_count(wells + (rng.chance(30) ? 1 : 0));
  } else if (rng.chance(8)) {
    declared = rng.chance(50) ? "0" : "-3";
    wells = rng.below(2);  // lines after the declared wells are never read
  } else {
    declared = well_count(wells);
  }

  // Mostly small grids; the edges 0, 1, 299..301 with a small other side.
  const Token one{"1", val(1), val(1)};
  const bool edge = rng.chance(25);
  const Token& nx = capacity                 ? one
                    : edge && rng.chance(50) ? rng.pick(kEdgeCounts)
                                             : rng.pick(kSmallCounts);
  const Token& ny = capacity                 ? one
                    : edge && rng.chance(50) ? rng.pick(kEdgeCounts)
                                             : rng.pick(kSmallCounts);
  add(nx);
  add(ny);
  add(rng.pick(kModes));
  add(rng.pick(kModes));
  add(rng.pick(kCorners));
  add(rng.pick(kCorners));
  add(rng.pick(kTransmissivity));
  add(rng.pick(kStorage));
  add(rng.pick(kTimes));
  add(rng.pick(kSpacings));
  add({declared, val(std::stod(declared)), val(std::stod(declared))});
  for (std::size_t k = 0; k < wells; ++k) {
    if (wells > 10) {
      for (int i = 0; i < 3; ++i) m.lines.push_back({"1", false, val(1), val(1), 1});
      continue;
    }
    add(rng.pick(kLocations));
    add(rng.pick(kLocations));
    add(rng.pick(kRates));
  }

  if (rng.chance(30)) m.line_end = "\r\n";
  m.last_line_end = !rng.chance(10);
  return m;
}

// Changes that keep every line's meaning known, except a cut inside a token.
void mutate(Random& rng, Model& m) {
  const std::size_t n = m.lines.size();
  switch (rng.below(9)) {
    case 0:
    case 1:
      break;  // left valid
    case 2: {
      const Token& t = rng.pick(kReplacements);
      m.lines[rng.below(n)] = {t.text, false, t.as_integer, t.as_real, t.text.size()};
      break;
    }
    case 3:
      m.lines.resize(rng.below(n + 1));  // cut at a line end
      m.last_line_end = rng.chance(50);
      break;
    case 4: {
      const std::size_t at = rng.below(n);
      Line& line = m.lines[at];
      const std::size_t keep = rng.below(line.text.size() + 1);
      if (!line.blank && keep < line.token_end) line.as_integer = line.as_real = kUnknown;
      line.text.resize(keep);
      m.lines.resize(at + 1);
      m.last_line_end = false;
      break;
    }
    case 5:
      m.lines.erase(m.lines.begin() + static_cast<std::ptrdiff_t>(rng.below(n)));
      break;
    case 6:
      m.lines.insert(m.lines.begin() + static_cast<std::ptrdiff_t>(rng.below(n + 1)),
                     {rng.pick(kBlankLines), true, {}, {}, 0});
      break;
    case 7: {
      Line& line = m.lines[rng.below(n)];
      if (line.blank) break;
      line.text += " " + std::string(rng.chance(50) ? 70000 : 1100000, 'r');  // a long remark
      break;
    }
    case 8:
      std::swap(m.lines[rng.below(n)], m.lines[rng.below(n)]);
      break;
  }
}

// ---- How the run must end --------------------------------------------------------

struct Prediction {
  bool known = true;       // false: a cut token was reached; only the invariants hold
  std::set<int> statuses;  // every status the input allows
  std::string math_lines;  // for status 3: the two lines of the math report
  int reads_asked = 0;     // settings whose question was written (0..11)
  bool summary = false;    // the summary and the grid header were written
  double NY = 0;
  bool costly = false;  // work that grows with the values, not with the file
};

// The map writes a row record per row even with no column, and the well loop
// computes every node for every well; such runs are left to their own tests.
bool costly(double NX, double NY, double NWELL) {
  if ((NX <= 0 && NY > 5000) || (NY <= 0 && NX > 5000)) return true;
  const double wells = NWELL > 1 ? NWELL : 1;
  return NX >= 1 && NX <= 300 && NY >= 1 && NY <= 300 && NX * NY * wells > 2e6;
}

struct Settings {
  double NX = 0, NY = 0, NDIG = 0, IDISP = 0, XLL = 0, YLL = 0, T = 0, S = 0, TDAYS = 0, DX = 0,
         NWELL = 0;
};

// u at node (1, 1) for a well at (x, y), from the model's own routines: the
// prediction needs only its sign, which their own tests pin to the bit.
float first_u(const Settings& s, double x, double y) {
  float R = 0.0F;
  model::DIST(static_cast<std::int32_t>(s.DX), 1, 1, static_cast<float>(x), static_cast<float>(y),
              R);
  return model::well_argument(static_cast<float>(s.T), static_cast<float>(s.S),
                              static_cast<float>(s.TDAYS), R);
}

Prediction predict(const Model& m) {
  Prediction p;
  std::size_t at = 0;
  // The meaning of the next value line for a read of this kind; skips blanks.
  auto next = [&](bool integer) -> std::optional<Meaning> {
    while (at < m.lines.size() && m.lines[at].blank) ++at;
    if (at == m.lines.size()) return std::nullopt;
    const Line& line = m.lines[at++];
    return integer ? line.as_integer : line.as_real;
  };
  // False when the run ends (or the prediction stops) at this read.
  auto read = [&](bool integer, double& target) {
    const std::optional<Meaning> got = next(integer);
    if (!got) {
      p.statuses = {24};
      return false;
    }
    switch (got->kind) {
      case Meaning::Kind::value:
        target = integer ? std::trunc(got->value) : got->value;
        return true;
      case Meaning::Kind::null:
        return true;
      case Meaning::Kind::failure:
        p.statuses = {got->failure};
        return false;
      case Meaning::Kind::unknown:
        p.known = false;
        return false;
    }
    return false;
  };

  Settings s;
  double* const order[] = {&s.NX, &s.NY, &s.NDIG,  &s.IDISP, &s.XLL,  &s.YLL,
                           &s.T,  &s.S,  &s.TDAYS, &s.DX,    &s.NWELL};
  constexpr bool kInteger[] = {true, true, true, true, true, true, false, false, false, true, true};
  for (int k = 0; k < 10; ++k) {
    p.reads_asked = k + 1;
    const bool more = read(kInteger[k], *order[k]);
    p.costly = costly(s.NX, s.NY, 0);
    if (!more) return p;
  }
  p.summary = true;
  p.NY = s.NY;
  if ((s.NX > 300 && s.NY >= 1) || (s.NY > 300 && s.NX >= 1)) {
    p.statuses = {161};
    return p;
  }
  p.reads_asked = 11;
  if (!read(true, s.NWELL)) return p;
  p.costly = costly(s.NX, s.NY, s.NWELL);
  double x = 0, y = 0, q = 0;
  double first_x = 0, first_y = 0;
  for (double k = 1; k <= s.NWELL; ++k) {
    if (!read(false, x) || !read(false, y) || !read(false, q)) return p;
    if (k > 1000) {
      p.statuses = {161};
      return p;
    }
    if (k == 1) {
      first_x = x;
      first_y = y;
    }
  }
  if (s.NWELL >= 1000) {
    p.statuses = {161};
    return p;
  }

  // The well loop: the run's one other way to fail is the logarithm of a u at
  // or below zero, or not a number, and then it fails at the first node. A u
  // that underflows to zero only far from that node is not predicted here.
  p.statuses = {0};
  if (s.NX < 1 || s.NY < 1) return p;
  const double c = static_cast<double>(static_cast<float>(s.S)) /
                   (static_cast<double>(static_cast<float>(s.T)) *
                    static_cast<double>(static_cast<float>(s.TDAYS)));
  if (c > 0 && c < 1e-30) {
    p.statuses = {0, 3};
    return p;
  }
  const float u = first_u(s, first_x, first_y);
  if (u > 0.0F) return p;
  p.math_lines = u == 0.0F ? "run-time error M6202: MATH\n- log: SING error\n"
                           : "run-time error M6201: MATH\n- log: DOMAIN error\n";
  // With no well read, whether the all-zero entry is walked is for the well
  // loop's own tests to settle.
  p.statuses = s.NWELL >= 1 ? std::set<int>{3} : std::set<int>{0, 3};
  return p;
}

// ---- What every run must give ------------------------------------------------------

const std::set<int> kProgramStatuses = {0, 3, 9, 24, 29, 30, 38, 39, 42, 43, 59, 64, 66, 161};

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// "drawdown", the code address in eight hexadecimal digits, then the routine.
bool traceback_line(const std::string& line) {
  if (line.size() < 30 || !line.starts_with("drawdown           ")) return false;
  for (std::size_t i = 19; i < 27; ++i) {
    if (std::string_view("0123456789ABCDEF").find(line[i]) == std::string_view::npos) return false;
  }
  return line.substr(27, 2) == "  " && line[29] != ' ';
}

// The report's own lines, then the heading and one line per routine.
void check_errors(int status, const std::string& errors, const std::string& input_path,
                  const Prediction& p) {
  if (status == 0) {
    EXPECT_EQ(errors, "");
    return;
  }
  std::vector<std::string> head;
  if (status == 3) {
    const std::vector<std::string> math = lines_of(p.math_lines);
    const bool sing = errors.starts_with("\nrun-time error M6202");
    head = {"", sing ? "run-time error M6202: MATH" : "run-time error M6201: MATH",
            sing ? "- log: SING error" : "- log: DOMAIN error"};
    if (!math.empty()) {
      EXPECT_EQ(head[1], math[0]) << "the kind of math failure";
    }
  } else if (status == 161) {
    head = {"drawdown: severe (161): Program Exception - array bounds exceeded"};
  } else {
    head = {"drawdown: severe (" + std::to_string(status) + "): " + read_failure_message(status) +
            ", unit 11, file " + input_path};
  }
  const std::vector<std::string> lines = lines_of(errors);
  ASSERT_GT(lines.size(), head.size() + 1) << errors;
  for (std::size_t i = 0; i < head.size(); ++i) {
    ASSERT_EQ(lines[i], head[i]) << errors;
  }
  ASSERT_EQ(lines[head.size()], kTracebackHeading) << errors;
  std::size_t i = head.size() + 1;
  while (i < lines.size() && traceback_line(lines[i])) ++i;
  EXPECT_GT(i, head.size() + 1) << "no routine in the traceback";
  // Every failure here comes from the input file, and its note names it.
  EXPECT_LT(i, lines.size()) << "no note after the traceback";
  for (; i < lines.size(); ++i) {
    EXPECT_TRUE(note_line(lines[i]) && lines[i].starts_with("drawdown: in.txt")) << lines[i];
  }
  EXPECT_EQ(count(errors, "drawdown: severe (") + count(errors, "drawdown: error ("),
            status == 3 ? 0U : 1U)
      << errors;
}

// The console: the prompts when the names were typed, the ten opening lines,
// then two questions before each grid option and one before each setting.
std::size_t questions_before(int reads) {
  const int options = reads < 4 ? reads : 4;
  return static_cast<std::size_t>(10 + 2 * options + (reads > 4 ? reads - 4 : 0));
}

const std::string kOldReport = [] {
  std::string old;
  for (int i = 0; i < 400; ++i) old += "old record " + std::to_string(i) + "\r\n";
  return old;
}();

enum class Start : std::uint8_t { typed, arguments, quiet };

struct Tally {
  int runs = 0, predicted = 0, costly = 0;
  std::map<int, int> statuses;  // status, runs
};

void run_case(std::uint32_t seed, Tally& tally) {
  Random rng(seed);
  Model model = generate(rng);
  mutate(rng, model);
  const std::string input = model.bytes();
  const Prediction p = predict(model);
  if (p.costly) {
    ++tally.costly;
    return;
  }

  TempDir dir;
  write_file(dir.file("in.txt"), input);
  const bool old_files = rng.chance(40);
  if (old_files) {
    write_file(dir.file("out.txt"), kOldReport);
    write_file(dir.file("ARCFILE"), kOldReport);
  }
  const auto start = static_cast<Start>(rng.below(3));
  const RunResult run =
      start == Start::typed ? testsupport::run_drawdown(dir.path(), "in.txt\nout.txt\n")
      : start == Start::arguments
          ? testsupport::run_drawdown(dir.path(), "", {"--questions", "in.txt", "out.txt"})
          : testsupport::run_drawdown(dir.path(), "", {"-q", "in.txt", "out.txt"});
  ++tally.runs;
  ++tally.statuses[run.status];

  SCOPED_TRACE("seed " + std::to_string(seed) + ", input " +
               (input.size() > 300 ? input.substr(0, 300) + "..." : input));
  ASSERT_FALSE(run.signalled) << "ended by signal " << run.status - 128;
  EXPECT_TRUE(kProgramStatuses.contains(run.status)) << run.status;
  EXPECT_EQ(read_file(dir.file("in.txt")), input) << "the input file changed";

  const std::string report = read_file(dir.file("out.txt"));
  const std::string grid = read_file(dir.file("ARCFILE"));
  const std::string before = old_files ? kOldReport : "";
  EXPECT_TRUE(whole_records(report));
  EXPECT_TRUE(whole_records(grid));
  if (!report.empty() && report != before) {
    EXPECT_EQ(report.find("old record"), std::string::npos) << "an old tail stayed";
  }
  if (!grid.empty() && grid != before) {
    EXPECT_EQ(grid.find("old record"), std::string::npos) << "an old tail stayed";
  }
  check_errors(run.status, run.errors, dir.file("in.txt"), p);
  // A check reads the file as the run did: the same end and the same notes.
  const RunResult checked = testsupport::run_drawdown(dir.path(), "", {"--check", "in.txt"});
  if (run.status == 0) {
    EXPECT_LE(checked.status, 1) << checked.console;
  } else {
    EXPECT_EQ(checked.status, run.status) << checked.console;
  }
  std::string run_notes, check_notes;
  for (const std::string& line : lines_of(run.errors)) {
    if (note_line(line)) run_notes += line + "\n";
  }
  for (const std::string& line : lines_of(checked.console)) {
    if (line.starts_with("drawdown: ")) check_notes += line + "\n";
  }
  EXPECT_EQ(check_notes, run_notes);
  if (run.status == 0) {
    EXPECT_TRUE(report.ends_with("--ROUNDED UP ON 5 AND DOWN ON 4--\r\n"));
    EXPECT_TRUE(grid.starts_with("ncols"));
  }

  if (!p.known) return;
  ++tally.predicted;
  ASSERT_TRUE(p.statuses.contains(run.status))
      << "status " << run.status << ", predicted " << *p.statuses.begin() << run.errors;
  const std::size_t prompts = start == Start::typed ? 2 : 0;
  const std::size_t questions = start == Start::quiet ? 0 : questions_before(p.reads_asked);
  EXPECT_EQ(records(run.console).size(), prompts + questions) << run.console;
  if (!p.summary) {
    EXPECT_EQ(report, before) << "a record before the summary";
    EXPECT_EQ(grid, before) << "a record before the grid header";
    return;
  }
  const std::size_t rows = p.NY > 0 ? static_cast<std::size_t>(p.NY) : 0;
  EXPECT_EQ(records(grid).size(), run.status == 0 ? 6 + rows : 6U);
  if (run.status == 3) {
    EXPECT_GE(records(report).size(), 25U) << "the first well line comes before its nodes";
  } else if (run.status != 0) {
    EXPECT_EQ(records(report).size(), 23U) << "only the summary before the wells";
  }
}

TEST(Invariants, SeededRandomInputFiles) {
  Tally tally;
  constexpr std::uint32_t kCases = 600;
  for (std::uint32_t seed = 1; seed <= kCases; ++seed) {
    run_case(seed, tally);
    if (HasFatalFailure()) return;
  }
  std::string seen;
  for (const auto& [status, runs] : tally.statuses) {
    seen += " " + std::to_string(status) + " (" + std::to_string(runs) + ")";
  }
  std::printf("%d runs, %d of them with a predicted end, %d passed over; statuses seen:%s\n",
              tally.runs, tally.predicted, tally.costly, seen.c_str());
  // A generator that stopped reaching some ending would leave it unchecked.
  for (const int s : {0, 3, 24, 59, 64, 161}) {
    EXPECT_TRUE(tally.statuses.contains(s)) << s;
  }
}

}  // namespace
