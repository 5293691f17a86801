// `endNow`: the one way a live turn ends. Every way of ending it (an end
// phrase, the time rules, "stop", the tasks running out) calls this, and the
// first call wins: later calls do nothing, so callers never coordinate.
//
// Threads: the main thread only. The finishing step it schedules runs there
// too.
#pragma once

#include <optional>
#include <string>

#include "main/process.h"
#include "recognition/listen_state.h"

namespace px {

inline constexpr double kEndGrace = 0.4;  // seconds from endNow to the final event

// Ends the turn: the first call stops the audio, ends the current request and
// finishes `kEndGrace` later with the text of that moment (`text`, when given,
// replaces `lastText` first). Every later call does nothing.
//
// A turn that ends otherwise than on its end phrase (the pause, the time
// rules, "stop") with a text that still ends in one, a phrase the recogniser
// was not sure of, ends with the text the phrase leaves, as it would have
// had the phrase ended the turn: the word was either said to end the turn or
// not said at all. Unless a negation may have come before it
// (`ListenState::negatedText`): then the phrase is part of the request.
void endNow(Process& process, ListenState& state, std::optional<std::string> text);

}  // namespace px
