#include "turn/silence_timer.h"

#include "recognition/live_listening.h"

namespace px {

bool isWordCharacter(std::string_view character) {
  if (character == "'") return true;
  return !character.empty() && isAlphabetic(firstCodePoint(character));
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> result;
  std::string current;
  for (const std::string& character : graphemeClusters(toLowerCase(text))) {
    if (isWordCharacter(character)) {
      current += character;
    } else if (!current.empty()) {
      result.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) result.push_back(std::move(current));
  return result;
}

double requiredPause(std::string_view text, double silence,
                     const std::unordered_set<std::string>& continuers) {
  std::vector<std::string> list = words(text);
  double pause = silence;
  if (!list.empty() && continuers.count(list.back())) pause += pause;
  if (list.size() < kShortUtteranceWords) pause += kShortUtteranceBonus;
  return pause;
}

void silenceTick(Process& process, ListenState& state, Instant now) {
  if (state.stopping) return;
  double idle = now - process.lastChange;
  double pause = requiredPause(process.lastText, process.silence, process.continuers);
  if (!process.lastText.empty() && idle > pause) endNow(process, state, std::nullopt);
  if (now - state.listenStart > kMaxListenSeconds) endNow(process, state, std::nullopt);
  if (process.lastText.empty() && now - state.listenStart > kNoSpeechTimeout)
    endNow(process, state, std::nullopt);
}

}  // namespace px
