// Checks that need a tool from outside: where it is missing, the test skips on
// a developer's machine and fails in CI (CI=true), naming the package.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

inline bool have_tool(const std::string& command) {
  return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

}  // namespace testsupport

// In a test body: returns from it unless the command is there.
#define REQUIRE_TOOL(command, package)                                                  \
  do {                                                                                  \
    if (!testsupport::have_tool(command)) {                                             \
      if (testsupport::in_ci()) FAIL() << command " not found: install " package;       \
      GTEST_SKIP() << command " not found (Debian package " package "): check not run"; \
    }                                                                                   \
  } while (false)
