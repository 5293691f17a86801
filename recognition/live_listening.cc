#include "recognition/live_listening.h"

#include "events/event_stream.h"
#include "recognition/end_now.h"
#include "recognition/task_chaining.h"
#include "turn/silence_timer.h"
#include "turn/stop_command.h"

namespace px {

void startListening(Process& process, std::shared_ptr<SpeechRecognizer> recognizer) {
  auto state = std::make_shared<ListenState>();
  state->engine = process.services.makeEngine();
  state->request = std::make_shared<RequestCell>();
  state->request->currentRequest = std::make_shared<AudioBufferRequest>();
  state->recognizer = std::move(recognizer);

  AudioFormat format = state->engine->inputFormat();
  state->engine->installTap(kTapBufferSize, format,
                            [cell = state->request](std::shared_ptr<const AudioBuffer> buffer) {
                              audioTap(*cell, std::move(buffer));
                            });
  state->engine->prepare();
  const Status started = state->engine->start();
  if (!started.ok()) {
    fail(process, started.withContext("Microphone could not start: ").message());
    return;
  }
  // The watcher is started before `ready`, so that a run that cannot watch
  // for "stop" ends with its error alone. What it reads is acted on through
  // the main queue, after this returns.
  const Status watching = process.services.runInBackground([&process, state] {
    std::unique_ptr<LineReader> input = process.services.openStandardInput();
    watchStandardInput(*input, [&process, state] {
      process.services.loop->post([&process, state] { endNow(process, *state, std::nullopt); });
    });
  });
  if (!watching.ok()) {
    state->engine->stop();
    fail(process, watching.message());
    return;
  }

  beginTask(process, state);
  emit(process, {{"type", "ready"}});
  state->listenStart = process.services.now();

  process.services.loop->scheduleRepeating(kTickInterval, [&process, state] {
    silenceTick(process, *state, process.services.now());
  });
}

void silenceTick(Process& process, ListenState& state, Instant now) {
  if (state.stopping) return;
  const double unheard = state.recognizer ? state.recognizer->unheardSeconds() : 0;
  if (timeEndsTurn(process.lastText, process.lastChange, state.listenStart, now, process.silence,
                   process.continuers, unheard)) {
    endNow(process, state, std::nullopt);
  }
}

void audioTap(RequestCell& cell, std::shared_ptr<const AudioBuffer> buffer) {
  std::shared_ptr<AudioBufferRequest> request;
  {
    std::lock_guard<std::mutex> lock(cell.requestLock);
    request = cell.currentRequest;
  }
  request->append(std::move(buffer));
}

}  // namespace px
