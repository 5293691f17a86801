// Live listening: the frame of a live turn. `startListening` taps the
// microphone into the current recognition request, starts the stdin watcher
// and the first task, writes `ready` and schedules the silence timer. When
// the microphone or the watcher cannot be started it ends the run through
// `fail` instead, before `ready`.
// `endNow` is the one way a live turn ends.
//
// Threads: `startListening`, `endNow` and the finishing step run on the main
// thread; `audioTap` runs on the audio engine's thread and touches only the
// request cell, under its lock.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "main/process.h"
#include "recognition/listen_state.h"

namespace px {

inline constexpr uint32_t kTapBufferSize = 1024;  // frames
inline constexpr double kEndGrace = 0.4;          // seconds from endNow to the final event

void startListening(Process& process, std::shared_ptr<SpeechRecognizer> recognizer);

// One tick of the silence timer, every `kTickInterval` on the main thread:
// ends the turn when its time rules say so.
void silenceTick(Process& process, ListenState& state, Instant now);

// Hands one captured buffer to the current request.
void audioTap(RequestCell& cell, std::shared_ptr<const AudioBuffer> buffer);

// Ends the turn: the first call stops the audio, ends the current request and
// finishes `kEndGrace` later with the text of that moment (`text`, when given,
// replaces `lastText` first). Every later call does nothing.
void endNow(Process& process, ListenState& state, std::optional<std::string> text);

}  // namespace px
