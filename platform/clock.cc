// Wall-clock time from the system clock.

#include "platform/clock.h"

#include <chrono>

namespace px {

Instant wallClockNow() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(sinceEpoch).count();
}

}  // namespace px
