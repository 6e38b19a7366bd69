// The CSV rules shared by the points file and the wells file.
#include "driver/csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "driver/driver.h"
#include "textio/textio.h"

namespace driver::csv {
namespace {

// An empty return means success, so callers test the string and not the value. On a fault the
// value may already have changed: for "1.5x" from_chars stores 1.5 before the leftover "x" is
// noticed.
template <class T>
std::string parse_number(std::string_view text, T& value) {
  std::string_view digits = trimmed(text);
  if (digits.empty()) return "a number is missing";
  // from_chars accepts a leading minus but no leading plus, so the plus is dropped first.
  if (digits.front() == '+') digits.remove_prefix(1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                         std::chars_format::general);
  if (ec == std::errc::result_out_of_range) return quoted(trimmed(text)) + " is out of range";
  // The end check refuses text after the number, such as "12 ft". The finite check is needed
  // because from_chars also reads "inf" and "nan" as numbers.
  if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
    return quoted(trimmed(text)) + " is no finite number";
  }
  return {};
}

// Only A to Z change, whatever the locale; the bytes of UTF-8 characters pass through untouched.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are copied as they are, so UTF-8 text stays readable, while a tab (0x09)
    // comes out as \x09.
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

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The text is converted straight to float, so it is rounded once and not a second time by way of a
// double.
std::string number(std::string_view text, float& value) {
  return parse_number(text, value);
}

std::string number(std::string_view text, double& value) {
  return parse_number(text, value);
}

std::string name_fault(std::string_view name, std::string_view what) {
  if (name.empty()) return "a " + std::string(what) + " without a name";
  // The limit counts bytes, so a name with multibyte characters reaches it with fewer characters.
  if (name.size() > kMaxNameBytes) {
    return "a name longer than " + std::to_string(kMaxNameBytes) + " bytes";
  }
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) return "a name holds a line end or another control character";
    // The lead byte gives the sequence length; 0 marks a byte that cannot start a character, such
    // as a stray continuation byte.
    const std::size_t length = c < 0x80             ? 1
                               : (c & 0xE0) == 0xC0 ? 2
                               : (c & 0xF0) == 0xE0 ? 3
                               : (c & 0xF8) == 0xF0 ? 4
                                                    : 0;
    // The length is compared with what is left before the continuation bytes are read, so a name
    // cut inside a character is refused without reading past its end.
    bool valid = length != 0 && i + length <= name.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    }
    if (valid && length > 1) {
      // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
      std::uint32_t code = c & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        code = (code << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
      }
      // Indexed by sequence length: the smallest code that needs that many bytes. The bytes C0 AF
      // decode to 0x2F, below the 0x80 for two bytes, and are refused.
      constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    }
    if (!valid) return "a name that is not UTF-8";
    i += length;
  }
  return {};
}

// The data is appended to what bytes already holds, and after a fault the part read so far stays
// there.
std::string read_whole(const std::string& file, std::string& bytes) {
  // A FIFO's open and reads wait on its writer: an interrupt ends them as it
  // ends the run.
  int fd = -1;
  while ((fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) < 0 && errno == EINTR) {
    textio::poll_interrupt();
  }
  if (fd < 0) return std::strerror(errno);
  std::string fault;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      textio::poll_interrupt();
      continue;
    }
    if (n < 0) {
      fault = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
    // Checked after each chunk, since a FIFO has no size to ask for beforehand. At most one chunk
    // beyond the limit is held, and a file of exactly the limit passes.
    if (bytes.size() > kMaxFileBytes) {
      fault = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
      break;
    }
  }
  ::close(fd);
  return fault;
}

// Only a view is kept, so the text must outlive this object.
Records::Records(std::string_view text) : text_(text) {
  if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);  // a byte-order mark
}

