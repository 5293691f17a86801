// Standard output as the event stream's channel, and the way out of the process.
//
// `writeLine` writes one line (a line feed is appended) and flushes it; write
// errors, a reader that has gone away included, are ignored. `terminate`
// writes a last line (none when it is empty) and ends the process with
// `status`; once a thread has
// entered it, no other line is written by anyone, and the process ends with
// exactly that status whatever other threads are doing. Both may be called
// from any thread.
//
// The process is made ready for this by `prepareStandardStreams`, called first
// thing in main: standard output line-buffered, SIGPIPE ignored, and standard
// error sent to /dev/null, so that no library can write to it.
#pragma once

#include <memory>
#include <string_view>

namespace px {

class Output {
 public:
  virtual ~Output() = default;
  virtual void writeLine(std::string_view line) = 0;
  // Does not return in the real program. A test fake records the line and
  // the status and returns.
  virtual void terminate(std::string_view lastLine, int status) = 0;
};

void prepareStandardStreams();

std::unique_ptr<Output> makeStandardOutput();

}  // namespace px
