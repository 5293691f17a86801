// The background queue: work that may block for a long time (reading standard
// input) runs on a thread of its own, so that it never holds the main thread.
// Callable from any thread; the work owns what it captures.
#pragma once

#include <functional>

#include "platform/status.h"

namespace px {

// Starts `work` on a thread of its own. Returns an error when no thread can
// be started (the work is then dropped). A failure that escapes `work` is
// handed to `onFailure` on the work's thread.
Status runInBackground(std::function<void()> work, FailureHandler onFailure);

// Puts the calling thread in the idle scheduling class (or, where that is
// refused, at the lowest priority), so that the work on it runs only on a
// core that the threads that listen and decode do not want. Work there may
// wait long on a busy machine: what needs it must not wait for it unbounded.
void lowerThisThreadsPriority();

}  // namespace px
