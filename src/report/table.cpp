// The observation points' table: one CSV row per point and time, every
// number in the shortest form that reads back as the same float.
#include <charconv>
#include <string>
#include <string_view>

#include "report/report.h"
#include "textio/textio.h"

namespace report {
namespace {

std::string number(float v) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

// Quoted only where a comma, a quote or a line end would split the field.
std::string field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string points_table(const model::Run& run) {
  std::string out = "point,x,y,easting,northing,time_days,drawdown_ft\r\n";
  const std::size_t times = run.times.size();
  for (std::size_t p = 0; p < run.points.size(); ++p) {
    const model::ObservationPoint& point = run.points[p];
    const std::string place = field(point.name) + "," + number(point.x) + "," + number(point.y) +
                              "," + number(point.easting) + "," + number(point.northing) + ",";
    for (std::size_t t = 0; t < times; ++t) {
      out +=
          place + number(run.times[t]) + "," + number(run.point_drawdowns[p * times + t]) + "\r\n";
    }
  }
  return out;
}

void write_table(int unit, const std::string& file, const model::Run& run) {
  textio::replace_file(unit, file, points_table(run));
}

}  // namespace report
