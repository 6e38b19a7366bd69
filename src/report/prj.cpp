// The grid file's coordinate system: its ESRI WKT from the companion program
// drawdown-crs, and the .prj file beside the grid file that GIS readers take it
// from.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>

#include "report/report.h"
#include "textio/textio.h"

extern char** environ;

namespace report {
namespace {

// The companion program stands beside this one.
std::string tool_path() {
  std::array<char, PATH_MAX> self{};
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  // Without its own path the program falls back on the bare name, which posix_spawn() takes from
  // the current folder, as it does not search PATH.
  if (n <= 0) return "drawdown-crs";
  std::string path(self.data(), static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "drawdown-crs";
}

// How long a wait for the companion goes without looking for an interrupt;
// the signal itself cuts a wait short, so this covers only its arrival just
// before one.
constexpr int kPollMs = 100;

[[noreturn]] void end_for_interrupt(pid_t pid, int fd) {
  ::kill(pid, SIGKILL);
  if (fd >= 0) ::close(fd);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  textio::poll_interrupt();
  std::abort();  // poll_interrupt does not return with an interrupt pending
}

}  // namespace

Crs crs_from_code(const std::string& code, model::Units units) {
  Crs crs;
  const std::string tool = tool_path();
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    crs.error = "cannot start drawdown-crs";
    return crs;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The code is one argument of its own: no shell ever reads it.
  std::string arg0 = "drawdown-crs";
  std::string option = "--units";
  std::string unit = units == model::Units::si ? "si" : "us";
  std::string arg1 = code;
  char* argv[] = {arg0.data(), option.data(), unit.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    crs.error = "this build has no coordinate systems (" + tool +
                " is missing: install libproj-dev and build again)";
    return crs;
  }
  std::string out;
  std::array<char, 4096> chunk{};
  for (;;) {
    // An interrupt ends the lookup as it ends any other phase of the run,
    // and the companion goes with it.
    if (textio::interrupt_pending()) end_for_interrupt(pid, pipe_fds[0]);
    pollfd ready{pipe_fds[0], POLLIN, 0};
    if (::poll(&ready, 1, kPollMs) <= 0) continue;
    const ssize_t n = ::read(pipe_fds[0], chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(chunk.data(), static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    if (textio::interrupt_pending()) end_for_interrupt(pid, -1);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !out.empty()) {
    crs.wkt = out;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 2 && !out.empty()) {
    crs.error = out;
  } else {
    crs.error = "drawdown-crs failed";
  }
  return crs;
}

std::string prj_name(const std::string& grid_name) {
  const std::size_t folder_end = grid_name.rfind('/') + 1;  // npos + 1 is 0
  const std::size_t dot = grid_name.rfind('.');
  // A dot counts only inside the file's name and not at its start: "out.d/grid" becomes
  // "out.d/grid.prj", and "out/.grid" becomes "out/.grid.prj".
  if (dot != std::string::npos && dot > folder_end) return grid_name.substr(0, dot) + ".prj";
  return grid_name + ".prj";
}

void write_prj(int unit, const std::string& file, const model::Run& /*run*/,
               const Settings& settings) {
  textio::replace_file(unit, file, settings.grid_crs_wkt);
}

}  // namespace report
