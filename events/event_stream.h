// The event stream on standard output, and the two ways the process ends.
//
// Each event is one compact JSON object on a line of its own, flushed at once.
// `emit` writes one; `finish` writes the turn's `final` event at most once and
// ends the process with status 0; `fail` writes an `error` event and ends it
// with status 1; `answer`, for --help and --version only, writes plain text
// and ends it with status 0. Every key and value is made valid UTF-8 on the way (invalid
// bytes become U+FFFD), so every event can be written. In the real program `finish` (the first time) and `fail` do
// not return. They are called on the main thread, except in file mode, where
// the speech service's thread calls them and nothing else writes.
#pragma once

#include <string>

#include "main/process.h"
#include "platform/json.h"

namespace px {

// Writes `event` as one line. An event that cannot be serialised (only
// running out of memory can cause that) is dropped.
void emit(Process& process, const JsonObject& event);

// Writes {"type":"final","text":text} and exits with status 0, unless
// `finished` is already set, in which case it does nothing. It always writes a
// line before it exits.
void finish(Process& process, const std::string& text);

// Writes {"type":"error","message":message} and exits with status 1. It
// always writes a line before it exits.
void fail(Process& process, const std::string& message);

// Writes `text` as it stands, not as an event, and exits with status 0: the
// answer to --help or --version, before anything else has been written.
void answer(Process& process, const std::string& text);

}  // namespace px
