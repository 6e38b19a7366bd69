// Console interrupts: the 200 report, its exit status, and an interrupted wait
// for console input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/interrupts.h"
#include "support/run_program.h"
#include "textio/internal.h"
#include "textio/textio.h"

namespace {

using ::testing::ExitedWithCode;

using Event = testsupport::Interrupt;
using testsupport::kInterrupts;

std::string quoted(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Standard input that never ends and never has data while the child lives.
void stdin_without_data() {
  int fds[2];
  if (::pipe(fds) != 0 || ::dup2(fds[0], STDIN_FILENO) < 0) std::_Exit(99);
}

TEST(InterruptEvent, ReportLineNoTracebackUnitsClosed) {
  const testsupport::TempDir dir;
  for (const Event& e : kInterrupts) {
    EXPECT_EXIT(
        {
          textio::start_run();
          textio::connect(12, dir.file("report.txt"));
          textio::internal::put_bytes(12, "page 1\r\n");
          textio::poll_interrupt();  // nothing yet: returns
          if (textio::interrupt_pending()) std::_Exit(98);
          std::raise(e.sig);
          if (!textio::interrupt_pending()) std::_Exit(97);
          textio::poll_interrupt();
          std::_Exit(96);
        },
        ExitedWithCode(e.status), "^" + quoted(e.line) + "$")
        << e.sig;
    EXPECT_EQ(testsupport::read_file(dir.file("report.txt")), "page 1\r\n") << e.sig;
  }
}

TEST(InterruptEvent, FirstEventIsTheOneReported) {
  EXPECT_EXIT(
      {
        textio::start_run();
        std::raise(SIGQUIT);
        std::raise(SIGINT);
        textio::poll_interrupt();
      },
      ExitedWithCode(1), "control-BREAK event\n$");
}

TEST(InterruptWait, EventBeforeTheReadEndsTheRunWithoutWaiting) {
  EXPECT_EXIT(
      {
        stdin_without_data();
        textio::start_run();
        std::raise(SIGINT);
        ::alarm(60);  // a read that waits regardless is ended by SIGALRM instead
        std::string line;
        textio::next_line(textio::kConsoleIn, line);
        std::_Exit(96);
      },
      ExitedWithCode(130), "^" + quoted(kInterrupts[0].line) + "$");
}

// The scheduler's state letter of a process: 'S' while it sleeps in a wait.
char state_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

TEST(InterruptWait, EventWhileWaitingForConsoleInputEndsTheRun) {
  for (const Event& e : kInterrupts) {
    int input[2];
    int errors[2];
    int ready[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(errors), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::dup2(errors[1], STDERR_FILENO);
      ::close(input[1]);
      ::close(errors[0]);
      textio::start_run();
      ::alarm(60);  // a wait that no interrupt ends is ended by SIGALRM instead
      static_cast<void>(::write(ready[1], "r", 1));
      std::string line;
      textio::next_line(textio::kConsoleIn, line);
      std::_Exit(96);
    }
    ::close(input[0]);
    ::close(errors[1]);
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    // Until it sleeps in its wait for input (or has ended some other way).
    for (char s = state_of(pid); s != 'S' && s != 'Z' && s != '?'; s = state_of(pid)) {
      ::sched_yield();
    }
    ::kill(pid, e.sig);

    std::string report;
    char buf[256];
    for (ssize_t n; (n = ::read(errors[0], buf, sizeof buf)) > 0;) {
      report.append(buf, static_cast<std::size_t>(n));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(input[1]);
    ::close(errors[0]);
    ::close(ready[0]);
    ASSERT_TRUE(WIFEXITED(status)) << e.sig << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), e.status) << e.sig;
    EXPECT_EQ(report, e.line) << e.sig;
  }
}

}  // namespace
