/*
 * Runs the program under test as a child process and hands back its exit status, standard output
 * and standard error, along with the file helpers the tests need. Both public run functions end in
 * one internal routine, which puts the three standard streams in a scratch folder, builds the
 * arguments and environment, spawns, optionally signals, waits, and only then reads the captured
 * files. The scratch folder is removed when that routine returns, so the result carries the text
 * itself rather than paths.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testsupport {

TempDir::TempDir() {
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string; afterwards
  // it holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "drawdown-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Folders made read-only by a test must be writable again to be removed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored)) chmod(entry.path().c_str(), 0755);
  }
  // The iterator yields only what lies below the folder, so the folder itself needs its own chmod.
  chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool file_exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  std::error_code failed;
  // A folder that cannot be opened gives an empty set; a failure midway ends the loop with the
  // names found so far.
  for (std::filesystem::directory_iterator it(dir, failed), end; !failed && it != end;
       it.increment(failed)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

namespace {

// The program, after the emulator and its arguments (one a line) where the
// tests run under one.
std::vector<std::string> command_start() {
  std::vector<std::string> words;
#ifdef DRAWDOWN_EMULATOR
  const std::string emulator = DRAWDOWN_EMULATOR;
  for (std::size_t from = 0; from < emulator.size();) {
    // At the last word find gives npos, which min turns into the length. For "a\nb" the words are
    // [0,1) and [2,3), then from becomes 4 and the loop ends.
    const std::size_t end = std::min(emulator.find('\n', from), emulator.size());
    words.push_back(emulator.substr(from, end - from));
    from = end + 1;
  }
#endif
  words.emplace_back(DRAWDOWN_EXE);
  return words;
}

RunResult run(const std::string& dir, const std::string& answers,
              const std::vector<std::string>& args, const std::vector<std::string>& env, int signal,
              const std::string& console_text, bool live_console) {
  TempDir scratch;
  const std::string in = scratch.file("stdin");
  const std::string out = scratch.file("stdout");
  const std::string err = scratch.file("stderr");
  int keyboard = -1;
  if (live_console) {
    // The write end stays open in this process, so the program never sees the
    // end of its input.
    if (mkfifo(in.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    // On Linux, opening a FIFO for both reading and writing does not wait for another process to
    // open the other end.
    keyboard = open(in.c_str(), O_RDWR);
    if (!answers.empty() && ::write(keyboard, answers.data(), answers.size()) < 0) {
      throw std::runtime_error("cannot type the answers");
    }
  } else {
    write_file(in, answers);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Actions run in the order added, so the streams are opened before the working folder changes.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

  std::vector<std::string> argv_text = command_start();
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argv_text, which must not change until the spawn.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The given entries stand in for inherited ones of the same name.
  std::vector<std::string> env_text(env.begin(), env.end());
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // The name keeps its "=", so a given "HOME2=x" does not displace an inherited "HOME=/a".
    const std::string name = entry.substr(0, entry.find('=') + 1);
    const bool given = std::any_of(env.begin(), env.end(),
                                   [&](const std::string& g) { return g.starts_with(name); });
    if (!given) env_text.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    throw std::runtime_error("cannot start " DRAWDOWN_EXE);
  }
  posix_spawn_file_actions_destroy(&actions);
  int wstatus = 0;
  if (signal != 0) {
    // Polls the captured output about once a millisecond; a program that ends before the text
    // appears is reaped here and gets no signal.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (read_file(out).find(console_text) != std::string::npos) {
        kill(pid, signal);
        break;
      }
      usleep(1000);
    }
  }
  // If the loop has already reaped the child, this call fails and wstatus keeps the value from
  // there.
  waitpid(pid, &wstatus, 0);
  if (keyboard >= 0) close(keyboard);

  RunResult result;
  if (WIFSIGNALED(wstatus)) {
    result.signalled = true;
    // Death by SIGINT (2) gives 130; the signalled flag tells it from a plain exit with 130.
    result.status = 128 + WTERMSIG(wstatus);
  } else {
    result.status = WEXITSTATUS(wstatus);
  }
  result.console = read_file(out);
  result.errors = read_file(err);
  return result;
}

}  // namespace

RunResult run_drawdown(const std::string& dir, const std::string& answers,
                       const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // Signal 0 skips the polling, so the run simply goes to its end.
  return run(dir, answers, args, env, 0, "", false);
}

RunResult run_and_signal(const std::string& dir, const std::string& answers, int signal,
                         const std::string& console_text, const std::vector<std::string>& env,
                         bool live_console) {
  return run(dir, answers, {}, env, signal, console_text, live_console);
}

}  // namespace testsupport
