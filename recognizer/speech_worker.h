// The recogniser's worker: one thread that loads the decoder and then runs
// the tasks started on the recogniser in the order they were started, one at
// a time. Handlers are called on that thread, never inside `startTask`.
//
// Audio given to a buffer request waits in the request until the worker
// takes it, so audio that arrives while the model loads is decoded once it is
// ready. A decoder that cannot be loaded, or an engine that fails for good,
// makes every task end with an error marked `recognizerUnusable`.
//
// Threads: `startTask` may be called from any thread. The worker owns its
// thread, its queue and its decoder; a task owns what it was started with
// (its request, its handler and whatever it was told to keep alive) until it
// has delivered its last call. Destroying the worker stops it once the
// running task has let go, without waiting for queued ones; destroying it on
// its own thread (a handler let go of the last reference) lets the thread end
// by itself. After an engine failure the thread never ends: it is let go.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "recognizer/decoder.h"
#include "recognition/speech.h"

namespace px {

class SpeechWorker {
 public:
  using Loader = std::function<StatusOr<std::unique_ptr<Decoder>>()>;

  // Starts the thread, which calls `load` first. When it fails, every task
  // gets its error; `loadFailure` is the message when the engine fails so
  // badly that `load` does not return (what the engine reported follows it).
  // A failure that escapes the thread's work (an exception from `load`, the
  // decoder or a handler) is handed to `onFailure`, which must be given, on
  // the worker's thread; the thread then ends, and no task gets another call.
  // A long file may use up to
  // `fileDecoders` decoders at once: the worker's, and copies of it in copies
  // of the process for that file alone (recognizer/file_decoding.h). Live
  // audio uses the worker's decoder only.
  SpeechWorker(Loader load, std::string loadFailure, FailureHandler onFailure,
               size_t fileDecoders = 1);
  ~SpeechWorker();
  SpeechWorker(const SpeechWorker&) = delete;
  SpeechWorker& operator=(const SpeechWorker&) = delete;

  // `keepAlive` is held until the task has delivered its last call.
  void startTask(std::shared_ptr<AudioBufferRequest> request, ResultHandler handler,
                 std::shared_ptr<const void> keepAlive);
  void startTask(std::shared_ptr<FileRequest> request, ResultHandler handler,
                 std::shared_ptr<const void> keepAlive);
  // Seconds of audio appended to its buffer requests that it has not
  // decoded yet. Any thread.
  double unheardSeconds() const;

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
  std::thread thread_;
};

}  // namespace px
