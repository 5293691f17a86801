// Reads standard input one line at a time, for the background thread that
// watches it: whatever kind of descriptor it is (pipe, socket, file,
// terminal), blocking or not. Only one thread may call `readLine`.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace px {

class LineReader {
 public:
  virtual ~LineReader() = default;
  // The next line's bytes without its terminator (a trailing "\n" or "\r\n"
  // is removed); a last line without a terminator is still delivered. Absent
  // at end of input or on a read error.
  virtual std::optional<std::string> readLine() = 0;
};

std::unique_ptr<LineReader> makeStandardInputReader();

// The same over any open descriptor, which stays the caller's (not closed).
std::unique_ptr<LineReader> makeLineReader(int fd);

}  // namespace px
