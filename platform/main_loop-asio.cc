// The main run loop on standalone asio.
//
// One io_context serves all work on the thread that calls run(); a work
// guard keeps it serving when nothing is pending, so run() never returns.
// Delayed work and repeating ticks use steady timers. Work that throws is
// contained here, so the loop itself never stops.

#if defined(__SANITIZE_THREAD__) && defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
// asio's handlers use atomic_thread_fence, which ThreadSanitizer cannot see;
// GCC warns about each use in a thread-sanitised build.
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/main_loop.h"

namespace px {
namespace {

using Clock = std::chrono::steady_clock;

// Delays are clamped into a range the clock can represent; a delay that is
// not a number counts as none.
Clock::duration toDuration(double seconds) {
  constexpr double kLongest = 100.0 * 365 * 24 * 3600;  // far beyond any use
  if (!(seconds > 0)) return Clock::duration::zero();
  seconds = std::min(seconds, kLongest);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void runContained(const std::function<void()>& work) {
  try {
    if (work) work();
  } catch (...) {
    // Work reports its own failures; an escaped exception is dropped so that
    // the loop goes on.
  }
}

// A repeating timer: each deadline is the previous one plus the interval, so
// ticks do not drift however long a tick takes.
class Repeater : public std::enable_shared_from_this<Repeater> {
 public:
  Repeater(asio::io_context& io, Clock::duration interval, std::function<void()> tick)
      : timer_(io), interval_(interval), tick_(std::move(tick)) {}

  void start() {
    deadline_ = Clock::now() + interval_;
    arm();
  }

 private:
  void arm() {
    timer_.expires_at(deadline_);
    timer_.async_wait([self = shared_from_this()](const std::error_code& error) {
      if (error) return;
      runContained(self->tick_);
      self->deadline_ += self->interval_;
      self->arm();
    });
  }

  asio::steady_timer timer_;
  Clock::duration interval_;
  std::function<void()> tick_;
  Clock::time_point deadline_;
};

class AsioMainLoop final : public MainLoop {
 public:
  AsioMainLoop() : guard_(asio::make_work_guard(io_)) {}

  void post(std::function<void()> work) override {
    try {
      asio::post(io_, [work = std::move(work)]() { runContained(work); });
    } catch (...) {
      // Only allocation can fail; the work is dropped.
    }
  }

  void postAfter(double seconds, std::function<void()> work) override {
    // Work that is due now keeps its place among posted work.
    if (!(seconds > 0)) {
      post(std::move(work));
      return;
    }
    try {
      auto timer = std::make_shared<asio::steady_timer>(io_, toDuration(seconds));
      timer->async_wait([timer, work = std::move(work)](const std::error_code& error) {
        if (!error) runContained(work);
      });
    } catch (...) {
    }
  }

  void scheduleRepeating(double interval, std::function<void()> tick) override {
    // A tick at least every millisecond is as often as the loop will go.
    const Clock::duration period = std::max<Clock::duration>(toDuration(interval),
                                                              std::chrono::milliseconds(1));
    try {
      std::make_shared<Repeater>(io_, period, std::move(tick))->start();
    } catch (...) {
    }
  }

  void run() override {
    for (;;) {
      try {
        io_.run();
      } catch (...) {
      }
      // Only a stop could end run(); serve on regardless.
      if (io_.stopped()) io_.restart();
    }
  }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
};

}  // namespace

std::unique_ptr<MainLoop> makeMainLoop() { return std::make_unique<AsioMainLoop>(); }

}  // namespace px
