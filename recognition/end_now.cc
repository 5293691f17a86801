#include "recognition/end_now.h"

#include "events/event_stream.h"

namespace px {

void endNow(Process& process, ListenState& state, std::optional<std::string> text) {
  if (state.stopping) return;
  state.stopping = true;
  if (text) process.lastText = std::move(*text);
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
