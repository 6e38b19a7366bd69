// Every input file in examples/ runs to completion, and every command of the
// guide that runs the program runs as written there, so the walks through
// them cannot rot.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/model.h"
#include "support/guide.h"
#include "support/run_program.h"

namespace {

using testsupport::read_file;
using testsupport::records;

namespace fs = std::filesystem;

// Keeps the examples and the guide true by running them. The example inputs are run one by one,
// the shell commands found in the guide's pages are run in a copy of the folders they expect, and
// the README's hand calculation is worked again with the model's own functions. The small parsers
// between the tests take file names, program paths and table cells out of the guide's text.
// Minimum counts make a test fail when its search finds too little, which would otherwise pass
// without checking anything.
TEST(Examples, EveryExampleRunsToCompletion) {
  const fs::path examples = fs::path(DRAWDOWN_SOURCE_DIR) / "examples";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() != ".txt") continue;
    ++count;
    testsupport::TempDir dir;
    const std::string name = entry.path().filename().string();
    testsupport::write_file(dir.file(name), read_file(entry.path().string()));
    // The names are given as answers to the prompts here, not as arguments.
    const auto run = testsupport::run_drawdown(dir.path(), name + "\nreport.out\n");
    EXPECT_EQ(run.status, 0) << name << "\n" << run.errors;
    EXPECT_EQ(run.errors, "") << name;
    const auto report = records(read_file(dir.file("report.out")));
    ASSERT_FALSE(report.empty()) << name;
    // This is the report's last line, so finding it shows that the report was written to its end.
    EXPECT_EQ(report.back(), "               --ROUNDED UP ON 5 AND DOWN ON 4--") << name;
    EXPECT_EQ(report[3], "                    SUMMARY OF INPUT DATA") << name;
  }
  EXPECT_GE(count, 2);
}

// The same input is kept in two places, and a change to one has to be made in the other. The
// README's figures rest on the example, the golden report on the test's copy.
TEST(Examples, TheWorkedExampleIsTheGoldenCase) {
  const std::string dir = std::string(DRAWDOWN_SOURCE_DIR);
  EXPECT_EQ(read_file(dir + "/examples/worked.txt"), read_file(dir + "/tests/golden/worked/input"));
}

bool name_char(char c) {
  // The cast is needed because isalnum is undefined for negative values, which a plain char can
  // have for bytes outside ASCII.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.';
}

// The words of a command that name a file: a name with an extension, no
// option, no shell expansion.
std::vector<std::string> file_names(const std::string& command) {
  std::vector<std::string> names;
  std::istringstream words(command);
  for (std::string w; words >> w;) {
    const auto dot = w.rfind('.');
    const bool plain = std::all_of(w.begin(), w.end(), name_char) && w[0] != '-' && w[0] != '.';
    // For map.svg the dot is at 3 and the length is 7, so the extension has 7 - 3 - 1 = 3
    // characters. A word without a dot gets 0.
    const std::size_t extension = dot == std::string::npos ? 0 : w.size() - dot - 1;
    // The length is tested before the letters: without a dot the test stops here, and the iterator
    // computed from `dot` below is not reached. Asking for letters keeps out numbers such as 0.25.
    if (plain && extension >= 2 && extension <= 4 &&
        std::all_of(w.begin() + static_cast<std::ptrdiff_t>(dot) + 1, w.end(),
                    [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; })) {
      names.push_back(w);
    }
  }
  return names;
}

// Where the command names a build's program ("build/NAME/drawdown"), and
// that path; npos where it names none.
std::pair<std::size_t, std::string> program_in(const std::string& command) {
  for (auto at = command.find("build/"); at != std::string::npos;
       at = command.find("build/", at + 1)) {
    // The 6 is the length of "build/", so this finds the slash after the build's name. In
    // "build/program/drawdown --check" it is at 13, and the path ends at 13 + 9 = 22.
    const auto slash = command.find('/', at + 6);
    if (slash == std::string::npos) break;
    const std::string tool = "/drawdown";
    const auto end = slash + tool.size();
    // The character after the path must not carry the name on, which keeps out drawdown-crs. A
    // full stop is let through although it can be part of a name.
    if (command.compare(slash, tool.size(), tool) == 0 &&
        (end == command.size() || !name_char(command[end]) || command[end] == '.')) {
      return {at, command.substr(at, end - at)};
    }
  }
  return {std::string::npos, ""};
}

