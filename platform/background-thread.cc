// The background queue as one detached thread for each piece of work.

#include "platform/background.h"

#include <system_error>
#include <thread>
#include <utility>

namespace px {

void runInBackground(std::function<void()> work) {
  if (!work) return;
  try {
    std::thread([work = std::move(work)]() {
      try {
        work();
      } catch (...) {
        // Work reports its own failures as values; nothing may end the
        // process from here.
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread could be started; the work is dropped, as a full queue would.
  }
}

}  // namespace px
