// Standard output and the way out of the process, on POSIX.
//
// All lines go through stdio's stdout under one process-wide lock. The first
// thread to enter terminate() takes that lock and never gives it back: no
// other line can follow its last one (if it has one), and a second
// terminate() waits there until the process is gone. The process then ends
// with _exit(), so that no atexit handler or static destructor runs while
// other threads still do.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <mutex>

#include "platform/output.h"

namespace px {
namespace {

// Never destroyed: it may still be held when the process ends.
std::mutex& outputLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Writes errors are ignored: a reader that has gone away must not stop the
// program, which ends on its own terms.
void writeLocked(std::string_view line) {
  if (!line.empty()) std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  std::clearerr(stdout);
}

class StandardOutput final : public Output {
 public:
  void writeLine(std::string_view line) override {
    std::lock_guard<std::mutex> hold(outputLock());
    writeLocked(line);
  }

  void terminate(std::string_view lastLine, int status) override {
    outputLock().lock();  // released only by the end of the process
    if (!lastLine.empty()) writeLocked(lastLine);
    std::fflush(stdout);
    _exit(status);
  }
};

}  // namespace

void prepareStandardStreams() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::signal(SIGPIPE, SIG_IGN);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDERR_FILENO);  // dup2 leaves the copy without close-on-exec
    if (null != STDERR_FILENO) close(null);
  }
}

std::unique_ptr<Output> makeStandardOutput() { return std::make_unique<StandardOutput>(); }

}  // namespace px
