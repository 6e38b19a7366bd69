// Observation points and their times: the points file and the times list,
// checked whole before the run touches any file, and the points' drawdowns
// once the grid is complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "driver/driver.h"
#include "model/points.h"

namespace driver {
namespace {

// Parses the points file and the times list into a PointsRequest, and later turns that request
// into the run's observation points and their drawdowns. check_points_options comes first, while
// there is no grid, so map coordinates are kept as given; observe_points must wait for the
// finished grid, since it converts them with DX, XLL and YLL. The parsers return an empty string
// for success or one line of text for a fault, and their callers put the file, line or option in
// front of it. Records walks the file's bytes, and its methods share one position and one line
// count.
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
// Thirty equal steps over three decades, ten to each decade, plus the starting time.
constexpr int kHydrographTimes = 31;

// For a message of one line: control characters as \xNN.
std::string quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and be
    // escaped as control characters. A line feed, 0x0A, comes out as \x0A.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      out += c;
      continue;
    }
    const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out + "'";
}

// Strips blanks and tabs only, so a line end inside a quoted field survives. The result is a view
// into the caller's text.
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A whole field as a finite number of type T, or why not.
template <class T>
std::string number(std::string_view text, T& value) {
  std::string_view digits = trimmed(text);
  if (digits.empty()) return "a number is missing";
  // from_chars accepts a minus sign but no plus sign, so a leading plus is dropped first.
  if (digits.front() == '+') digits.remove_prefix(1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                         std::chars_format::general);
  if (ec == std::errc::result_out_of_range) return quoted(trimmed(text)) + " is out of range";
  // The end test refuses a number with text behind it, such as "12ft". The finite test is needed
  // because from_chars also reads "inf" and "nan".
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
    return quoted(trimmed(text)) + " is no finite number";
  }
  return {};
}

// Checks a name's bytes: UTF-8, no control character, not too long.
std::string name_fault(std::string_view name) {
  if (name.empty()) return "a point without a name";
  if (name.size() > kMaxNameBytes) {
    return "a name longer than " + std::to_string(kMaxNameBytes) + " bytes";
  }
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return "a name holds a line end or another control character";
    // The lead byte gives the length of the character; 0 marks a stray continuation byte or a lead
    // byte that UTF-8 does not have.
    const std::size_t length = c < 0x80             ? 1
                               : (c & 0xE0) == 0xC0 ? 2
                               : (c & 0xF0) == 0xE0 ? 3
                               : (c & 0xF8) == 0xF0 ? 4
                                                    : 0;
    // The length is compared with what is left of the name before the following bytes are read, so
    // a character cut short stays within bounds.
    bool valid = length != 0 && i + length <= name.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    }
    if (valid && length > 1) {
      // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
      std::uint32_t code = c & (0x7F >> length);
      // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
      // 0xE9. The table is indexed by length, so C0 80, which decodes to 0, falls below 0x80 and
      // is refused.
      for (std::size_t k = 1; k < length; ++k) {
        code = (code << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
      }
      constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    }
    if (!valid) return "a name that is not UTF-8";
    i += length;
  }
  return {};
}

// The whole file, or why it cannot be had.
std::string read_whole(const std::string& file, std::string& bytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  std::string fault;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // Faults leave the loop instead of the function so that the descriptor is closed in one place.
    // The message is formed before close, which may change errno.
    if (n < 0) {
      fault = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
    // The size is tested on the bytes actually read, not asked of the file system, so it also
    // holds for a pipe or a file that grows. At most one chunk beyond the limit is held.
    if (bytes.size() > kMaxFileBytes) {
      fault = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
      break;
    }
  }
  ::close(fd);
  return fault;
}

// RFC 4180 records: fields split at commas, a field in double quotes may hold
// commas, line ends and doubled quotes. Lines starting with '#' and lines of
// blanks only are no records. Line ends are CR LF, LF or CR.
struct Record {
  int line = 0;  // where it starts
  std::vector<std::string> fields;
};

