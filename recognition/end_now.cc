#include "recognition/end_now.h"

#include "events/event_stream.h"
#include "turn/end_phrase.h"

namespace px {

void endNow(Process& process, ListenState& state, std::optional<std::string> text) {
  if (state.stopping) return;
  state.stopping = true;
  if (text) {
    process.lastText = std::move(*text);
  } else if (process.endPhrase &&
             (state.negatedText.empty() || !canonicallyEqual(process.lastText, state.negatedText))) {
    if (std::optional<std::string> before = stripEndPhrase(*process.endPhrase, process.lastText)) {
      process.lastText = std::move(*before);
    }
  }
  state.engine->stop();
  {
    std::lock_guard<std::mutex> lock(state.request->requestLock);
    state.request->currentRequest->endAudio();
  }
  std::string finalText = process.lastText;
  process.services.loop->postAfter(
      kEndGrace, [&process, finalText = std::move(finalText)] { finish(process, finalText); });
}

}  // namespace px
