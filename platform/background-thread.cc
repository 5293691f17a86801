// The background queue as one detached thread for each piece of work.

#include "platform/background.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <system_error>
#include <thread>
#include <utility>

namespace px {

Status runInBackground(std::function<void()> work, FailureHandler onFailure) {
  if (!work) return Status();
  try {
    std::thread([work = std::move(work), onFailure = std::move(onFailure)]() {
      try {
        work();
      } catch (...) {
        if (onFailure) onFailure(currentExceptionStatus("in background work"));
      }
    }).detach();
  } catch (const std::system_error& e) {
    return Status::error(std::string("No thread could be started for background work: ") +
                         e.what() + ".");
  }
  return Status();
}

void lowerThisThreadsPriority() {
  // The idle class: the thread runs on a core that no other thread wants.
  // On Linux a thread's scheduling is its own: the others keep theirs.
  const sched_param none{};
  if (::sched_setscheduler(0, SCHED_IDLE, &none) != 0) {
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
  }
}

}  // namespace px
