// Copies of the process: what the work hands back, nothing from a copy that
// crashes or ends itself, and a copy that is stopped is killed at once.

#include "platform/process_copy.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace px {
namespace {

TEST(ProcessCopyPosixTest, HandsBackWhatTheWorkReturnsOrNothing) {
  const std::string big(1 << 20, 'x');  // more than a pipe holds
  int inCopy = 0;
  struct Case {
    const char* name;
    std::function<std::string()> work;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"bytes", [] { return std::string("t\0two", 5); }, std::string("t\0two", 5)},
      {"more than a pipe holds", [&] { return big; }, big},
      {"nothing", [] { return std::string(); }, std::string()},
      // The copy's memory is its own: what it changes is not seen here.
      {"its own memory", [&] { return std::to_string(++inCopy); }, std::string("1")},
      {"a crash", []() -> std::string { std::abort(); }, std::nullopt},
      {"a failure it cannot return from", []() -> std::string { endProcessCopy(); }, std::nullopt},
      {"an exception", []() -> std::string { throw std::runtime_error("no"); }, std::nullopt},
  };
  for (const Case& c : cases) {
    StatusOr<std::unique_ptr<ProcessCopy>> copy = startProcessCopy(c.work);
    ASSERT_TRUE(copy.ok()) << c.name << ": " << copy.status().message();
    EXPECT_EQ((*copy)->result([] { return false; }), c.expected) << c.name;
  }
  EXPECT_EQ(inCopy, 0);
}

TEST(ProcessCopyPosixTest, AStoppedCopyIsKilledAtOnce) {
  StatusOr<std::unique_ptr<ProcessCopy>> copy = startProcessCopy([] {
    ::sleep(60);
    return std::string("late");
  });
  ASSERT_TRUE(copy.ok()) << copy.status().message();
  const auto start = std::chrono::steady_clock::now();
  int asked = 0;
  EXPECT_EQ((*copy)->result([&] { return ++asked > 3; }), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Two copies kept to one core, each busy for a while: each waits for the
// other, and the copy says so.
TEST(ProcessCopyPosixTest, SaysHowLongTheCopyWaitedForACore) {
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int core = 0;
  while (!CPU_ISSET(core, &allowed)) ++core;
  const auto busy = [core] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) return std::string("not pinned");
    timespec used{};
    do {
      ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    } while (used.tv_sec == 0 && used.tv_nsec < 400'000'000);
    return std::string();
  };
  StatusOr<std::unique_ptr<ProcessCopy>> other = startProcessCopy(busy);
  StatusOr<std::unique_ptr<ProcessCopy>> copy = startProcessCopy(busy);
  ASSERT_TRUE(other.ok() && copy.ok());
  double waited = 0;
  EXPECT_EQ((*copy)->result([&] {
    waited = std::max(waited, (*copy)->secondsWaitedForACore());
    return false;
  }), std::string());
  EXPECT_GT(waited, 0.1) << "a copy that shared its core for 0.4 s of work";
  EXPECT_EQ((*other)->result([] { return false; }), std::string());
}

}  // namespace
}  // namespace px