// Reads records one after another from a text it does not own; the text must outlive the reader
// and stay unchanged. Between calls the position is at the start of a line.
class Records {
 public:
  explicit Records(std::string_view text) : text_(text) {
    // Left in place, the mark would become part of the first column name and the header would not
    // be recognised.
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);  // a byte-order mark
  }

  // The next record; false at the end or on a fault (then error is set).
  bool next(Record& record, std::string& error) {
    for (;;) {
      // The end of the text leaves error as it was, so the caller tells the end from a fault by
      // whether error is empty.
      if (at_ >= text_.size()) return false;
      const std::size_t end = line_end(at_);
      const std::string_view line = text_.substr(at_, end - at_);
      // This is tested only where a record would start: a '#' line inside a quoted field is data,
      // and so is a '#' after leading blanks.
      if (line.starts_with('#') || trimmed(line).empty()) {
        skip_line(end);
        continue;
      }
      break;
    }
    // The starting line is stored now because a quoted field with line ends moves the count on
    // before the record is complete.
    record = Record{line_, {}};
    std::string field;
    for (;;) {
      field.clear();
      // Blanks before an opening quote are not part of the field.
      std::size_t look = at_;
      while (look < text_.size() && (text_[look] == ' ' || text_[look] == '\t')) ++look;
      if (look < text_.size() && text_[look] == '"') {
        // An unclosed quote is noticed only at the end of the text, so the line where it opened is
        // kept for the message.
        const int opened = line_;
        at_ = look + 1;
        for (;;) {
          if (at_ >= text_.size()) {
            error = std::to_string(opened) + ": a quote that is never closed";
            return false;
          }
          const char c = text_[at_];
          // The doubled quote has to be tested before the single one, which would end the field.
          // Thus "a ""b""" in the file gives a "b" as the field.
          if (c == '"' && at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
            field += '"';
            at_ += 2;
          } else if (c == '"') {
            ++at_;
            break;
          } else {
            // In a CR LF pair only the LF counts, so a pair is one line. The bytes themselves stay
            // in the field.
            if (c == '\n' || (c == '\r' && (at_ + 1 >= text_.size() || text_[at_ + 1] != '\n'))) {
              ++line_;
            }
            field += c;
            ++at_;
          }
        }
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
        if (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\r' && text_[at_] != '\n') {
          error = std::to_string(line_) + ": text after a closing quote";
          return false;
        }
      } else {
        // Without a further comma find gives npos, and the line end is the smaller. A quote in the
        // middle of an unquoted field is an ordinary character.
        const std::size_t end = std::min(text_.find(',', at_), line_end(at_));
        field = trimmed(text_.substr(at_, end - at_));
        at_ = end;
      }
      // A comma at the end of a line leads to one more pass and an empty last field, so "a,1," has
      // three fields.
      record.fields.push_back(field);
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      skip_line(at_);
      return true;
    }
  }

 private:
  std::size_t line_end(std::size_t from) const {
    const std::size_t end = text_.find_first_of("\r\n", from);
    return end == std::string_view::npos ? text_.size() : end;
  }
  // Past the line end at `end` (or the end of the text).
  void skip_line(std::size_t end) {
    // CR LF is passed as one line end; taking the CR alone would leave the LF as an extra empty
    // line and put later line numbers out.
    at_ = end;
    if (at_ < text_.size() && text_[at_] == '\r') {
      ++at_;
      if (at_ < text_.size() && text_[at_] == '\n') ++at_;
    } else if (at_ < text_.size() && text_[at_] == '\n') {
      ++at_;
    }
    ++line_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The columns of a known header: where the name and the two coordinates are.
struct Columns {
  bool on_map = false;
  std::size_t name = 0, first = 1, second = 2;
};

// Accepts the three names in any order and any case: "Y,Name,X" gives name 1, first 2 and second
// 0. The grid names are tried before the map names, and a mixture such as name,x,northing matches
// neither set.
bool header_columns(const Record& header, Columns& columns) {
  if (header.fields.size() != 3) return false;
  for (const bool on_map : {false, true}) {
    const std::string want[] = {"name", on_map ? "easting" : "x", on_map ? "northing" : "y"};
    // The value 3 means not found yet, as field positions run from 0 to 2.
    std::size_t where[3] = {3, 3, 3};
    for (std::size_t f = 0; f < 3; ++f) {
      const std::string field = lowered(trimmed(header.fields[f]));
      for (std::size_t w = 0; w < 3; ++w) {
        if (field == want[w] && where[w] == 3) where[w] = f;
      }
    }
    if (where[0] < 3 && where[1] < 3 && where[2] < 3) {
      columns = {on_map, where[0], where[1], where[2]};
      return true;
    }
  }
  return false;
}

// Ascending, each time once.
void ascending(std::vector<float>& times) {
  // Sorting comes first because unique removes only neighbours that are equal.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
}

// n times from `from` to `to`, both included, evenly spaced in the logarithm;
// each formed in double and rounded once.
std::vector<float> log_spaced(float from, float to, int n) {
  // Both ends are stored as given and only the times between go through log and exp, so rounding
  // cannot move them. From 1 to 100 with n = 3, the middle time is exp(0 + 4.605 * 1 / 2), about
  // 10. The start must be positive, and a very narrow range may yield fewer than n times once
  // equal ones are merged.
  std::vector<float> times{from};
  const double a = std::log(static_cast<double>(from));
  const double b = std::log(static_cast<double>(to));
  for (int k = 1; k + 1 < n; ++k) {
    times.push_back(static_cast<float>(std::exp(a + (b - a) * k / (n - 1))));
  }
  if (n > 1) times.push_back(to);
  ascending(times);
  return times;
}

// The list must hold at least one colon, which parse_times has checked; otherwise c1 + 1 would
// wrap round to 0.
std::string parse_range(std::string_view list, std::vector<float>& times) {
  const std::size_t c1 = list.find(':');
  const std::size_t c2 = list.find(':', c1 + 1);
  if (c2 == std::string_view::npos || list.find(':', c2 + 1) != std::string_view::npos) {
    return "a range is FROM:TO:N, not " + quoted(list);
  }
  float from = 0.0F, to = 0.0F;
  int n = 0;
  for (const auto& [text, value] :
       {std::pair{list.substr(0, c1), &from}, std::pair{list.substr(c1 + 1, c2 - c1 - 1), &to}}) {
    if (std::string why = number(text, *value); !why.empty()) return why;
    if (!(*value > 0.0F)) return quoted(trimmed(text)) + " is no positive number of days";
  }
  const std::string_view count = trimmed(list.substr(c2 + 1));
  // The count is read as an integer, so "1e2" stops at the e and is refused, and a count too large
  // for int gets the same message.
  const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
  if (ec != std::errc() || end != count.data() + count.size()) {
    return "the count " + quoted(count) + " is no whole number";
  }
  if (!(from < to)) return "FROM must be less than TO in " + quoted(list);
  if (n < 2) return "a range needs a count N of 2 or more";
  // The count is limited before log_spaced builds the list, so a huge N costs no memory.
  if (static_cast<std::size_t>(n) > kMaxTimes) {
    return "more than " + std::to_string(kMaxTimes) + " times";
  }
  times = log_spaced(from, to, n);
  return {};
}

// True when the two names are one file: the same file on disk, or, where
// either is missing, the same name.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
    // The device is compared too, because inode numbers are unique only within one file system.
    // The pair also matches links and different spellings of one path.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  return a == b;
}

}  // namespace

