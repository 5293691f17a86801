#include "recognition/task_chaining.h"

#include "events/event_stream.h"
#include "recognition/end_now.h"
#include "turn/heard_end_phrase.h"

namespace px {

std::string full(const ListenState& state) {
  if (state.committedText.empty()) return state.taskText;
  if (state.taskText.empty()) return state.committedText;
  return state.committedText + " " + state.taskText;
}

void beginTask(Process& process, const std::shared_ptr<ListenState>& state) {
  auto request = std::make_shared<AudioBufferRequest>();
  request->options.shouldReportPartialResults = true;
  if (state->recognizer->supportsOnDeviceRecognition())
    request->options.requiresOnDeviceRecognition = true;
  if (state->recognizer->supportsPunctuation()) request->options.addsPunctuation = true;
  {
    std::lock_guard<std::mutex> lock(state->request->requestLock);
    state->request->currentRequest = request;
  }
  state->recognizer->startTask(
      std::move(request), [&process, state](std::optional<RecognitionResult> result,
                                            std::optional<RecognitionError> error) {
        process.services.loop->post(
            [&process, state, result = std::move(result), error = std::move(error)] {
              handleTaskResult(process, state, result, error, process.services.now());
            });
      });
}

void handleTaskResult(Process& process, const std::shared_ptr<ListenState>& state,
                      const std::optional<RecognitionResult>& result,
                      const std::optional<RecognitionError>& error, Instant now) {
  if (process.finished) return;
  if (state->stopping) return;
  if (result) {
    state->taskText = result->bestTranscription;
    std::string text = full(*state);
    const bool changed = !canonicallyEqual(text, process.lastText);
    if (changed) {
      process.lastText = text;
      process.lastChange = now;
      emit(process, {{"type", "partial"}, {"text", text}});
    }
    // A transcript is judged when it changes, and again when the recogniser
    // has settled the words at its end.
    const bool settled = result->endConfidence && !result->endConfidence->empty();
    if (changed || settled) {
      if (std::optional<std::string> before = heardEndPhrase(*process.endPhrase, text, result->endConfidence,
                                                             result->endFit, result->endReadings)) {
        endNow(process, *state, std::move(before));
        return;
      }
      if (settled && negationHeldPossible(*process.endPhrase, text, result->endConfidence, result->endReadings)) {
        state->negatedText = text;
      }
    }
    if (!result->isFinal) return;
    commitTask(process, state);
    return;
  }
  if (!error) return;
  // A recogniser that can recognise nothing more fails every task at once.
  // Once words were heard the turn ends with them, as it would after the
  // last allowed task. Before that (a model that never loaded) going on would
  // end the turn with an empty text, as if the user had said nothing: the
  // run fails instead.
  if (error->recognizerUnusable) {
    if (full(*state).empty()) {
      fail(process, error->status.message());
    } else {
      endNow(process, *state, std::nullopt);
    }
    return;
  }
  commitTask(process, state);
}

void commitTask(Process& process, const std::shared_ptr<ListenState>& state) {
  state->committedText = full(*state);
  state->taskText.clear();
  state->segmentCount += 1;
  if (state->segmentCount >= kMaxSegments) {
    endNow(process, *state, std::nullopt);
    return;
  }
  beginTask(process, state);
}

}  // namespace px
