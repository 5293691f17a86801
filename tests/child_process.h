// Runs a program as a child process for end-to-end tests: its standard
// output is collected line by line with each line's arrival time, its
// standard error in full, and the test may write to its standard input.
//
// A ChildProcess is used from one test thread; a reader thread of its own
// drains the child's output. The destructor kills a child that is still
// running and reaps it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace px::test {

using Clock = std::chrono::steady_clock;

// What the child's standard input is connected to; the test writes to the
// other end. Node and Electron parents give their children socket pairs; a
// parent may also leave the descriptor non-blocking.
enum class StdinKind { kPipe, kNonBlockingPipe, kSocket, kNonBlockingSocket };

struct OutputLine {
  std::string text;
  Clock::time_point at;
};

class ChildProcess {
 public:
  // Starts `argv` with the current environment plus `env` (NAME -> value;
  // an empty value removes the variable).
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
               bool keepStdinOpen = true, StdinKind stdinKind = StdinKind::kPipe) {
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    const bool socket = stdinKind == StdinKind::kSocket || stdinKind == StdinKind::kNonBlockingSocket;
    const int inMade = socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) : pipe2(in, O_CLOEXEC);
    if (inMade || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return;
    if (stdinKind == StdinKind::kNonBlockingPipe || stdinKind == StdinKind::kNonBlockingSocket) {
      fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
    }
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      if (!env.count(name)) envStrings.push_back(entry);
    }
    for (const auto& [name, value] : env)
      if (!value.empty()) envStrings.push_back(name + "=" + value);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    started_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_ = in[1];
    if (!keepStdinOpen) closeStdin();
    reader_ = std::thread([this, outFd = out[0], errFd = err[0]] { drain(outFd, errFd); });
  }

  ~ChildProcess() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      wait(std::chrono::seconds(10));
    }
    closeStdin();
    if (reader_.joinable()) reader_.join();
  }

  void writeStdin(const std::string& bytes) {
    if (stdin_ >= 0) (void)!::write(stdin_, bytes.data(), bytes.size());
  }
  void closeStdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }
  void sendSignal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }

  // Waits until the child's standard output has `count` lines (or ends).
  bool waitForLines(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return lines_.size() >= count || outputClosed_; }) &&
           lines_.size() >= count;
  }

  // Waits for the child to exit; its exit status, or -signal when a signal
  // ended it, or absent on timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!status_) {
      int raw = 0;
      pid_t r = waitpid(pid_, &raw, WNOHANG);
      if (r == pid_) {
        exitedAt_ = Clock::now();
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
        break;
      }
      if (Clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (reader_.joinable()) reader_.join();
    return status_;
  }

  std::vector<OutputLine> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const auto& line : lines()) result.push_back(line.text);
    return result;
  }
  std::string stderrText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stderr_;
  }
  // True when standard output ended with a line feed (or is empty).
  bool outputEndsWithNewline() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return partial_.empty();
  }
  Clock::time_point startedAt() const { return started_; }
  double secondsSinceStart(Clock::time_point t) const {
    return std::chrono::duration<double>(t - started_).count();
  }
  pid_t pid() const { return pid_; }

 private:
  void drain(int outFd, int errFd) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open;
          if (i == 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            outputClosed_ = true;
            changed_.notify_all();
          }
          continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (i == 1) {
          stderr_.append(buffer, static_cast<size_t>(n));
          continue;
        }
        auto now = Clock::now();
        partial_.append(buffer, static_cast<size_t>(n));
        size_t eol;
        while ((eol = partial_.find('\n')) != std::string::npos) {
          lines_.push_back({partial_.substr(0, eol), now});
          partial_.erase(0, eol + 1);
        }
        changed_.notify_all();
      }
    }
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<OutputLine> lines_;
  std::string partial_;
  std::string stderr_;
  bool outputClosed_ = false;
  std::optional<int> status_;
  Clock::time_point started_;
  Clock::time_point exitedAt_;
};

}  // namespace px::test
