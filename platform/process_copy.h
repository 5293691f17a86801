// Work done in a copy of this process: the copy starts as this process is at
// the call, its memory shared with this one until either writes to it (so a
// loaded speech model is not loaded or held twice), runs the work on its one
// thread, hands back the bytes the work returns, and ends.
//
// The copy has none of this process's other threads: its work must not wait
// for them, nor write to this process's output; it ends without running
// anything registered for the process's exit. A copy that crashes or is
// killed hands back nothing.
//
// Threads: `startProcessCopy` and the copy's `result` are called on one thread
// (the recogniser's worker); the caller owns the copy. Destroying it kills the
// copy if it still runs, and reaps it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/status.h"

namespace px {

class ProcessCopy {
 public:
  virtual ~ProcessCopy() = default;
  // Waits until the copy has ended and returns what it handed back, or
  // nothing when it handed back nothing. `stopped` is asked every few tens of
  // milliseconds meanwhile; once it says so the copy is killed.
  virtual std::optional<std::string> result(const std::function<bool()>& stopped) = 0;
  // How long the copy has waited for a core so far, in seconds (0 where the
  // system does not say): for a `stopped` that counts the copy's own time
  // (platform/own_time.h). Only while `result` runs.
  virtual double secondsWaitedForACore() const = 0;
};

// Ends the copy that calls it at once, handing back nothing: for a failure in
// the work that cannot be returned from. Only in a copy.
[[noreturn]] void endProcessCopy();

// Starts a copy of this process running `work`, or says why it could not.
StatusOr<std::unique_ptr<ProcessCopy>> startProcessCopy(const std::function<std::string()>& work);

}  // namespace px
