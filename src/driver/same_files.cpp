// Two names of one file among those a run writes and reads: refused before
// the run, as the system would resolve the names, whether the file exists or
// not, so that no output is written over another or over an input.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/csv.h"
#include "driver/driver.h"
#include "report/report.h"

namespace driver {
namespace {

// An existing file by its identity; a missing one by its folder's identity
// and its final name.
struct Place {
  dev_t dev = 0;
  ino_t ino = 0;
  std::string missing_name{};  // empty: the file exists
  bool operator==(const Place&) const = default;
};

std::string trimmed(const std::string& name) {
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return name.substr(first, name.find_last_not_of(std::string_view(" \0", 2)) + 1 - first);
}

// Nothing for a name that is no regular file, or whose folder is missing: the
// run refuses or handles those on its own.
std::optional<Place> place_of(std::string name) {
  // A link to a missing file leads to where it would be made; links of links
  // as far as the system follows them.
  for (int links = 0; links < 40; ++links) {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) return std::nullopt;
      return Place{st.st_dev, st.st_ino};
    }
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : name.substr(0, slash);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      std::string target(4096, '\0');
      const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
      if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
      target.resize(static_cast<std::size_t>(n));
      name = target.front() == '/' ? target : folder + "/" + target;
      continue;
    }
    if (base.empty() || base == "." || base == "..") return std::nullopt;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return Place{st.st_dev, st.st_ino, base};
  }
  return std::nullopt;
}

struct Named {
  std::string what;
  std::string name;
  bool written;
  std::optional<Place> place{};
};

}  // namespace

// Devices and other files that are no regular file by their identity, as
// before; regular and missing files by their place.
bool csv::same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  const std::optional<Place> pa = place_of(a), pb = place_of(b);
  if (pa && pb) return *pa == *pb;
  return a == b;
}

std::vector<csv::NamedOutput> csv::points_outputs(const Options& options) {
  std::vector<NamedOutput> named;
  for (const report::Output& output : report::outputs()) {
    if (output.points == report::Points::none || output.option.empty()) continue;
    if (const auto file = options.files.find(output.option); file != options.files.end())
      named.push_back({&output, file->second});
  }
  return named;
}

std::string csv::points_output_on(const Options& options, const std::string& file,
                                  std::string_view what) {
  for (const NamedOutput& named : points_outputs(options)) {
    if (same_file(named.file, file))
      return std::string(named.output->option) + ": " + quoted(named.file) + " is the " +
             std::string(what);
  }
  return {};
}

std::string check_distinct_files(const Options& options, report::Settings settings) {
  if (!options.input_name) return {};  // names typed at the console come later
  settings.input_name = *options.input_name;
  settings.report_name = *options.report_name;
  std::vector<Named> files = {{"input file", settings.input_name, false}};
  if (options.points_file) files.push_back({"points file", *options.points_file, false});
  if (options.wells_file) files.push_back({"wells file", *options.wells_file, false});
  for (const report::Output& output : report::outputs()) {
    if (const std::optional<std::string> file = report::output_file(output, settings)) {
      files.push_back({std::string(output.what), *file, true});
    }
  }
  for (Named& file : files) file.place = place_of(trimmed(file.name));
  for (std::size_t a = 0; a < files.size(); ++a) {
    for (std::size_t b = a + 1; b < files.size(); ++b) {
      const Named &one = files[a], &two = files[b];
      if ((one.written || two.written) && one.place && one.place == two.place) {
        return "the " + two.what + " " + two.name + " is the " + one.what + " " + one.name +
               ": give each file a name of its own";
      }
    }
  }
  return {};
}

}  // namespace driver
