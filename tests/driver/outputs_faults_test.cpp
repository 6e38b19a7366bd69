// The outputs written whole after a completed run (map, table, hydrograph),
// through the built program: what another user can do to them, what a failing
// run leaves of them, their locks and their names.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/model_input.h"
#include "support/run_program.h"
#include "support/spawn.h"

namespace {

using testsupport::files_in;
using testsupport::ModelInput;
using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

const std::vector<std::string> kOutputs = {"--svg", "map.svg",      "--table",
                                           "t.csv", "--hydrograph", "h.svg"};

struct Ran {
  int status = -1;
  std::string errors;
};

constexpr uid_t kThisUser = static_cast<uid_t>(-1);

// The program in dir with the arguments, as user uid (kThisUser: as this
// process), optionally under strace with its own arguments first.
// The program as another user may start it: the build folder may lie in a
// folder only the runner can enter (a checkout under a private temporary
// folder), so that user runs a copy in a folder everyone may enter.
const std::string& program_for_others() {
  static const TempDir folder;
  static const std::string program = [] {
    const std::string copy = folder.file("drawdown");
    std::filesystem::copy_file(DRAWDOWN_EXE, copy);
    if (::chmod(folder.path().c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) {
      std::abort();
    }
    return copy;
  }();
  return program;
}

Ran run_as(const std::string& dir, std::vector<std::string> args, uid_t uid = kThisUser,
           std::vector<std::string> tracer = {}) {
  const std::string errors = dir + "/.errors";
  std::vector<std::string> argv = tracer;
  argv.push_back(uid == kThisUser ? std::string(DRAWDOWN_EXE) : program_for_others());
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(in, 0);
    ::dup2(::open("/dev/null", O_WRONLY), 1);
    ::dup2(err, 2);
    if (uid != kThisUser && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(120);
    if (::chdir(dir.c_str()) != 0) ::_exit(121);
    std::vector<char*> v;
    for (std::string& a : argv) v.push_back(a.data());
    v.push_back(nullptr);
    ::execvp(v[0], v.data());
    ::_exit(122);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  Ran r{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus), read_file(errors)};
  ::unlink(errors.c_str());
  return r;
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Another user who may write the folder swaps the new file's temporary name
// for a link to a private file of the runner's while the run is held just
// before it would set a mode by name: the private file keeps its mode.
TEST(OutputsAgainstOtherUsers, NoModeIsSetThroughANameThatCouldBeSwapped) {
  if (run_as("/", {"--version"}, kThisUser, {"strace", "-o", "/dev/null"}).status != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  TempDir dir, own;
  write_file(own.file("private"), "private\n");
  ASSERT_EQ(::chmod(own.file("private").c_str(), 0600), 0);
  write_file(dir.file("in.txt"), ModelInput{}.text());
  write_file(dir.file("t.csv"), "an old table\r\n");
  const std::set<std::string> known = {"in.txt", "t.csv",   "out.txt", "ARCFILE",
                                       "h.svg",  "map.svg", ".errors"};
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    while (!done) {
      for (const std::string& name : files_in(dir.path())) {
        if (known.count(name) != 0 || name == ".swap") continue;
        if (::symlink(own.file("private").c_str(), dir.file(".swap").c_str()) == 0 &&
            ::rename(dir.file(".swap").c_str(), dir.file(name).c_str()) == 0) {
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const Ran run = run_as(dir.path(), with(kOutputs, {"-q", "in.txt", "out.txt"}), kThisUser,
                         {"strace", "-f", "-o", "/dev/null", "-e", "trace=chmod,fchmodat", "-e",
                          "inject=chmod,fchmodat:delay_enter=400000"});
  done = true;
  swapper.join();
  struct stat st {};
  ASSERT_EQ(::stat(own.file("private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600U) << run.errors;
  EXPECT_EQ(read_file(own.file("private")), "private\n");
}

// In a shared sticky folder, a link that another user planted is not followed
// by a root run where the kernel's link protection would refuse it.
TEST(OutputsAgainstOtherUsers, ALinkPlantedInASharedStickyFolderIsNotFollowedByRoot) {
  std::ifstream protection("/proc/sys/fs/protected_symlinks");
  int protected_links = 0;
  protection >> protected_links;
  if (::geteuid() != 0 || protected_links == 0) {
    GTEST_SKIP() << "needs root and the kernel's link protection";
  }
  TempDir dir, own;
  write_file(dir.file("in.txt"), ModelInput{}.text());
  ASSERT_EQ(::mkdir(dir.file("shared").c_str(), 01777), 0);
  ASSERT_EQ(::chmod(dir.file("shared").c_str(), 01777), 0);
  write_file(own.file("victim"), "root's own\n");
  for (const std::string option : {"--table", "--hydrograph", "--svg"}) {
    SCOPED_TRACE(option);
    const std::string link = dir.file("shared/out-" + option.substr(2));
    ASSERT_EQ(::symlink(own.file("victim").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    const Ran run = run_as(dir.path(), {option, link, "-q", "in.txt", "out.txt"});
    EXPECT_EQ(run.status, 9) << run.errors;
    EXPECT_EQ(read_file(own.file("victim")), "root's own\n");
    EXPECT_EQ(read_file(dir.file("out.txt")), "") << "refused before the run";
    ::unlink(link.c_str());
  }
}

// As a write-protected report is refused, so are the old files written whole;
// nothing of the run's new files is left behind. Run as a user whom the
// permission bits bind.
TEST(OutputsRefused, AWriteProtectedOldFileIs38WithTheSystemsReason) {
  const uid_t user = ::geteuid() == 0 ? 65534 : kThisUser;
  for (const auto& [option, name, unit] : {std::tuple{"--table", "t.csv", 17},
                                           {"--hydrograph", "h.svg", 18},
                                           {"--svg", "map.svg", 15}}) {
    SCOPED_TRACE(option);
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput{}.text());
    write_file(dir.file(name), "old\r\n");
    ASSERT_EQ(::chmod(dir.file(name).c_str(), 0444), 0);
    if (user != kThisUser) {
      ASSERT_EQ(::chown(dir.path().c_str(), user, user), 0);
      ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    }
    const Ran run = run_as(dir.path(), {option, name, "-q", "in.txt", "out.txt"}, user);
    EXPECT_EQ(run.status, 38) << run.errors;
    EXPECT_EQ(run.errors.rfind("drawdown: Permission denied\n", 0), 0U) << run.errors;
    EXPECT_NE(run.errors.find("error during write, unit " + std::to_string(unit) + ", file " +
                              dir.file(name)),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(read_file(dir.file(name)), "old\r\n");
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"in.txt", "out.txt", "ARCFILE", name}));
  }
}

// The grid file's disk is full: the run ends with 38 at its end, and every old
// file written whole is as it was, with nothing new beside it.
TEST(OutputsRefused, AFailingRunLeavesEveryOldFileAsItWas) {
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput{}.text());
  for (const char* name : {"t.csv", "h.svg"}) write_file(dir.file(name), "old\r\n");
  ASSERT_EQ(::symlink("/dev/full", dir.file("grid").c_str()), 0);
  const auto before = files_in(dir.path());
  const Ran run = run_as(dir.path(), {"--table", "t.csv", "--hydrograph", "h.svg", "--grid", "grid",
                                      "-q", "in.txt", "out.txt"});
  EXPECT_EQ(run.status, 38);
  EXPECT_NE(run.errors.find("error during write, unit 14"), std::string::npos) << run.errors;
  for (const char* name : {"t.csv", "h.svg"}) {
    EXPECT_EQ(read_file(dir.file(name)), "old\r\n") << name;
  }
  auto after = before;
  after.insert("out.txt");
  EXPECT_EQ(files_in(dir.path()), after);
}

// Another run holds the file: refused at the start with 30, before any record
// is written, whether the file exists or this run's first one made it.
TEST(OutputsLocked, AFileThatAnotherRunHoldsIsRefusedAtTheStart) {
  for (const auto& [option, name, unit] :
       {std::tuple{"--table", "t.csv", 17}, {"--hydrograph", "h.svg", 18}}) {
    SCOPED_TRACE(option);
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput{}.text());
    write_file(dir.file(name), "held\r\n");
    const int held = ::open(dir.file(name).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Ran run = run_as(dir.path(), {option, name, "-q", "in.txt", "out.txt"});
    ::close(held);
    EXPECT_EQ(run.status, 30);
    EXPECT_EQ(run.errors.rfind("drawdown: file is in use by another process\n"
                               "drawdown: severe (30): open failure, unit " +
                                   std::to_string(unit) + ", file " + dir.file(name) + "\n",
                               0),
              0U)
        << run.errors;
    EXPECT_EQ(read_file(dir.file(name)), "held\r\n");
    EXPECT_EQ(read_file(dir.file("out.txt")), "");
  }

  // The first run waits for its input with no table yet; the second is refused.
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput{}.text());
  ASSERT_EQ(::mkfifo(dir.file("in.fifo").c_str(), 0600), 0);
  const auto first =
      testsupport::spawn({.dir = dir.path(),
                          .args = {"-q", "--table", "t.csv", "--grid", "g1", "in.fifo", "out1.txt"},
                          .out = dir.file("console1"),
                          .err = dir.file("errors1")});
  ASSERT_TRUE(testsupport::wait_until_asleep(first.pid));
  const Ran second = run_as(dir.path(), {"--table", "./t.csv", "-q", "in.txt", "out.txt"});
  write_file(dir.file("in.fifo"), ModelInput{}.text());
  const testsupport::Ended end = testsupport::wait_for(first);
  EXPECT_EQ(second.status, 30) << second.errors;
  EXPECT_NE(second.errors.find("file is in use by another process"), std::string::npos);
  EXPECT_EQ(end.status, 0) << read_file(dir.file("errors1"));
  EXPECT_EQ(read_file(dir.file("t.csv")).rfind("point,x,y", 0), 0U);
}

// The longest name the system takes is written; a longer one, and a grid
// file whose coordinate system's name would be too long, are refused before
// the run.
TEST(OutputsNamed, TheLongestNameIsWrittenAndALongerOneRefusedBeforeTheRun) {
  for (const std::size_t length : {249U, 255U}) {
    TempDir dir;
    write_file(dir.file("in.txt"), ModelInput{}.text());
    const std::string name = std::string(length - 4, 't') + ".csv";
    const Ran run = run_as(dir.path(), {"--table", name, "-q", "in.txt", "out.txt"});
    EXPECT_EQ(run.status, 0) << length << run.errors;
    EXPECT_EQ(read_file(dir.file(name)).rfind("point,x,y", 0), 0U) << length;
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"in.txt", "out.txt", "ARCFILE", name}));
  }
  TempDir dir;
  write_file(dir.file("in.txt"), ModelInput{}.text());
  const std::string name = std::string(252, 't') + ".csv";
  const Ran run = run_as(dir.path(), {"--table", name, "-q", "in.txt", "out.txt"});
  EXPECT_EQ(run.status, 43) << run.errors;
  EXPECT_NE(run.errors.find("file name specification error, unit 17"), std::string::npos);
  EXPECT_EQ(read_file(dir.file("out.txt")), "") << "refused before the run";
}

}  // namespace
