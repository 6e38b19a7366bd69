// Failure reports, the end of a run, and interrupts: the console's events and
// SIGTERM.
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cfenv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textio/internal.h"
#include "textio/textio.h"

namespace textio {
namespace {

constexpr std::string_view kTag = "drawdown";

// The report being held on this thread instead of written (HoldFailures).
thread_local FailureReport* held = nullptr;

// Each line goes out in one write so that lines from elsewhere cannot split it.
void report_line(std::string line) {
  if (held != nullptr) {
    held->lines.push_back(std::move(line));
    return;
  }
  line += '\n';
  static_cast<void>(internal::write_fully(STDERR_FILENO, line));
}

void reason_line(std::string_view reason) {
  report_line(std::string(kTag) + ": " + std::string(reason));
}

struct Entry {
  int number;
  const char* text;
};
constexpr Entry kCatalogue[] = {
    {9, "permission to access file denied"},
    {24, "end-of-file during read"},
    {29, "file not found"},
    {30, "open failure"},
    {38, "error during write"},
    {39, "error during read"},
    {42, "no such device"},
    {43, "file name specification error"},
    {59, "list-directed I/O syntax error"},
    {64, "input conversion error"},
    {66, "output statement overflows record"},
};

std::string message(int number, int unit) {
  return std::string(report_text(number)) + ", unit " + std::to_string(unit) + ", file " +
         unit_name(unit);
}

// The routines active now, outermost first.
struct Frame {
  const char* routine;
  const char* source;
  int line;
  std::uint32_t pc;
};
constexpr int kMaxFrames = 64;
// Per thread, so that routines called from worker threads keep their own.
thread_local Frame frames[kMaxFrames];
thread_local int depth = 0;  // may exceed kMaxFrames; the frames beyond it are not shown

// Left-aligned in columns of 19, 10, 19, 12 and 19 characters.
std::string columns(std::initializer_list<std::string_view> fields) {
  constexpr std::size_t kWidths[] = {19, 10, 19, 12, 19};
  std::string row;
  const std::size_t* width = kWidths;
  for (const std::string_view field : fields) {
    row += field;
    if (field.size() < *width) row.append(*width - field.size(), ' ');
    ++width;
  }
  return row;
}

void traceback() {
  if (held != nullptr) {
    for (int i = (depth < kMaxFrames ? depth : kMaxFrames) - 1; i >= 0; --i) {
      held->routines.emplace_back(frames[i].routine != nullptr ? frames[i].routine : "Unknown");
    }
    return;
  }
  report_line(columns({"Image", "PC", "Routine", "Line", "Source"}));
  for (int i = (depth < kMaxFrames ? depth : kMaxFrames) - 1; i >= 0; --i) {
    const Frame& f = frames[i];
    char pc[9];
    std::snprintf(pc, sizeof pc, "%08X", static_cast<unsigned>(f.pc));
    std::string source = f.source != nullptr ? f.source : "Unknown";
    source.erase(0, source.rfind('/') + 1);  // npos + 1 is 0: nothing to cut
    const std::string line = f.line > 0 ? std::to_string(f.line) : "Unknown";
    report_line(columns({kTag, pc, f.routine != nullptr ? f.routine : "Unknown", line, source}));
  }
}

// Set only where whole runs are driven inside one process; it does not return.
void (*exit_hook)(int status) = nullptr;

[[noreturn]] void end_process(int status) {
  if (exit_hook != nullptr) exit_hook(status);
  ::_exit(status);
}

// A held report leaves as an exception, touching no unit; the note is the
// holder's to make.
void throw_if_held(const Failure& failure) {
  if (held == nullptr) return;
  FailureReport report = std::move(*held);
  report.failure = failure;
  *held = {};
  throw report;
}

// Nothing was made on this thread to settle while failures are held.
void settle_unless_held() {
  if (held == nullptr) internal::settle();
}

[[noreturn]] void end_failing(int status) {
  internal::close_all(false);
  internal::discard_files();
  end_process(status);
}

FailureNote failure_note;

// Taken out before it runs, so that a failure inside it cannot call it again.
void note(const Failure& failure) {
  if (!failure_note) return;
  const FailureNote hook = std::move(failure_note);
  failure_note = nullptr;
  for (const std::string& line : hook(failure)) reason_line(line);
}

[[noreturn]] void severe(const Failure& failure, const std::string& text) {
  report_line(std::string(kTag) + ": severe (" + std::to_string(failure.number) + "): " + text);
  traceback();
  throw_if_held(failure);
  note(failure);
  end_failing(failure.number & 0xFF);
}

// The signals that end a run at the next record boundary.
constexpr int kInterrupts[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// Global, as no other state of the run is: a signal handler can reach nothing
// that is passed to it. First event wins; lock-free, so the handler and any
// thread may touch it.
std::atomic<int> interrupt_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void on_interrupt(int sig) {
  int none = 0;
  interrupt_signal.compare_exchange_strong(none, sig);
}

}  // namespace

// Each failure first sends out what was made before it: a record the system
// refuses there is the run's failure instead.
void fail(int number, int unit, int sys_errno) {
  settle_unless_held();
  if (sys_errno != 0) reason_line(std::strerror(sys_errno));
  severe({number, unit, sys_errno}, message(number, unit));
}

void fail_with_reason(int number, int unit, std::string_view reason) {
  settle_unless_held();
  reason_line(reason);
  severe({number, unit}, message(number, unit));
}

void fail_bounds() {
  settle_unless_held();
  severe({161}, "Program Exception - array bounds exceeded");
}

void fail_memory() {
  settle_unless_held();
  severe({41}, "insufficient virtual memory");
}

void fail_math(MathError kind) {
  settle_unless_held();
  const bool sing = kind == MathError::sing;
  report_line("");
  report_line(sing ? "run-time error M6202: MATH" : "run-time error M6201: MATH");
  report_line(sing ? "- log: SING error" : "- log: DOMAIN error");
  traceback();
  throw_if_held({sing ? 6202 : 6201});
  note({sing ? 6202 : 6201});
  end_failing(3);
}

std::string_view report_text(int number) {
  for (const Entry& e : kCatalogue) {
    if (e.number == number) return e.text;
  }
  return "unexpected failure";
}

const char* FailureReport::what() const noexcept {
  return lines.empty() ? "failure" : lines.front().c_str();
}

HoldFailures::HoldFailures() : outer_(held) {
  held = &report_;
}

HoldFailures::~HoldFailures() {
  held = outer_;
}

void set_failure_note(FailureNote hook) {
  failure_note = std::move(hook);
}

void normal_end() {
  internal::close_all(true);
  internal::place_files();
  end_process(0);
}

void start_run() {
  internal::forget_reads();
  std::fesetround(FE_TONEAREST);
  std::fenv_t previous;
  std::feholdexcept(&previous);  // clears the flags and masks every exception

  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns to look at the event
  for (const int sig : kInterrupts) sigaction(sig, &action, nullptr);
  // A console reader gone away or a file size limit is a refused write (38),
  // not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void poll_interrupt() {
  const int sig = interrupt_signal.load();
  if (sig == 0) return internal::settle_if_held_long();
  // Every record made before the event is kept; a refused one is the failure.
  internal::settle();
  if (sig == SIGTERM) {
    report_line(std::string(kTag) + ": terminated");
    end_failing(128 + SIGTERM);
  }
  const char* event = sig == SIGQUIT  ? "control-BREAK"
                      : sig == SIGHUP ? "window-CLOSE"
                                      : "control-C";
  report_line(std::string(kTag) + ": error (200): program aborting due to " + event + " event");
  end_failing(sig == SIGQUIT ? 1 : sig == SIGHUP ? 2 : 130);
}

bool interrupt_pending() {
  return interrupt_signal.load() != 0;
}

ActiveRoutine::ActiveRoutine(const char* routine, const char* source, int line) {
  if (depth < kMaxFrames) {
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    frames[depth] = {routine, source, line, static_cast<std::uint32_t>(pc)};
  }
  ++depth;
}

ActiveRoutine::~ActiveRoutine() {
  --depth;
}

namespace internal {

void set_exit_hook(void (*hook)(int status)) {
  exit_hook = hook;
}

bool wait_ready(int fd, short events, int timeout_ms) {
  // The interrupts stay blocked between the check and the wait, and are let in
  // only during it, so that none slips through unseen.
  sigset_t interrupts;
  sigset_t saved;
  sigemptyset(&interrupts);
  for (const int sig : kInterrupts) sigaddset(&interrupts, sig);
  pthread_sigmask(SIG_BLOCK, &interrupts, &saved);
  pollfd p{fd, events, 0};
  if (interrupt_pending()) {
    ::poll(&p, 1, 0);
  } else {
    sigset_t during = saved;
    for (const int sig : kInterrupts) sigdelset(&during, sig);
    const timespec limit{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    ::ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, &during);
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return fd >= 0 && p.revents != 0;
}

void clear_interrupt() {
  interrupt_signal.store(0);
}

}  // namespace internal

}  // namespace textio
