// Tests of the asio run loop. run() never returns, so each test runs the
// loop in a child process (a death test) whose work ends the process with
// _exit(): status 0 and a summary on standard error when all went as it
// should, another status and what was seen otherwise.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/main_loop.h"
#include "tests/test_util.h"

namespace px {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Ends the child with `status` after printing `message` for the parent.
[[noreturn]] void finish(int status, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  _exit(status);
}

[[noreturn]] void runForever(MainLoop& loop) {
  alarm(20);  // a loop that hangs fails the test instead of the test run
  loop.run();
  finish(3, "run() returned");
}

class MainLoopAsioTest : public ::testing::Test {
 protected:
  // The child re-executes the test binary, so the threads that the loop and
  // the tests start are never forked.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void postFromManyThreads() {
  constexpr int kThreads = 4;
  constexpr int kEach = 250;
  std::unique_ptr<MainLoop> loop = makeMainLoop(nullptr);
  const std::thread::id loopThread = std::this_thread::get_id();
  // Only touched by work on the loop thread.
  static int ran = 0;
  static std::vector<int> nextOf(kThreads, 0);
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&loop, loopThread, t] {
      for (int n = 0; n < kEach; ++n) {
        loop->post([loopThread, t, n] {
          if (std::this_thread::get_id() != loopThread) finish(1, "work ran off the loop thread");
          if (nextOf[t] != n) {
            finish(1, "thread " + std::to_string(t) + ": item " + std::to_string(n) +
                          " ran when " + std::to_string(nextOf[t]) + " was due");
          }
          ++nextOf[t];
          if (++ran == kThreads * kEach) finish(0, "all items ran in order on the loop thread");
        });
      }
    });
  }
  for (std::thread& poster : posters) poster.detach();
  runForever(*loop);
}

TEST_F(MainLoopAsioTest, WorkPostedFromOtherThreadsRunsOnTheLoopThreadInOrder) {
  EXPECT_EXIT(postFromManyThreads(), ::testing::ExitedWithCode(0),
              "all items ran in order on the loop thread");
}

void delayedWork() {
  std::unique_ptr<MainLoop> loop = makeMainLoop(nullptr);
  static const Clock::time_point start = Clock::now();
  static std::string order;
  static std::string timing;
  const auto step = [](char name, double due) {
    return [name, due] {
      const double at = test::secondsSince(start);
      order += name;
      // Never early; late only by what a busy machine can explain.
      if (at < due - 0.001 || at > due + 0.5) {
        timing += std::string(1, name) + " at " + std::to_string(at) + "s, due " +
                  std::to_string(due) + "s; ";
      }
      if (order.size() == 6) {
        finish(order == "abcdef" && timing.empty() ? 0 : 1,
               "order " + order + ", " + (timing.empty() ? std::string("timing ok") : timing));
      }
    };
  };
  loop->postAfter(0.20, step('f', 0.20));
  loop->postAfter(0.05, step('c', 0.05));
  loop->postAfter(0.10, step('d', 0.10));
  loop->post(step('a', 0.0));
  // Delays that are no delay run as soon as possible.
  loop->postAfter(-1.0, step('b', 0.0));
  // Delayed work may be handed over from any thread.
  std::thread([&loop, &step] { loop->postAfter(0.15, step('e', 0.15)); }).join();
  runForever(*loop);
}

TEST_F(MainLoopAsioTest, DelayedWorkRunsInDeadlineOrderAfterItsDelay) {
  EXPECT_EXIT(delayedWork(), ::testing::ExitedWithCode(0), "order abcdef, timing ok");
}

void repeatingTicks() {
  std::unique_ptr<MainLoop> loop = makeMainLoop(nullptr);
  constexpr double kInterval = 0.05;
  constexpr int kTicks = 12;
  static const Clock::time_point start = Clock::now();
  static int ticks = 0;
  static int others = 0;
  loop->scheduleRepeating(kInterval, [] {
    ++ticks;
    // Each tick takes half an interval. A timer re-armed from the end of
    // the tick would fall behind by that much every time.
    std::this_thread::sleep_for(25ms);
    if (ticks == kTicks) {
      const double at = test::secondsSince(start);
      const double drift = at - 0.025 - kTicks * kInterval;
      char message[160];
      std::snprintf(message, sizeof message, "ticks %d, other work %d, drift %.3fs", ticks,
                    others, drift);
      // Without drift the last tick is late only by scheduling; with it, by
      // 12 x 25 ms = 300 ms.
      finish(drift > -0.002 && drift < 0.15 && others > 0 ? 0 : 1, message);
    }
  });
  // Other work keeps running between ticks.
  loop->postAfter(0.12, [] { ++others; });
  runForever(*loop);
}

TEST_F(MainLoopAsioTest, RepeatingTicksKeepTheirScheduleWithoutDrift) {
  EXPECT_EXIT(repeatingTicks(), ::testing::ExitedWithCode(0), "ticks 12, other work 1,");
}

// Work that throws is reported to the failure handler with a readable
// message, on the loop thread, and the loop goes on.
void throwingWork() {
  static std::vector<std::string> reports;
  static const std::thread::id loopThread = std::this_thread::get_id();
  std::unique_ptr<MainLoop> loop = makeMainLoop([](const Status& status) {
    if (std::this_thread::get_id() != loopThread) finish(1, "reported off the loop thread");
    if (status.ok()) finish(1, "an ok status was reported");
    reports.push_back(status.message());
  });
  loop->post([] { throw std::runtime_error("work failed"); });
  loop->postAfter(0.01, [] { throw 42; });
  loop->scheduleRepeating(0.02, [] {
    static int ticks = 0;
    if (++ticks == 3) {
      const std::vector<std::string> expected = {
          "The program failed unexpectedly in work on the main thread: work failed.",
          "The program failed unexpectedly in work on the main thread: an unknown failure.",
          "The program failed unexpectedly in work on the main thread: tick failed.",
          "The program failed unexpectedly in work on the main thread: tick failed.",
      };
      std::string seen;
      for (const std::string& report : reports) seen += report + " | ";
      finish(reports == expected ? 0 : 1, "the loop went on after work threw; reports: " + seen);
    }
    throw std::logic_error("tick failed");
  });
  runForever(*loop);
}

TEST_F(MainLoopAsioTest, WorkThatThrowsIsReportedAndTheLoopGoesOn) {
  EXPECT_EXIT(throwingWork(), ::testing::ExitedWithCode(0), "the loop went on after work threw");
}

void idleLoop() {
  std::unique_ptr<MainLoop> loop = makeMainLoop(nullptr);
  // With nothing to do the loop waits; work posted much later still runs.
  std::thread([&loop] {
    std::this_thread::sleep_for(200ms);
    loop->post([] { finish(0, "late work ran"); });
  }).detach();
  runForever(*loop);
}

TEST_F(MainLoopAsioTest, RunWaitsForWorkWhenIdle) {
  EXPECT_EXIT(idleLoop(), ::testing::ExitedWithCode(0), "late work ran");
}

}  // namespace
}  // namespace px
