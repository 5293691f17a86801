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

// Lowers the calling thread's scheduling priority, so that the work on it
// gives way to the threads that listen and decode whenever they want a core.
// Nothing happens where the system does not allow it.
void lowerThisThreadsPriority();

}  // namespace px