// Both the end of the text and a fault return false; only a fault writes error, so the caller
// should pass it in empty to tell them apart.
bool Records::next(Record& record, std::string& error) {
  for (;;) {
    if (at_ >= text_.size()) return false;
    const std::size_t end = line_end(at_);
    const std::string_view line = text_.substr(at_, end - at_);
    // The '#' counts only in the first column; after a blank it is ordinary field text.
    if (line.starts_with('#') || trimmed(line).empty()) {
      skip_line(end);
      continue;
    }
    break;
  }
  // The line is stored before the fields are read, because quoted line ends move line_ on.
  record = Record{line_, {}};
  std::string field;
  for (;;) {
    field.clear();
    // Blanks before an opening quote are not part of the field.
    std::size_t look = at_;
    while (look < text_.size() && (text_[look] == ' ' || text_[look] == '\t')) ++look;
    if (look < text_.size() && text_[look] == '"') {
      const int opened = line_;
      at_ = look + 1;
      for (;;) {
        if (at_ >= text_.size()) {
          error = std::to_string(opened) + ": a quote that is never closed";
          return false;
        }
        const char c = text_[at_];
        // The doubled quote must be tested before the single one, or the field would end at its
        // first half: "a""b" gives a"b.
        if (c == '"' && at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
          field += '"';
          at_ += 2;
        } else if (c == '"') {
          ++at_;
          break;
        } else {
          // A CR followed by LF is not counted here, as the LF adds the line on the next pass; CR
          // LF thus counts once.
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
      // Without a comma ahead, find gives npos, the largest value, so the line end wins. A quote
      // inside an unquoted field is kept as an ordinary character.
      const std::size_t end = std::min(text_.find(',', at_), line_end(at_));
      field = trimmed(text_.substr(at_, end - at_));
      at_ = end;
    }
    record.fields.push_back(field);
    // After a comma another field always follows, even at the end of the text: "a," gives two
    // fields, the second empty.
    if (at_ < text_.size() && text_[at_] == ',') {
      ++at_;
      continue;
    }
    skip_line(at_);
    return true;
  }
}

std::size_t Records::line_end(std::size_t from) const {
  const std::size_t end = text_.find_first_of("\r\n", from);
  return end == std::string_view::npos ? text_.size() : end;
}

// Past the line end at `end` (or the end of the text).
void Records::skip_line(std::size_t end) {
  // CR LF is passed as one line end, so the line number rises by one for it.
  at_ = end;
  if (at_ < text_.size() && text_[at_] == '\r') {
    ++at_;
    if (at_ < text_.size() && text_[at_] == '\n') ++at_;
  } else if (at_ < text_.size() && text_[at_] == '\n') {
    ++at_;
  }
  ++line_;
}

// The wanted names must be in lower case, as only the header's fields are lowered. On success
// where[w] is the field index of want[w] in each later record.
bool header_columns(const Record& header, std::span<const std::string_view> want,
                    std::vector<std::size_t>& where) {
  if (header.fields.size() != want.size()) return false;
  const std::size_t unset = want.size();
  where.assign(want.size(), unset);
  for (std::size_t f = 0; f < header.fields.size(); ++f) {
    const std::string field = lowered(trimmed(header.fields[f]));
    for (std::size_t w = 0; w < want.size(); ++w) {
      // A repeated name fills its column once. With equal counts, a repeat or an unknown name
      // leaves some wanted column unset, and the header is refused.
      if (field == want[w] && where[w] == unset) where[w] = f;
    }
  }
  return std::find(where.begin(), where.end(), unset) == where.end();
}

Placed placed(std::int32_t XLL, std::int32_t YLL, std::int32_t DX, bool on_map, float x, float y,
              double easting, double northing) {
  const auto dx = static_cast<double>(DX);
  if (on_map) {
    // With XLL 1000 and DX 100, easting 1250 gives x = 250 / 100 + 0.5 = 3; the other branch takes
    // x = 3 back to 1000 + 2.5 * 100 = 1250.
    return {static_cast<float>((easting - XLL) / dx + 0.5),
            static_cast<float>((northing - YLL) / dx + 0.5), static_cast<float>(easting),
            static_cast<float>(northing)};
  }
  // The node units return exactly as given, and easting and northing are not read here.
  return {x, y, static_cast<float>(XLL + (static_cast<double>(x) - 0.5) * dx),
          static_cast<float>(YLL + (static_cast<double>(y) - 0.5) * dx)};
}

}  // namespace driver::csv