// Appends to points, and after a fault the entries read so far remain, so the list is of use only
// when the result is empty.
std::string read_points(const std::string& file, std::vector<PointEntry>& points) {
  std::string bytes;
  if (std::string why = read_whole(file, bytes); !why.empty()) return file + ": " + why;
  Records records(bytes);
  Record record;
  std::string error;
  Columns columns;
  if (!records.next(record, error)) {
    // The reader's message already begins with its line number, so only the colon is put between.
    if (!error.empty()) return file + ":" + error;
    return file + ":1: empty: a header name,x,y or name,easting,northing comes first";
  }
  if (!header_columns(record, columns)) {
    return file + ":" + std::to_string(record.line) +
           ": the header must name the columns name,x,y or name,easting,northing";
  }
  // Kept because the loop below reuses the record.
  const int header_line = record.line;
  while (records.next(record, error)) {
    const std::string at = file + ":" + std::to_string(record.line) + ": ";
    if (record.fields.size() != 3) {
      return at + std::to_string(record.fields.size()) + " fields where the header has 3";
    }
    // Tested before the point is added, so exactly kMaxPoints points are accepted.
    if (points.size() == kMaxPoints) {
      return at + "more than " + std::to_string(kMaxPoints) + " points";
    }
    PointEntry point;
    point.name = record.fields[columns.name];
    if (std::string why = name_fault(point.name); !why.empty()) return at + why;
    point.on_map = columns.on_map;
    const std::string& first = record.fields[columns.first];
    const std::string& second = record.fields[columns.second];
    // Only the pair of coordinates that on_map announces is filled; observe_points derives the
    // other pair.
    std::string why = columns.on_map ? number(first, point.easting) : number(first, point.x);
    if (why.empty()) {
      why = columns.on_map ? number(second, point.northing) : number(second, point.y);
    }
    if (!why.empty()) return at + why;
    points.push_back(std::move(point));
  }
  // The loop ends the same way at the end of the file and at a fault, so the error has to be
  // looked at before the points count as complete.
  if (!error.empty()) return file + ":" + error;
  if (points.empty()) {
    return file + ":" + std::to_string(header_line) + ": no points after the header";
  }
  return {};
}

