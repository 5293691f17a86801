// Live listening: the frame of a live turn. `startListening` taps the
// microphone into the current recognition request, starts the stdin watcher
// and the first task, writes `ready` and schedules the silence timer. When
// the microphone or the watcher cannot be started it ends the run through
// `fail` instead, before `ready`.
// `endNow` (recognition/end_now.h) is the one way a live turn ends.
//
// Threads: `startListening` and the silence tick run on the main thread;
// `audioTap` runs on the audio engine's thread and touches only the
// request cell, under its lock.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "main/process.h"
#include "recognition/end_now.h"
#include "recognition/listen_state.h"

namespace px {

inline constexpr uint32_t kTapBufferSize = 1024;  // frames

void startListening(Process& process, std::shared_ptr<SpeechRecognizer> recognizer);

// One tick of the silence timer, every `kTickInterval` on the main thread:
// ends the turn when its time rules say so.
void silenceTick(Process& process, ListenState& state, Instant now);

// Hands one captured buffer to the current request.
void audioTap(RequestCell& cell, std::shared_ptr<const AudioBuffer> buffer);

}  // namespace px
