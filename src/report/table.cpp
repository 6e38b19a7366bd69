// The observation points' table: one CSV row per point and time, every
// number in the shortest form that reads back as the same float.
//
// A point's place and a time's number are the same in every row they are in,
// so each is formed once and copied; a row forms only its drawdown. Blocks of
// points are written on the engine's threads, each from where the longest it
// could be would put it in the table, and then moved up against the one
// before in order.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/engine.h"
#include "model/engine_pool.h"
#include "report/report.h"
#include "textio/textio.h"

namespace report {
namespace {

constexpr std::string_view kHeader = "point,x,y,easting,northing,time_days,drawdown_ft\r\n";
// The longest shortest form of a float, as in "-1.00000075e-36".
constexpr std::size_t kLongestNumber = 15;
// A block's rows: 1,000 points at 100 times on 15 threads took the least
// time with blocks of about this many (tried from 512 to 32,768).
constexpr std::size_t kBlockRows = 8192;
// A row takes about 60 ns on one thread, as 20 point-well pairs do: the unit
// in which the engine sizes its thread count.
constexpr double kPairsPerRow = 20.0;

void append_number(std::string& out, float v) {
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// A spreadsheet evaluates a field that begins with one of these.
bool starts_formula(char c) {
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// Quoted where a comma, a quote or a line end would split the field, or where
// a reader would trim blanks at its ends. A name that a spreadsheet would
// evaluate gets the apostrophe that marks text, and so does one that already
// begins with apostrophes before such a character: the points reader drops
// exactly one, and has the name back as written.
void append_field(std::string& out, std::string_view text) {
  const std::size_t lead = text.find_first_not_of('\'');
  const bool formula = lead != std::string_view::npos && starts_formula(text[lead]);
  const bool blank_ends = !text.empty() && (text.front() == ' ' || text.front() == '\t' ||
                                            text.back() == ' ' || text.back() == '\t');
  if (!formula && !blank_ends && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += formula ? "\"'" : "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

struct Table {
  const float* drawdowns = nullptr;
  std::size_t times = 0;
  // Point p's fields up to the time: places[place_ends[p]..place_ends[p + 1]).
  std::string places;
  std::vector<std::size_t> place_ends;
  // Time t's number and the comma after it, alike.
  std::string time_fields;
  std::vector<std::size_t> time_ends;
  // Block b holds points first_point[b] .. first_point[b + 1] - 1, and its
  // rows go to out + start[b], at most up to start[b + 1]; end[b] is where
  // they end.
  std::vector<std::size_t> first_point, start, end;
  char* out = nullptr;
};

void write_block(void* job, int /*thread*/, int index) {
  Table& t = *static_cast<Table*>(job);
  const auto b = static_cast<std::size_t>(index);
  char* at = t.out + t.start[b];
  char* const limit = t.out + t.start[b + 1];
  for (std::size_t p = t.first_point[b]; p < t.first_point[b + 1]; ++p) {
    const char* const place = t.places.data() + t.place_ends[p];
    const std::size_t place_size = t.place_ends[p + 1] - t.place_ends[p];
    const float* const drawdowns = t.drawdowns + p * t.times;
    for (std::size_t k = 0; k < t.times; ++k) {
      std::memcpy(at, place, place_size);
      at += place_size;
      const std::size_t time_size = t.time_ends[k + 1] - t.time_ends[k];
      std::memcpy(at, t.time_fields.data() + t.time_ends[k], time_size);
      at += time_size;
      at = std::to_chars(at, limit, drawdowns[k]).ptr;
      *at++ = '\r';
      *at++ = '\n';
    }
  }
  t.end[b] = static_cast<std::size_t>(at - t.out);
}

// The table's bytes, in a buffer that the threads, not the caller, touch
// first: the pages are taken on every thread at once.
struct Bytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

Bytes form_table(const model::Run& run) {
  const std::size_t points = run.points.size(), times = run.times.size();
  if (points == 0 || times == 0) {
    Bytes header{std::make_unique_for_overwrite<char[]>(kHeader.size()), kHeader.size()};
    std::memcpy(header.data.get(), kHeader.data(), kHeader.size());
    return header;
  }

  Table t;
  t.drawdowns = run.point_drawdowns.data();
  t.times = times;
  t.place_ends.push_back(0);
  for (const model::ObservationPoint& point : run.points) {
    append_field(t.places, point.name);
    for (const float v : {point.x, point.y, point.easting, point.northing}) {
      t.places += ',';
      append_number(t.places, v);
    }
    t.places += ',';
    t.place_ends.push_back(t.places.size());
  }
  t.time_ends.push_back(0);
  for (const float v : run.times) {
    append_number(t.time_fields, v);
    t.time_fields += ',';
    t.time_ends.push_back(t.time_fields.size());
  }

  const double rows = static_cast<double>(points) * static_cast<double>(times);
  const int threads = model::engine_threads(rows * kPairsPerRow);
  const std::size_t per_block = threads > 1 ? std::max<std::size_t>(1, kBlockRows / times) : points;
  const std::size_t blocks = (points + per_block - 1) / per_block;
  const std::size_t per_point = times * (kLongestNumber + 2) + t.time_fields.size();
  t.start.push_back(kHeader.size());
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t first = b * per_block, last = std::min(points, first + per_block);
    t.first_point.push_back(first);
    const std::size_t place_bytes = t.place_ends[last] - t.place_ends[first];
    t.start.push_back(t.start.back() + place_bytes * times + (last - first) * per_point);
  }
  t.first_point.push_back(points);
  t.end.resize(blocks);
  Bytes out{std::make_unique_for_overwrite<char[]>(t.start.back()), 0};
  t.out = out.data.get();

  model::pool::Task task;
  task.job = &t;
  task.count = static_cast<int>(blocks);
  task.helpers =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), blocks)) - 1;
  task.work = write_block;
  if (task.helpers > 0) model::pool::warm(task.helpers);
  model::pool::run(task);

  std::memcpy(t.out, kHeader.data(), kHeader.size());
  out.size = t.end[0];
  for (std::size_t b = 1; b < blocks; ++b) {
    std::memmove(t.out + out.size, t.out + t.start[b], t.end[b] - t.start[b]);
    out.size += t.end[b] - t.start[b];
  }
  return out;
}

}  // namespace

std::string points_table(const model::Run& run) {
  return std::string(form_table(run).view());
}

void write_table(int unit, const std::string& file, const model::Run& run,
                 const Settings& /*settings*/) {
  const Bytes table = form_table(run);
  textio::replace_file(unit, file, table.view());
}

}  // namespace report