// A colon anywhere makes the list a range. Otherwise "10, 1,1" becomes 1 and 10, sorted and
// without the repeat.
std::string parse_times(std::string_view list, std::vector<float>& times) {
  if (trimmed(list).empty()) return "no times given";
  if (list.find(':') != std::string_view::npos) return parse_range(trimmed(list), times);
  for (std::size_t from = 0;;) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    const std::string_view item = list.substr(from, comma - from);
    float t = 0.0F;
    if (std::string why = number(item, t); !why.empty()) return why;
    if (!(t > 0.0F)) return quoted(trimmed(item)) + " is no positive number of days";
    times.push_back(t);
    // Repeats still count here, as they are merged only after the loop.
    if (times.size() > kMaxTimes) return "more than " + std::to_string(kMaxTimes) + " times";
    // After a trailing comma the loop goes round once more with an empty item, which is refused as
    // a missing number.
    if (comma == list.size()) break;
    from = comma + 1;
  }
  ascending(times);
  return {};
}

// Leaves points or times unset in the request when the option was not given, which observe_points
// takes as the sign to use the wells or its own times. For a run the files already include the
// default names, so those are compared as well.
std::string check_points_options(const model::Options& options, PointsRequest& request) {
  if (options.points_file) {
    const std::string& file = *options.points_file;
    for (const char* output : {"--table", "--hydrograph"}) {
      const auto named = options.files.find(output);
      if (named != options.files.end() && same_file(named->second, file)) {
        return std::string(output) + ": " + quoted(named->second) + " is the points file";
      }
    }
    request.points.emplace();
    if (std::string why = read_points(file, *request.points); !why.empty()) return why;
  }
  const auto table = options.files.find("--table");
  const auto hydrograph = options.files.find("--hydrograph");
  if (table != options.files.end() && hydrograph != options.files.end() &&
      same_file(table->second, hydrograph->second)) {
    return "--hydrograph: " + quoted(hydrograph->second) + " is the table's file too";
  }
  if (options.times) {
    request.times.emplace();
    if (std::string why = parse_times(*options.times, *request.times); !why.empty()) {
      return "--times: " + why;
    }
  }
  return {};
}

