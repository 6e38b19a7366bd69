// The interrupts a run takes, and how each ends it: its exit status and the
// one line it leaves on standard error.
#pragma once

#include <csignal>

namespace testsupport {

struct Interrupt {
  int sig;
  int status;
  const char* line;
};

inline constexpr Interrupt kInterrupts[] = {
    {SIGINT, 130, "drawdown: error (200): program aborting due to control-C event\n"},
    {SIGQUIT, 1, "drawdown: error (200): program aborting due to control-BREAK event\n"},
    {SIGHUP, 2, "drawdown: error (200): program aborting due to window-CLOSE event\n"},
    {SIGTERM, 143, "drawdown: terminated\n"},
};

}  // namespace testsupport
