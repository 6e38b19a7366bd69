// What a run's files and standard error must look like, for the tests and the
// fuzz targets alike: records, lines, the traceback heading, read failures.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// The records of a text whose records end in CR LF; a missing final CR LF
// leaves an incomplete last element marked by a trailing "<no CR LF>".
inline std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// True when the text is empty or ends with CR LF and every CR and every LF in
// it belongs to a CR LF: the file holds whole records only.
inline bool whole_records(const std::string& text) {
  if (text.empty()) return true;
  if (!text.ends_with("\r\n")) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
  }
  return true;
}

// The lines of a text split at LF, CRs kept; a last line without its LF gets
// a trailing "<no line end>".
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    lines.push_back(text.substr(from, end - from));
  }
  if (from < text.size()) lines.push_back(text.substr(from) + "<no line end>");
  return lines;
}

// The heading line of the traceback that follows a failure report.
inline const std::string kTracebackHeading =
    "Image              PC        Routine            Line        Source             ";

// A note after the traceback on the failure's cause: "drawdown: " and its
// text, not a report line of its own.
inline bool note_line(const std::string& line) {
  return line.starts_with("drawdown: ") && !line.starts_with("drawdown: severe (") &&
         !line.starts_with("drawdown: error (");
}

// The message of a failure that reading an input file can give; "" for any
// other status.
inline const char* read_failure_message(int status) {
  switch (status) {
    case 24:
      return "end-of-file during read";
    case 39:
      return "error during read";
    case 59:
      return "list-directed I/O syntax error";
    case 64:
      return "input conversion error";
    default:
      return "";
  }
}

}  // namespace testsupport
