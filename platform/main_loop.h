// The main thread's run loop: the main queue, delayed work and repeating timers.
//
// `post` and `postAfter` may be called from any thread; the work always runs
// on the thread that called `run`, one item at a time, in submission order
// for items that are due together. `scheduleRepeating` is called on the main
// thread. `run` never returns in the real program; a fake used by tests may
// return once it has run out of work. The loop owns the work it is given
// until the work has run. Work that fails (an exception escapes it), and
// work that cannot be queued, are handed to the loop's failure handler; the
// loop goes on.
#pragma once

#include <functional>
#include <memory>

#include "platform/status.h"

namespace px {

class MainLoop {
 public:
  virtual ~MainLoop() = default;

  // Runs `work` on the main thread as soon as possible.
  virtual void post(std::function<void()> work) = 0;

  // Runs `work` on the main thread `seconds` from now.
  virtual void postAfter(double seconds, std::function<void()> work) = 0;

  // Runs `tick` on the main thread every `interval` seconds, the first time
  // `interval` from now, until the process ends.
  virtual void scheduleRepeating(double interval, std::function<void()> tick) = 0;

  // Serves the work above on the calling thread for the rest of the process.
  virtual void run() = 0;
};

// The backend chosen at build time. `onFailure` is called on the thread
// that saw the failure (the main thread for failing work).
std::unique_ptr<MainLoop> makeMainLoop(FailureHandler onFailure);

}  // namespace px
