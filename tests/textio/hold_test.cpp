// Failures held as exceptions on one thread, for a caller that must go on.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "textio/textio.h"

namespace {

using ::testing::ExitedWithCode;
using Lines = std::vector<std::string>;

// Checks that a failure under a HoldFailures object arrives as a FailureReport exception, and that
// the hold reaches no further than its own scope and thread. held runs a failing call under a
// fresh hold and returns a copy of the report it caught. A call that comes back without throwing
// marks the test as failed and yields an empty report.
textio::FailureReport held(void (*failure)()) {
  const textio::HoldFailures hold;
  try {
    failure();
  } catch (const textio::FailureReport& report) {
    return report;
  }
  ADD_FAILURE() << "no report";
  return {};
}

TEST(HoldFailures, EachRoutineThrowsItsReportLinesAndRoutines) {
  const textio::ActiveRoutine outer("COMP", "comp.cpp", 10);
  textio::FailureReport math = held([] {
    const textio::ActiveRoutine inner("EXPI", "expi.cpp", 20);
    textio::fail_math(textio::MathError::sing);
  });
  EXPECT_EQ(math.failure.number, 6202);
  EXPECT_EQ(math.lines, (Lines{"", "run-time error M6202: MATH", "- log: SING error"}));
  // Innermost routine first, so EXPI comes before the COMP that was entered earlier.
  EXPECT_EQ(math.routines, (Lines{"EXPI", "COMP"}));
  // The inner routine has left: the next report shows the outer alone.
  textio::FailureReport bounds = held([] { textio::fail_bounds(); });
  EXPECT_EQ(bounds.failure.number, 161);
  EXPECT_EQ(bounds.lines,
            (Lines{"drawdown: severe (161): Program Exception - array bounds exceeded"}));
  EXPECT_EQ(bounds.routines, (Lines{"COMP"}));
  textio::FailureReport read = held([] { textio::fail(64, textio::kInputUnit, 0); });
  EXPECT_EQ(read.failure.unit, textio::kInputUnit);
  EXPECT_EQ(read.lines.size(), 1U);
  EXPECT_NE(read.lines[0].find("severe (64): input conversion error, unit 11"), std::string::npos);
  EXPECT_STREQ(read.what(), read.lines[0].c_str());
}

TEST(HoldFailures, OtherThreadsAndTheEndOfTheHoldStillEndTheProcess) {
  EXPECT_EXIT(
      {
        { const textio::HoldFailures hold; }
        textio::fail_bounds();
      },
      ExitedWithCode(161), "array bounds exceeded");
  // The hold is alive here, but on the main thread. Exit status 3 shows that the other thread
  // threw nothing: an exception leaving a std::thread function would call std::terminate.
  EXPECT_EXIT(
      {
        const textio::HoldFailures hold;
        std::thread([] { textio::fail_math(textio::MathError::domain); }).join();
      },
      ExitedWithCode(3), "DOMAIN error");
}

}  // namespace
