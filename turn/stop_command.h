// The stop command: a line "stop" on standard input ends a live turn.
//
// `watchStandardInput` runs on a background thread for the whole of live
// listening: it only reads lines and tells of each "stop"; live listening
// queues the end of the turn on the main queue. `isStopLine` is pure.
#pragma once

#include <functional>
#include <string_view>

#include "platform/line_reader.h"

namespace px {

// Whether a line's bytes (without terminator) are the stop command: read as
// UTF-8 with invalid bytes replaced, trimmed of spaces and tabs, exactly "stop".
bool isStopLine(std::string_view line);

// Reads `input` until it ends, calling `onStop` (on the reading thread) for
// each stop line.
void watchStandardInput(LineReader& input, const std::function<void()>& onStop);

}  // namespace px
