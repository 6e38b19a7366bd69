// The CSV files of the command line (--points, --wells), read by one set of
// rules: the whole file at once, RFC 4180 records, a header in any order and
// case, finite numbers and checked names. Internal to the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace driver::csv {

inline constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

// For a message of one line: in single quotes, control characters as \xNN.
std::string quoted(std::string_view text);
// Without blanks and tabs at either end.
std::string_view trimmed(std::string_view text);

// A whole field as the nearest finite number, or why not.
std::string number(std::string_view text, float& value);
std::string number(std::string_view text, double& value);

// Why a name cannot be taken (empty: it can): empty ("a `what` without a
// name"), longer than kMaxNameBytes, not UTF-8, or holding a control character.
std::string name_fault(std::string_view name, std::string_view what);

// The whole file, or why it cannot be had (the system's reason, or the size).
std::string read_whole(const std::string& file, std::string& bytes);

// A record and the line it starts on.
struct Record {
  int line = 0;
  std::vector<std::string> fields;
};

// RFC 4180 records: fields split at commas, a field in double quotes may hold
// commas, line ends and doubled quotes. Lines starting with '#' and lines of
// blanks only are no records. Line ends are CR LF, LF or CR.
class Records {
 public:
  explicit Records(std::string_view text);
  // The next record; false at the end or on a fault, then error is
  // "LINE: what is wrong".
  bool next(Record& record, std::string& error);

 private:
  std::size_t line_end(std::size_t from) const;
  void skip_line(std::size_t end);

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

// Where each wanted column stands, when the header names exactly these
// columns, in any order and any case.
bool header_columns(const Record& header, std::span<const std::string_view> want,
                    std::vector<std::size_t>& where);

// True when the two names are one file as the system would resolve them,
// whether it exists or not (same_files.cpp).
bool same_file(const std::string& a, const std::string& b);

}  // namespace driver::csv

namespace driver {
struct Options;
}
namespace report {
struct Output;
}

namespace driver::csv {

// The outputs named on the command line that need the observation points,
// with their files, in the table's order (same_files.cpp).
struct NamedOutput {
  const report::Output* output;
  std::string file;
};
std::vector<NamedOutput> points_outputs(const Options& options);
// Empty, or "--table: 'FILE' is the points file" for the first of them whose
// file is the input file given, what says which (same_files.cpp).
std::string points_output_on(const Options& options, const std::string& file,
                             std::string_view what);

// A position as a file gives it, in node units and on the map, once XLL, YLL
// and DX are known: node (I, J) is the cell centred at XLL + (I - 0.5) DX,
// YLL + (J - 0.5) DX. Each side is formed in double from what was given and
// rounded once.
struct Placed {
  float x = 0.0F, y = 0.0F, easting = 0.0F, northing = 0.0F;
};
Placed placed(std::int32_t XLL, std::int32_t YLL, std::int32_t DX, bool on_map, float x, float y,
              double easting, double northing);

}  // namespace driver::csv
