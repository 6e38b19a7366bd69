// Starts the built program with standard streams the test chooses (a FIFO, a
// pipe whose other end the test holds), so that the test can act while the run
// is under way: signal it, feed it, stop reading from it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

extern char** environ;

namespace testsupport {

struct Spawn {
  std::string dir;
  std::vector<std::string> args{};
  std::vector<std::string> env{};  // NAME=value entries added to the environment
  int in_fd = -1;                  // standard input; -1: /dev/null
  int out_fd = -1;                 // standard output; -1: the file `out`
  std::string out{}, err{};        // files for standard output and error
};

struct Spawned {
  pid_t pid = -1;
};

inline Spawned spawn(const Spawn& s) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (s.in_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, s.in_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (s.out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, s.out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, s.dir.c_str());

  std::vector<std::string> argv_text{DRAWDOWN_EXE};
  argv_text.insert(argv_text.end(), s.args.begin(), s.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), s.env.begin(), s.env.end());
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The run starts with the default dispositions, whatever this process has.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  Spawned child;
  const int err = posix_spawn(&child.pid, DRAWDOWN_EXE, &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) throw std::runtime_error("cannot start " DRAWDOWN_EXE);
  return child;
}

struct Ended {
  int status = -1;  // exit status, or 128 + signal number when killed by one
  bool signalled = false;
  bool timed_out = false;  // still running at the deadline, then killed
};

// Waits for the run to end; one still running after `seconds` is killed.
inline Ended wait_for(const Spawned& child, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  Ended e;
  int wstatus = 0;
  while (::waitpid(child.pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      e.timed_out = true;
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  e.signalled = WIFSIGNALED(wstatus);
  e.status = e.signalled ? 128 + WTERMSIG(wstatus) : WEXITSTATUS(wstatus);
  return e;
}

// The line of /proc/PID/status that starts with the key, without the key.
inline std::string proc_status(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return "";
}

// True once the run has its handler for the signal in place.
inline bool catches(pid_t pid, int sig) {
  const std::string mask = proc_status(pid, "SigCgt:");
  return !mask.empty() && ((std::stoull(mask, nullptr, 16) >> (sig - 1)) & 1U) != 0;
}

// The scheduler's state letter of the run's main thread: 'S' while it sleeps
// in a wait, 'Z' once it has ended.
inline char state_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// Waits until the run sleeps in a wait and has stayed asleep for a while (or
// has ended, or `seconds` have passed); false unless it sleeps.
inline bool wait_until_asleep(pid_t pid, int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int asleep = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const char s = state_of(pid);
    if (s == 'Z' || s == '?') return false;
    asleep = s == 'S' ? asleep + 1 : 0;
    if (asleep == 50) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Reads from the descriptor until at least n bytes have come (or `seconds`
// have passed, or its writers are gone).
inline std::string read_at_least(int fd, std::size_t n, int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string text;
  char buf[65536];
  while (text.size() < n && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got == 0) break;
    if (got > 0) text.append(buf, static_cast<std::size_t>(got));
  }
  return text;
}

// Everything the descriptor still has to give, until its writers are gone.
inline std::string drain(int fd) {
  std::string text;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace testsupport