// Each command runs in a tree of its own that holds what the guide's commands
// assume: a copy of examples/ and the program where the README's first
// command builds it. A command that builds is the README's own and is run by
// CI as it stands.
TEST(Examples, EveryCommandOfTheGuideRunsAsWritten) {
  int commands = 0;
  for (const std::string& page : testsupport::guide_pages()) {
    for (const std::string& block :
         testsupport::fenced_blocks(testsupport::guide_page(page), "sh")) {
      const std::string command = testsupport::joined_lines(block);
      if (command.find("cmake ") != std::string::npos) continue;
      const auto [at, program] = program_in(command);
      if (at == std::string::npos) continue;
      // The tree made below has the program at this one path, so a command that names another
      // build could not run.
      EXPECT_EQ(program, "build/program/drawdown") << page << ":\n" << block;
      ++commands;

      testsupport::TempDir root;
      fs::copy(fs::path(DRAWDOWN_SOURCE_DIR) / "examples", root.file("examples"),
               fs::copy_options::recursive);
      fs::create_directories(root.file("build/program"));
      fs::create_symlink(DRAWDOWN_EXE, root.file("build/program/drawdown"));
      // The block is written with its own line breaks, so the shell also tests the continuation
      // lines; the joined text serves just for the searches.
      testsupport::write_file(root.file("command.sh"), block);
      // The redirections take effect after the first cd, so out and err land in the root of the
      // tree even if the command itself changes to examples.
      const std::string shell = "cd '" + root.path() + "' && /bin/sh command.sh >out 2>err";
      const int status = std::system(shell.c_str());
      // The exit status has a meaning only if the shell ended normally, so this is asked first.
      ASSERT_TRUE(WIFEXITED(status)) << block;
      EXPECT_EQ(WEXITSTATUS(status), 0) << page << ":\n" << block << read_file(root.file("err"));
      EXPECT_EQ(read_file(root.file("err")), "") << page << ":\n" << block;

      const bool in_examples = command.starts_with("cd examples");
      // The search starts at the program's path, so words before it are not taken for files. Names
      // of inputs are checked too and are found in the copied examples.
      for (const std::string& name : file_names(command.substr(at))) {
        const std::string path = in_examples ? root.file("examples/" + name) : root.file(name);
        EXPECT_TRUE(testsupport::file_exists(path)) << page << ": " << name << " not made by\n"
                                                    << block;
      }
    }
  }
  EXPECT_GE(commands, 5);
}

// The cells of a markdown table's row, trimmed.
std::vector<std::string> cells_of(const std::string& row) {
  std::vector<std::string> cells;
  std::istringstream parts(row);
  for (std::string cell; std::getline(parts, cell, '|');) {
    const auto a = cell.find_first_not_of(' ');
    // The piece before a row's first bar is empty and is dropped, so "| (2, 1) | 5 |" gives "(2,
    // 1)" and "5". An empty cell inside a row would be dropped as well, and the test's count of 7
    // cells notices that.
    if (a != std::string::npos) cells.push_back(cell.substr(a, cell.find_last_not_of(' ') - a + 1));
  }
  return cells;
}

