// The timing that the live end-to-end tests allow a turn, seen from outside
// the program (its output lines with their arrival times), and the readable
// form of a run for their failure messages. Used on the test's thread.
//
// The program decides on a 0.2 s tick and the recogniser delivers its
// results some time after the audio, so an end "after X s" is accepted from
// X - kEarly to X + kLate: one tick, plus pipe, scheduling and recogniser
// latency on a loaded two-core machine.
#pragma once

#include <chrono>
#include <sstream>
#include <string>

#include "tests/child_process.h"

namespace px::test {

constexpr double kGrace = 0.4;  // from the decision to end to the final line
constexpr double kTick = 0.2;
constexpr double kEarly = 0.1;
constexpr double kLate = kTick + 0.35;

// A sanitizer build runs the program's own code several times slower, so
// its recogniser settles an utterance's words later after the pause that
// ends it: a test that waits for settled words allows this much more there.
#if PX_TESTS_SANITIZED
constexpr double kSettleSlack = 1.0;
#else
constexpr double kSettleSlack = 0.0;
#endif

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Every stdout line of `child` with its arrival time.
inline std::string transcript(const ChildProcess& child) {
  std::ostringstream text;
  for (const auto& line : child.lines()) {
    text << "  +" << child.secondsSinceStart(line.at) << "s " << line.text << "\n";
  }
  return text.str();
}

}  // namespace px::test
