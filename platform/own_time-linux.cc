// The time a task waited for a core, from the scheduler's statistics
// (/proc/<pid>/schedstat: time on a core, time waiting on a run queue, in
// nanoseconds).

#include <cstdio>
#include <string>

#include "platform/own_time.h"

namespace px {

double secondsWaitedForACore(int pid) {
  const std::string path =
      pid == 0 ? std::string("/proc/thread-self/schedstat") : "/proc/" + std::to_string(pid) + "/schedstat";
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (!file) return 0;
  unsigned long long running = 0, waiting = 0;
  const int read = std::fscanf(file, "%llu %llu", &running, &waiting);
  std::fclose(file);
  return read == 2 ? static_cast<double>(waiting) / 1e9 : 0;
}

}  // namespace px
