// The table's name fields as a spreadsheet and the points reader take them:
// no name is evaluated as a formula, none loses its blanks, and a table's
// names read back as points give the same table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/model_input.h"
#include "support/run_program.h"

namespace {

using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::run_drawdown;
using testsupport::TempDir;
using testsupport::write_file;

struct Name {
  const char* in_points;  // the field in the points file
  const char* in_table;   // the field the table holds
};
constexpr Name kNames[] = {
    {"=1+2", "\"'=1+2\""},
    {"+x", "\"'+x\""},
    {"-x", "\"'-x\""},
    {"@SUM(A1)", "\"'@SUM(A1)\""},
    {"\"=HYPERLINK(\"\"h\"\")\"", "\"'=HYPERLINK(\"\"h\"\")\""},
    // The text mark of a spreadsheet is dropped once, as a spreadsheet does.
    {"'=marked", "\"'=marked\""},
    {"\"''@twice\"", "\"''@twice\""},
    {"'apostrophe", "'apostrophe"},
    {"\"  blanks \"", "\"  blanks \""},
    {"a=b-c", "a=b-c"},
};

// The first field of each row after the header.
std::vector<std::string> name_fields(const std::string& table, std::size_t rows) {
  std::vector<std::string> fields;
  std::size_t at = table.find("\r\n") + 2;
  for (std::size_t r = 0; r < rows && at < table.size(); ++r) {
    const std::size_t end = table.find(",2,1,", at);
    if (end == std::string::npos) break;
    fields.push_back(table.substr(at, end - at));
    at = table.find("\r\n", end) + 2;
  }
  return fields;
}

std::string run_table(const TempDir& dir, const std::string& points) {
  write_file(dir.file("points.csv"), points);
  const auto run = run_drawdown(
      dir.path(), "", {"-q", "--points", "points.csv", "--table", "t.csv", "in.txt", "rep"});
  EXPECT_EQ(run.status, 0) << run.errors;
  return read_file(dir.file("t.csv"));
}

TEST(TableFields, NamesAreNeitherFormulasNorTrimmedAndReadBackAsWritten) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput{}.text());
  std::string points = "name,x,y\n";
  for (const Name& n : kNames) points += std::string(n.in_points) + ",2,1\n";
  const std::string table = run_table(dir, points);
  const std::vector<std::string> fields = name_fields(table, std::size(kNames));
  ASSERT_EQ(fields.size(), std::size(kNames)) << table;
  std::string again = "name,x,y\r\n";
  for (std::size_t k = 0; k < fields.size(); ++k) {
    EXPECT_EQ(fields[k], kNames[k].in_table) << kNames[k].in_points;
    again += fields[k] + ",2,1\r\n";
  }
  EXPECT_EQ(run_table(dir, again), table) << "the table's names, read as points";
}

}  // namespace
