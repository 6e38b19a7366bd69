// The observation points' table: one CSV row per point and time, every
// number in the shortest form that reads back as the same float.
//
// A point's place and a time's number are the same in every row they are in,
// so each is formed once and copied; a row forms only its drawdown. Blocks of
// points are written on the engine's threads, each from where the longest it
// could be would put it in a round's room, and then moved up against the one
// before in order; the table goes out a round at a time.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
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
constexpr std::string_view kHeaderSi = "point,x,y,easting,northing,time_days,drawdown_m\r\n";
// The longest shortest form of a float, as in "-1.00000075e-36".
constexpr std::size_t kLongestNumber = 15;
// A block's rows: 1,000 points at 100 times on 15 threads took the least
// time with blocks of about this many (tried from 512 to 32,768).
constexpr std::size_t kBlockRows = 8192;
// A row takes about 60 ns on one thread, as 20 point-well pairs do: the unit
// in which the engine sizes its thread count.
constexpr double kPairsPerRow = 20.0;
// The most room a round of blocks may take: the table's memory, whatever its
// size.
constexpr std::size_t kRoundBytes = std::size_t{4} << 20;
constexpr std::size_t kWhole = SIZE_MAX;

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
  // rows go to out + start[b] - base, at most up to start[b + 1] - base;
  // end[b] is where they end. A round of blocks from first_block on is made
  // in out at a time.
  std::vector<std::size_t> first_point, start, end;
  char* out = nullptr;
  std::size_t base = 0;
  int first_block = 0;
};

void write_block(void* job, int /*thread*/, int index) {
  Table& t = *static_cast<Table*>(job);
  const auto b = static_cast<std::size_t>(t.first_block + index);
  // The caller ends the run once the round is done.
  if (textio::interrupt_pending()) {
    t.end[b] = t.start[b];
    return;
  }
  char* at = t.out + (t.start[b] - t.base);
  char* const limit = t.out + (t.start[b + 1] - t.base);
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
  t.end[b] = t.start[b] + static_cast<std::size_t>(at - (t.out + (t.start[b] - t.base)));
}

// The table's bytes go to the sink in order, a round of blocks of at most
// round_bytes at a time, so that the memory they take is bounded however
// large the table is. The room is touched first by the threads, not the
// caller: its pages are taken on every thread at once.
void form_table(const model::Run& run, std::size_t round_bytes, const TableSink& sink) {
  sink(run.units == model::Units::si ? kHeaderSi : kHeader);
  const std::size_t points = run.points.size(), times = run.times.size();
  if (points == 0 || times == 0) return;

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
  const std::size_t per_point = times * (kLongestNumber + 2) + t.time_fields.size();
  std::size_t per_block = std::max<std::size_t>(1, kBlockRows / times);
  if (threads <= 1) {
    per_block = round_bytes == kWhole
                    ? points
                    : std::max<std::size_t>(1, round_bytes / (per_point + 64 * times));
  }
  const std::size_t blocks = (points + per_block - 1) / per_block;
  t.start.push_back(0);
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t first = b * per_block, last = std::min(points, first + per_block);
    t.first_point.push_back(first);
    const std::size_t place_bytes = t.place_ends[last] - t.place_ends[first];
    t.start.push_back(t.start.back() + place_bytes * times + (last - first) * per_point);
  }
  t.first_point.push_back(points);
  t.end.resize(blocks);
  // Rounds of whole blocks up to round_bytes, at least one block each.
  std::vector<std::size_t> round_first{0};
  std::size_t room = 0;
  while (round_first.back() < blocks) {
    std::size_t b = round_first.back() + 1;
    while (b < blocks && t.start[b + 1] - t.start[round_first.back()] <= round_bytes) ++b;
    room = std::max(room, t.start[b] - t.start[round_first.back()]);
    round_first.push_back(b);
  }
  const std::unique_ptr<char[]> out = std::make_unique_for_overwrite<char[]>(room);
  t.out = out.get();

  model::pool::Task task;
  task.job = &t;
  task.work = write_block;
  const int most_helpers = std::min(threads, static_cast<int>(blocks)) - 1;
  if (most_helpers > 0) model::pool::warm(most_helpers);
  for (std::size_t r = 0; r + 1 < round_first.size(); ++r) {
    const std::size_t first = round_first[r], last = round_first[r + 1];
    t.base = t.start[first];
    t.first_block = static_cast<int>(first);
    task.count = static_cast<int>(last - first);
    task.helpers = std::min(most_helpers, task.count - 1);
    model::pool::run(task);
    textio::poll_interrupt();
    std::size_t size = t.end[first] - t.start[first];
    for (std::size_t b = first + 1; b < last; ++b) {
      std::memmove(t.out + size, t.out + (t.start[b] - t.base), t.end[b] - t.start[b]);
      size += t.end[b] - t.start[b];
    }
    sink({t.out, size});
  }
}

}  // namespace

std::string points_table(const model::Run& run) {
  std::string table;
  form_table(run, kWhole, [&table](std::string_view bytes) { table += bytes; });
  return table;
}

void points_table_in_rounds(const model::Run& run, const TableSink& sink) {
  form_table(run, kRoundBytes, sink);
}

void write_table(int unit, const std::string& file, const model::Run& run,
                 const Settings& /*settings*/) {
  textio::begin_file(unit, file);
  points_table_in_rounds(run,
                         [unit](std::string_view bytes) { textio::append_to_file(unit, bytes); });
}

}  // namespace report
