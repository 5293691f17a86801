#include "platform/own_time.h"

namespace px {

bool pastItsTime(double elapsed, double waited, double seconds, double atMost) {
  return elapsed > atMost || elapsed - waited > seconds;
}

}  // namespace px
