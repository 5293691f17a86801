// The main run loop on standalone asio.
//
// One io_context serves all work on the thread that calls run(); a work
// guard keeps it serving when nothing is pending, so run() never returns.
// Delayed work and repeating ticks use steady timers. Work that throws is
// caught here and handed to the loop's failure handler (the program ends the
// run with it), and the loop itself goes on serving.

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

void runContained(const std::function<void()>& work, const FailureHandler& onFailure) {
  try {
    if (work) work();
  } catch (...) {
    if (onFailure) onFailure(currentExceptionStatus("in work on the main thread"));
  }
}

// A repeating timer: each deadline is the previous one plus the interval, so
// ticks do not drift however long a tick takes.
class Repeater : public std::enable_shared_from_this<Repeater> {
 public:
  Repeater(asio::io_context& io, Clock::duration interval, std::function<void()> tick,
           const FailureHandler& onFailure)
      : timer_(io), interval_(interval), tick_(std::move(tick)), onFailure_(onFailure) {}

  void start() {
    deadline_ = Clock::now() + interval_;
    arm();
  }

 private:
  void arm() {
    timer_.expires_at(deadline_);
    timer_.async_wait([self = shared_from_this()](const std::error_code& error) {
      if (error) return;
      runContained(self->tick_, self->onFailure_);
      self->deadline_ += self->interval_;
      self->arm();
    });
  }

  asio::steady_timer timer_;
  Clock::duration interval_;
  std::function<void()> tick_;
  const FailureHandler& onFailure_;  // the loop's, which outlives every timer
  Clock::time_point deadline_;
};

class AsioMainLoop final : public MainLoop {
 public:
  explicit AsioMainLoop(FailureHandler onFailure)
      : onFailure_(std::move(onFailure)), guard_(asio::make_work_guard(io_)) {}

  void post(std::function<void()> work) override {
    try {
      asio::post(io_, [this, work = std::move(work)]() { runContained(work, onFailure_); });
    } catch (...) {
      // Only allocation can fail. Work that is lost may be what ends the turn.
      report("while queueing work for the main thread");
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
      timer->async_wait([this, timer, work = std::move(work)](const std::error_code& error) {
        if (!error) runContained(work, onFailure_);
      });
    } catch (...) {
      report("while scheduling work for the main thread");
    }
  }

  void scheduleRepeating(double interval, std::function<void()> tick) override {
    // A tick at least every millisecond is as often as the loop will go.
    const Clock::duration period = std::max<Clock::duration>(toDuration(interval),
                                                              std::chrono::milliseconds(1));
    try {
      std::make_shared<Repeater>(io_, period, std::move(tick), onFailure_)->start();
    } catch (...) {
      report("while scheduling a timer");
    }
  }

  void run() override {
    for (;;) {
      try {
        io_.run();
      } catch (...) {
        // Work is contained above, so this is the loop's own machinery.
        report("in the main loop");
      }
      // Only a stop could end run(); serve on regardless.
      if (io_.stopped()) io_.restart();
    }
  }

 private:
  void report(const char* where) {
    if (onFailure_) onFailure_(currentExceptionStatus(where));
  }

  const FailureHandler onFailure_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
};

}  // namespace

std::unique_ptr<MainLoop> makeMainLoop(FailureHandler onFailure) {
  return std::make_unique<AsioMainLoop>(std::move(onFailure));
}

}  // namespace px
