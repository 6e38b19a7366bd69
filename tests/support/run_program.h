// Runs the built program as a user would: in a folder of its own, with typed
// answers on standard input, and collects everything it leaves behind.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "support/records.h"

namespace testsupport {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number when killed by a signal
  bool signalled = false;
  std::string console;  // standard output
  std::string errors;   // standard error
};

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs the program in folder dir with the given standard input and arguments;
// env adds NAME=value entries to the environment, in place of inherited ones.
RunResult run_drawdown(const std::string& dir, const std::string& answers,
                       const std::vector<std::string>& args = {},
                       const std::vector<std::string>& env = {});

// As run_drawdown, but sends the signal once the console shows the text (or
// once the program has ended, whichever comes first). With live_console the
// answers are typed into a console that stays open, as a keyboard does.
RunResult run_and_signal(const std::string& dir, const std::string& answers, int signal,
                         const std::string& console_text, const std::vector<std::string>& env = {},
                         bool live_console = false);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool file_exists(const std::string& path);
// The names in a folder, "." and ".." left out; none where it cannot be read.
std::set<std::string> files_in(const std::string& dir);
inline std::set<std::string> files_in(const TempDir& dir) {
  return files_in(dir.path());
}

}  // namespace testsupport
