// The background queue: work that may block for a long time (reading standard
// input) runs on a thread of its own, so that it never holds the main thread.
// Callable from any thread; the work owns what it captures.
#pragma once

#include <functional>

namespace px {

void runInBackground(std::function<void()> work);

}  // namespace px
