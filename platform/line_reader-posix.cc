// Lines from standard input, read with read(2) into a buffer of our own
// (stdio is left alone, so nothing else's buffering interferes).

#include <errno.h>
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
  int fd_;
  std::string buffer_;
  size_t scanned_ = 0;  // bytes of buffer_ known to hold no line feed
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<LineReader> makeStandardInputReader() {
  return std::make_unique<PosixLineReader>(STDIN_FILENO);
}

}  // namespace px
