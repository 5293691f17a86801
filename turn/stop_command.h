// The stop command: a line "stop" on standard input ends a live turn.
//
// `watchStandardInput` runs on a background thread for the whole of live
// listening: it only reads lines and queues each "stop" on the main queue,
// where the turn is ended. `isStopLine` is pure.
#pragma once

#include <memory>
#include <string_view>

#include "main/process.h"
#include "recognition/listen_state.h"

namespace px {

// Whether a line's bytes (without terminator) are the stop command: read as
// UTF-8 with invalid bytes replaced, trimmed of spaces and tabs, exactly "stop".
bool isStopLine(std::string_view line);

// Reads `input` until it ends; each stop line queues `endNow` on the main queue.
void watchStandardInput(Process& process, std::shared_ptr<ListenState> state, LineReader& input);

}  // namespace px
