// The points' table as a document: the same bytes on one thread and on
// several, where the points fall into several blocks of uneven length.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/engine.h"
#include "report/report.h"

namespace {

// Every field as the table defines it, row by row.
std::string reference_table(const model::Run& run) {
  const auto number = [](float v) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  };
  const auto field = [](const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  std::string out = "point,x,y,easting,northing,time_days,drawdown_ft\r\n";
  for (std::size_t p = 0; p < run.points.size(); ++p) {
    const model::ObservationPoint& q = run.points[p];
    for (std::size_t k = 0; k < run.times.size(); ++k) {
      out += field(q.name) + "," + number(q.x) + "," + number(q.y) + "," + number(q.easting) + "," +
             number(q.northing) + "," + number(run.times[k]) + "," +
             number(run.point_drawdowns[p * run.times.size() + k]) + "\r\n";
    }
  }
  return out;
}

// Points with names of every kind and length, and numbers from every bit
// pattern (the longest forms, subnormals, NaNs and infinities among them).
std::unique_ptr<model::Run> make_run(std::size_t points, std::size_t times) {
  auto run = std::make_unique<model::Run>();
  std::mt19937 bits(20240705);
  const auto any_float = [&bits] {
    return std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
  };
  const std::string names[] = {"plain",
                               "with, comma",
                               "a \"quoted\" one",
                               "two\r\nlines",
                               "",
                               std::string(200, '"'),
                               std::string(200, 'x'),
                               "S\xC3\xBC"
                               "d"};
  for (std::size_t p = 0; p < points; ++p) {
    run->points.push_back(
        {names[p % std::size(names)], any_float(), any_float(), any_float(), -1.00000075e-36F});
  }
  for (std::size_t k = 0; k < times; ++k) run->times.push_back(any_float());
  for (std::size_t i = 0; i < points * times; ++i) {
    // Every other point's drawdowns all the longest a float takes.
    run->point_drawdowns.push_back(i / times % 2 == 0 ? -1.00000075e-36F : any_float());
  }
  return run;
}

TEST(PointsTableDocument, SameBytesOnOneThreadAndOnSeveral) {
  struct Case {
    std::size_t points, times;
  };
  // Few points at many times make blocks of one or two points; many points
  // at one time, blocks of thousands with a short last one.
  struct Reset {
    ~Reset() { model::engine_use("", 0); }
  } reset;
  const Case cases[] = {{1, 1},     {7, 3000},  {9, 2900}, {5, 9000},
                        {17, 1000}, {20003, 1}, {0, 4},    {3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " points at " << c.times << " times");
    const auto run = make_run(c.points, c.times);
    const std::string want = reference_table(*run);
    for (const int threads : {1, 2, 4}) {
      ASSERT_TRUE(model::engine_use("", threads));
      const std::string got = report::points_table(*run);
      ASSERT_EQ(got.size(), want.size()) << threads << " threads";
      EXPECT_TRUE(got == want) << threads << " threads";
    }
  }
}

}  // namespace