// The README's hand calculation of the worked example: every step is the
// model's own, the result the table's and the printed value the map's.
TEST(Examples, TheHandCalculationIsTheProgramsOwn) {
  const std::string readme = testsupport::guide_page("README.md");
  const auto section = readme.find("### Checking by hand");
  ASSERT_NE(section, std::string::npos);
  // The search starts at the section's heading, so a table with the same head earlier in the
  // README is not taken.
  const auto table = readme.find("| node | r, feet | u | W(u) |", section);
  ASSERT_NE(table, std::string::npos);

  std::vector<std::string> value;  // the first word of every line of the input
  std::istringstream input(read_file(std::string(DRAWDOWN_SOURCE_DIR) + "/examples/worked.txt"));
  for (std::string line; std::getline(input, line);)
    value.push_back(line.substr(0, line.find(' ')));
  // The highest index used below is 12, so 13 lines are needed.
  ASSERT_GE(value.size(), 13U);
  const float T = std::stof(value[6]), S = std::stof(value[7]), TDAYS = std::stof(value[8]);
  const int DX = std::stoi(value[9]);
  const float XW = std::stof(value[11]), YW = std::stof(value[12]);

  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(readme.substr(table));
  std::string points = "name,x,y\n";
  // The table ends at the first line that does not begin with a bar.
  for (std::string line; std::getline(lines, line) && line.starts_with("|");) {
    int I = 0, J = 0;
    // The table's head and the line under it hold no pair of numbers, so they are skipped here.
    if (std::sscanf(line.c_str(), "| (%d, %d)", &I, &J) != 2) continue;
    rows.push_back(cells_of(line));
    // The rows' nodes become points named p1, p2 and so on in the same order, which lets row k be
    // compared with line k + 1 of the table file.
    points += "p" + std::to_string(rows.size()) + "," + std::to_string(I) + "," +
              std::to_string(J) + "\n";
  }
  ASSERT_GE(rows.size(), 3U);

  testsupport::TempDir dir;
  testsupport::write_file(dir.file("worked.txt"),
                          read_file(std::string(DRAWDOWN_SOURCE_DIR) + "/examples/worked.txt"));
  testsupport::write_file(dir.file("p.csv"), points);
  const auto run = testsupport::run_drawdown(
      dir.path(), "", {"--points", "p.csv", "--table", "t.csv", "worked.txt", "worked.out"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto drawdowns = records(read_file(dir.file("t.csv")));
  const auto grid = records(read_file(dir.file("ARCFILE")));
  // One line more than the rows, for the heading.
  ASSERT_EQ(drawdowns.size(), rows.size() + 1);

  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::vector<std::string>& row = rows[k];
    ASSERT_EQ(row.size(), 7U);
    int I = 0, J = 0;
    ASSERT_EQ(std::sscanf(row[0].c_str(), "(%d, %d)", &I, &J), 2);
    float R = 0.0F, W = 0.0F;
    model::DIST(DX, I, J, XW, YW, R);
    // The steps follow the hand calculation: DIST sets the distance R, which gives u, and EXPI
    // sets W from u. They use the model's own float arithmetic, so its rounding is the program's.
    const float u = model::well_argument(T, S, TDAYS, R);
    model::EXPI(u, W);
    const std::string drawdown = drawdowns[k + 1].substr(drawdowns[k + 1].rfind(',') + 1);
    // Shown to six digits.
    const auto shown = [](const std::string& text, double exact) {
      // The difference allowed is relative, so small values of u are held to as many digits as
      // large distances: for 250 it is 0.0025.
      return std::abs(std::stod(text) - exact) <= 1e-5 * std::abs(exact);
    };
    EXPECT_TRUE(shown(row[1], static_cast<double>(R))) << row[0] << ": r is " << R;
    EXPECT_TRUE(shown(row[2], static_cast<double>(u))) << row[0] << ": u is " << u;
    EXPECT_TRUE(shown(row[3], static_cast<double>(W))) << row[0] << ": W is " << W;
    EXPECT_TRUE(shown(row[4], std::stod(drawdown))) << row[0] << ": s is " << drawdown;
    // The sixth cell must match the table file character for character, unlike the rounded one
    // before it.
    EXPECT_EQ(row[5], drawdown) << row[0];
    // The grid file lists its rows from the highest J down, so J = 1 is the last line and J = 3
    // the third from the end.
    std::istringstream cells(grid.at(grid.size() - static_cast<std::size_t>(J)));
    std::string cell;
    for (int i = 0; i < I; ++i) cells >> cell;
    EXPECT_EQ(row[6], cell) << row[0];
  }
}

}  // namespace
