// Process copies with fork(2); what the copy hands back comes through a pipe.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/own_time.h"
#include "platform/process_copy.h"

namespace px {
namespace {

constexpr int kPollMilliseconds = 20;

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

class ForkedCopy : public ProcessCopy {
 public:
  ForkedCopy(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  ~ForkedCopy() override {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      reap();
    }
  }

  std::optional<std::string> result(const std::function<bool()>& stopped) override {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      if (stopped()) {
        ::kill(pid_, SIGKILL);
        reap();
        return std::nullopt;
      }
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, kPollMilliseconds);
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;  // the copy has closed its end: it has ended
      bytes.append(buffer, static_cast<size_t>(n));
    }
    const int status = reap();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return bytes;
  }

  double secondsWaitedForACore() const override { return pid_ > 0 ? px::secondsWaitedForACore(pid_) : 0; }

 private:
  // Waits for the copy to end; its wait status, or -1.
  int reap() {
    int status = -1;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

  pid_t pid_;
  int fd_;
};

}  // namespace

void endProcessCopy() { ::_exit(2); }

StatusOr<std::unique_ptr<ProcessCopy>> startProcessCopy(const std::function<std::string()>& work) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return Status::error(std::string("A copy of the process could not be started: ") +
                         ::strerror(errno) + ".");
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return Status::error(std::string("A copy of the process could not be started: ") +
                         ::strerror(error) + ".");
  }
  if (pid == 0) {
    // The copy: it runs the work, hands back its bytes and ends with _exit,
    // so that nothing registered for the process's exit runs in it.
    ::close(fds[0]);
    // A copy does not outlive the process it was made for.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    int code = 1;
    try {
      code = writeAll(fds[1], work()) ? 0 : 1;
    } catch (...) {
    }
    ::_exit(code);
  }
  ::close(fds[1]);
  return std::unique_ptr<ProcessCopy>(std::make_unique<ForkedCopy>(pid, fds[0]));
}

}  // namespace px
