// The event stream on standard output, and the two ways the process ends.
//
// Each event is one compact JSON object on a line of its own, flushed at once.
// `emit` writes one; `finish` writes the turn's `final` event at most once and
// ends the process with status 0; `fail` writes an `error` event and ends it
// with status 1. In the real program `finish` (the first time) and `fail` do
// not return. They are called on the main thread, except in file mode, where
// the speech service's thread calls them and nothing else writes.
#pragma once

#include <string>

#include "main/process.h"
#include "platform/json.h"

namespace px {

// Writes `event` as one line. An event that cannot be serialised is dropped.
void emit(Process& process, const JsonObject& event);

// Writes {"type":"final","text":text} and exits with status 0, unless
// `finished` is already set, in which case it does nothing.
void finish(Process& process, const std::string& text);

// Writes {"type":"error","message":message} and exits with status 1.
void fail(Process& process, const std::string& message);

}  // namespace px
