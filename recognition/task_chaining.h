// Recognition task chaining: one live turn spans a chain of recognition
// tasks. Each result updates the turn's transcript and, when it changed,
// writes a `partial` event and checks for an end phrase; each ended task is
// committed to the transcript and replaced by a new one, up to `kMaxSegments`.
//
// Threads: `beginTask`, `handleTaskResult` and `commitTask` run on the main
// thread. The result handler given to each task runs on the speech service's
// thread and only queues `handleTaskResult` on the main queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "main/process.h"
#include "recognition/listen_state.h"

namespace px {

inline constexpr int64_t kMaxSegments = 40;

// The turn's transcript: the committed text and the running task's text,
// joined by one space, empty ones left out.
std::string full(const ListenState& state);

// Makes a fresh request the current one and starts a recognition task on it.
void beginTask(Process& process, const std::shared_ptr<ListenState>& state);

// The main-thread handling of one (result, error) pair from any task; `now`
// is the current time.
void handleTaskResult(Process& process, const std::shared_ptr<ListenState>& state,
                      const std::optional<RecognitionResult>& result,
                      const std::optional<RecognitionError>& error, Instant now);

// The end of a task: its text joins the committed text, and a new task starts
// unless this was the last one the turn allows.
void commitTask(Process& process, const std::shared_ptr<ListenState>& state);

}  // namespace px
