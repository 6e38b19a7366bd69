// Whole runs with scheduled wells and either well function: the engine and
// the plain loop leave the same bytes in every file, and the README's walk
// through examples/phased.txt shows what the program prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using testsupport::read_file;
using testsupport::run_drawdown;
using testsupport::TempDir;
using testsupport::write_file;

const std::string kExamples = std::string(DRAWDOWN_SOURCE_DIR) + "/examples/";

// The example's files in a folder of their own.
void copy_example(const TempDir& dir) {
  for (const char* name : {"phased.txt", "phased-wells.csv", "phased-points.csv"}) {
    write_file(dir.file(name), read_file(kExamples + name));
  }
}

// Every file a run leaves, by name.
std::map<std::string, std::string> files_of(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files[entry.path().filename().string()] = read_file(entry.path().string());
  }
  return files;
}

// The table's drawdown of one point at each time, as printed.
std::map<std::string, std::string> column_of(const std::string& table, const std::string& point) {
  std::map<std::string, std::string> by_day;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(point + ",", 0) != 0) continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    by_day[fields[fields.size() - 2]] = fields.back();
  }
  return by_day;
}

const std::vector<std::string> kArgs = {
    "--wells",           "phased-wells.csv", "--points",
    "phased-points.csv", "--times",          "0.5,1,2,3,4,8,16,28,32,72,80,88,92,96,120",
    "--table",           "phased.csv",       "--svg",
    "phased-map.svg",    "--hydrograph",     "phased-hydrograph.svg"};

TEST(Schedules, EngineAndPlainLoopLeaveTheSameBytesWithEitherFunction) {
  for (const char* function : {"series", "exact"}) {
    std::map<std::string, std::string> outputs[2];
    for (int plain = 0; plain < 2; ++plain) {
      TempDir dir;
      copy_example(dir);
      std::vector<std::string> args = kArgs;
      args.insert(args.end(), {"--well-function", function, "phased.txt", "phased.out"});
      const auto run = run_drawdown(dir.path(), "", args,
                                    plain == 1 ? std::vector<std::string>{"DRAWDOWN_ENGINE=plain"}
                                               : std::vector<std::string>{});
      ASSERT_EQ(run.status, 0) << function << "\n" << run.errors;
      outputs[plain] = files_of(dir);
    }
    EXPECT_GE(outputs[0].size(), 7U);
    EXPECT_TRUE(outputs[0] == outputs[1]) << function;
  }
}

// The README's two tables, as the program prints them (rounded there).
TEST(Schedules, TheReadmesFiguresAreThePrograms) {
  std::map<std::string, std::string> column[2];
  int k = 0;
  for (const char* function : {"series", "exact"}) {
    TempDir dir;
    copy_example(dir);
    std::vector<std::string> args = kArgs;
    args.insert(args.end(), {"--well-function", function, "phased.txt", "phased.out"});
    const auto run = run_drawdown(dir.path(), "", args);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string table = read_file(dir.file("phased.csv"));
    if (k == 0) {
      const std::map<std::string, std::string> well = column_of(table, "new production well");
      const std::map<std::string, std::string> want = {
          {"4", "3.798149"},   {"28", "6.0066395"}, {"32", "25.888885"},
          {"72", "31.903605"}, {"80", "33.416183"}, {"88", "34.02597"},
          {"92", "14.525608"}, {"96", "13.47078"},  {"120", "12.565708"}};
      for (const auto& [day, value] : want) EXPECT_EQ(well.at(day), value) << "day " << day;
    }
    column[k++] = column_of(table, "spring 3 miles east");
  }
  // The series gives nothing until u falls below 3.83; E1 is positive.
  for (const char* day : {"0.5", "1", "2", "3"}) {
    EXPECT_EQ(column[0].at(day), "0") << day;
    EXPECT_NE(column[1].at(day), "0") << day;
  }
  EXPECT_EQ(column[1].at("1"), "2.1744225e-07");
  EXPECT_EQ(column[1].at("3"), "0.00298083");
  EXPECT_EQ(column[0].at("4"), "0.01014919");
  EXPECT_EQ(column[1].at("4"), "0.011108976");
}

}  // namespace
