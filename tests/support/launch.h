// Runs the built program under conditions a plain run cannot set up: limits of
// the system, signal dispositions inherited from the caller, a folder mounted
// read-only, standard streams that refuse, signals from the start, and a
// watchdog that ends a run that does not end by itself.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

extern char** environ;

namespace testsupport {

struct Launch {
  std::string dir{};      // working folder
  std::string answers{};  // typed on standard input
  std::vector<std::string> args{};
  // Standard output and input: a file (default: captured), "closed", or a pipe
  // whose reading end is already closed ("broken pipe", output only).
  std::string output = "";
  std::string input = "";
  bool close_errors = false;  // standard error closed (else captured)
  std::optional<rlim_t> file_size_limit{};
  std::optional<rlim_t> address_space_limit{};
  bool ignore_file_size_signal = false;
  // Mounted read-only in a mount namespace of the run's own.
  std::string read_only_folder{};
  // A file system of 64 KB with 8 KB free mounted on it, in a mount
  // namespace of the run's own, so that a file written there fills it.
  std::string small_folder{};
  // Sent over and over from the moment the program catches it (and the delay
  // after it) until it ends.
  int bombard = 0;
  int bombard_delay_us = 0;
  int watchdog_seconds = 120;
  // NAME=value entries that set or replace variables of the environment.
  std::vector<std::string> env{};
};

struct Launched : RunResult {
  bool timed_out = false;
  bool no_namespace = false;  // the read-only folder could not be set up
};

namespace launch_detail {

constexpr int kNoNamespace = 125;

inline bool catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return ((mask >> (sig - 1)) & 1U) != 0;
    }
  }
  return false;
}

// Between fork and exec: system calls only.
inline bool mount_small(const std::string& folder) {
  static const char filler[56 << 10] = {};
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
    return false;
  }
  const std::string name = folder + "/.filler";
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  return fd >= 0 && ::write(fd, filler, sizeof filler) == static_cast<ssize_t>(sizeof filler) &&
         ::close(fd) == 0;
}

// Only system calls between fork and exec.
[[noreturn]] inline void child(const Launch& l, const std::string& in, const std::string& out,
                               const std::string& err, char* const* argv, char* const* envp,
                               int broken_pipe) {
  if (!l.read_only_folder.empty()) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(l.read_only_folder.c_str(), l.read_only_folder.c_str(), nullptr, MS_BIND,
                nullptr) != 0 ||
        ::mount(nullptr, l.read_only_folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                nullptr) != 0) {
      ::_exit(kNoNamespace);
    }
  }
  if (!l.small_folder.empty() && !mount_small(l.small_folder)) ::_exit(kNoNamespace);
  // Each stream is set up by number, so a closed one stays closed.
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ::dup2(err_fd, STDERR_FILENO);
  if (l.close_errors) ::close(STDERR_FILENO);
  if (l.input == "closed") {
    ::close(STDIN_FILENO);
  } else {
    const int fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    ::dup2(fd, STDIN_FILENO);
  }
  if (l.output == "closed") {
    ::close(STDOUT_FILENO);
  } else if (broken_pipe >= 0) {
    ::dup2(broken_pipe, STDOUT_FILENO);
  } else {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(fd, STDOUT_FILENO);
  }
  if (l.file_size_limit) {
    const rlimit r{*l.file_size_limit, *l.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  if (l.address_space_limit) {
    const rlimit r{*l.address_space_limit, *l.address_space_limit};
    ::setrlimit(RLIMIT_AS, &r);
  }
  // Dispositions of the test process do not leak into the run, save this one.
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, l.ignore_file_size_signal ? SIG_IGN : SIG_DFL);
  if (::chdir(l.dir.c_str()) != 0) ::_exit(126);
  ::execve(DRAWDOWN_EXE, argv, envp);
  ::_exit(127);
}

}  // namespace launch_detail

inline Launched launch(const Launch& l) {
  TempDir scratch;
  const std::string in = scratch.file("stdin");
  const std::string out = l.output.empty() ? scratch.file("stdout") : l.output;
  const std::string err = scratch.file("stderr");
  write_file(in, l.answers);

  std::vector<std::string> argv_text{DRAWDOWN_EXE};
  argv_text.insert(argv_text.end(), l.args.begin(), l.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& mine : l.env) {
      replaced =
          replaced || entry.substr(0, entry.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
    }
    if (!replaced) env_text.push_back(entry);
  }
  env_text.insert(env_text.end(), l.env.begin(), l.env.end());
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipe_ends[2] = {-1, -1};
  if (l.output == "broken pipe") {
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return {};
    ::close(pipe_ends[0]);
  }
  const pid_t pid = ::fork();
  if (pid == 0) launch_detail::child(l, in, out, err, argv.data(), envp.data(), pipe_ends[1]);
  if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);

  Launched result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(l.watchdog_seconds);
  std::optional<std::chrono::steady_clock::time_point> fire_from;
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now > deadline) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      break;
    }
    if (l.bombard != 0 && !fire_from && launch_detail::catches(pid, l.bombard)) {
      fire_from = now + std::chrono::microseconds(l.bombard_delay_us);
    }
    if (fire_from && now >= *fire_from) {
      ::kill(pid, l.bombard);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(fire_from ? 20 : 100));
    }
  }
  if (WIFSIGNALED(wstatus)) {
    result.signalled = true;
    result.status = 128 + WTERMSIG(wstatus);
  } else {
    result.status = WEXITSTATUS(wstatus);
    result.no_namespace = result.status == launch_detail::kNoNamespace;
  }
  if (l.output.empty()) result.console = read_file(out);
  result.errors = read_file(err);
  return result;
}

}  // namespace testsupport
