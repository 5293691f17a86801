// Lines from standard input, read with read(2) into a buffer of our own
// (stdio is left alone, so nothing else's buffering interferes).
//
// Standard input may be anything the parent chose: a pipe, a socket (as
// Node and Electron give their children), a file, a terminal, /dev/null.
// A descriptor that the parent made non-blocking is waited on with poll(2)
// rather than switched back: its flags belong to the open file, which the
// parent shares.

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "platform/line_reader.h"

namespace px {
namespace {

class PosixLineReader final : public LineReader {
 public:
  explicit PosixLineReader(int fd) : fd_(fd) {}

  std::optional<std::string> readLine() override {
    for (;;) {
      const size_t newline = buffer_.find('\n', scanned_);
      if (newline != std::string::npos) {
        size_t end = newline;
        if (end > 0 && buffer_[end - 1] == '\r') --end;
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, newline + 1);
        scanned_ = 0;
        return line;
      }
      scanned_ = buffer_.size();
      if (finished_) break;
      char chunk[4096];
      const ssize_t got = read(fd_, chunk, sizeof chunk);
      if (got > 0) {
        buffer_.append(chunk, static_cast<size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!waitForInput()) finished_ = true;
      } else if (got == 0) {
        finished_ = true;
      } else {
        // A read error ends the input; what was read of an unfinished line
        // is not trusted.
        finished_ = true;
        buffer_.clear();
        scanned_ = 0;
      }
    }
    if (buffer_.empty()) return std::nullopt;
    std::string last = std::move(buffer_);
    buffer_.clear();
    scanned_ = 0;
    return last;
  }

 private:
  // Waits until a non-blocking descriptor has something to read (or its end,
  // or an error, which the next read reports). False when it cannot be waited on.
  bool waitForInput() {
    for (;;) {
      pollfd entry{fd_, POLLIN, 0};
      const int ready = poll(&entry, 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (entry.revents & POLLNVAL)) return false;
      return true;
    }
  }

  int fd_;
  std::string buffer_;
  size_t scanned_ = 0;  // bytes of buffer_ known to hold no line feed
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<LineReader> makeStandardInputReader() { return makeLineReader(STDIN_FILENO); }

std::unique_ptr<LineReader> makeLineReader(int fd) { return std::make_unique<PosixLineReader>(fd); }

}  // namespace px
