// A piece of work's own time: when a budget kept in it runs out.
#include "platform/own_time.h"

#include <gtest/gtest.h>

namespace px {
namespace {

TEST(OwnTime, ABudgetIsSpentOnlyByTheWorksOwnTime) {
  const struct {
    const char* name;
    double elapsed, waited;
    bool past;
  } cases[] = {
      {"within it", 3.9, 0, false},
      {"past it on a quiet machine", 4.1, 0, true},
      {"as long, but most of it waiting for a core", 9.0, 6.0, false},
      {"past it in its own time after waiting", 11.0, 6.0, true},
      {"waiting for ever is past the wall-clock bound", 20.1, 20.0, true},
      {"at the wall-clock bound", 20.0, 17.0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(pastItsTime(c.elapsed, c.waited, 4.0, 20.0), c.past) << c.name;
}

// Read for real where copies are made (tests/process_copy_posix_test.cc).
TEST(OwnTime, ATaskThatDoesNotExistWaitedForNothing) {
  EXPECT_EQ(secondsWaitedForACore(-7), 0);
  EXPECT_EQ(secondsWaitedForACore(999999999), 0);
}

}  // namespace
}  // namespace px