// A points file alone is enough, even with neither output asked for. The caller also uses this to
// tell COMP whether more drawdowns are to follow.
bool points_wanted(const model::Run& run, const PointsRequest& request) {
  return run.options.files.contains("--table") || run.options.files.contains("--hydrograph") ||
         request.points.has_value();
}

void observe_points(model::Run& run, const PointsRequest& request) {
  if (!points_wanted(run, request)) return;
  const bool table = run.options.files.contains("--table");
  const bool hydrograph = run.options.files.contains("--hydrograph");

  // Node (I, J) is the cell centred at XLL + (I - 0.5) DX, YLL + (J - 0.5) DX.
  const double DX = run.DX;
  // With a corner at 1000 and DX 50, node 3 lies at 1000 + 2.5 * 50 = 1125, and node_of brings it
  // back as 125 / 50 + 0.5 = 3. Fractions of a node are kept.
  const auto map_of = [DX](double corner, float x) {
    return static_cast<float>(corner + (static_cast<double>(x) - 0.5) * DX);
  };
  const auto node_of = [DX](double corner, double easting) {
    return static_cast<float>((easting - corner) / DX + 0.5);
  };
  run.points.clear();
  if (request.points) {
    for (const PointEntry& entry : *request.points) {
      model::ObservationPoint& p = run.points.emplace_back();
      p.name = entry.name;
      if (entry.on_map) {
        // The node position is worked out from the entry's own coordinate, not from the rounded
        // p.easting: near 6,000,000 a float moves in steps of 0.5.
        p.x = node_of(run.XLL, entry.easting);
        p.y = node_of(run.YLL, entry.northing);
        p.easting = static_cast<float>(entry.easting);
        p.northing = static_cast<float>(entry.northing);
      } else {
        p.x = entry.x;
        p.y = entry.y;
        p.easting = map_of(run.XLL, entry.x);
        p.northing = map_of(run.YLL, entry.y);
      }
    }
  } else {
    // Wells are numbered from 1 in the names, and WellTable::index turns that number into the
    // position in the table.
    for (std::int32_t K = 1; K <= run.wells_read(); ++K) {
      const std::size_t k = model::WellTable::index(K);
      model::ObservationPoint& p = run.points.emplace_back();
      p.name = "well " + std::to_string(K);
      p.x = run.WELLS.WX[k];
      p.y = run.WELLS.WY[k];
      p.easting = map_of(run.XLL, p.x);
      p.northing = map_of(run.YLL, p.y);
    }
  }
  // With a points file but neither output, the located points stay in the run and no times or
  // drawdowns are set.
  if (!table && !hydrograph) return;

  if (request.times) {
    run.times = *request.times;
  } else {
    // A hydrograph wants a curve: three decades up to TDAYS, where they exist.
    const auto first = static_cast<float>(static_cast<double>(run.TDAYS) / 1000.0);
    // log_spaced needs a positive start, so a TDAYS that is zero, negative, not finite or too
    // small to divide leaves the single time TDAYS. For 30 days the curve runs from 0.03 to 30,
    // each time about 1.26 times the one before.
    const bool curve = hydrograph && std::isfinite(run.TDAYS) && first > 0.0F;
    run.times =
        curve ? log_spaced(first, run.TDAYS, kHydrographTimes) : std::vector<float>{run.TDAYS};
  }
  // One value for each pair of point and time, sized before the call that receives it; 4 wells at
  // 31 times take 124.
  run.point_drawdowns.assign(run.points.size() * run.times.size(), 0.0F);
  model::point_drawdowns(run.aquifer(), run.WELLS, run.wells_read(), run.points, run.times,
                         run.point_drawdowns);
}

}  // namespace driver
