/*
 * Splits a transcript into lower-case words, works out from its last word and word count how long
 * a pause it needs, and compares that with the time since the text last changed. An empty
 * transcript skips the pause rule, so only the two listening limits can end its turn.
 */
#include "turn/silence_timer.h"

#include "platform/text.h"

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
      // A moved-from string has unspecified contents, so it is emptied before the next word is
      // gathered.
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
  // The bonus is added after the doubling and so is not doubled: with `silence` 1.0, two words
  // ending in a continuer need 1.0 + 1.0 + 0.8 = 2.8.
  if (!list.empty() && continuers.count(list.back())) pause += pause;
  if (list.size() < kShortUtteranceWords) pause += kShortUtteranceBonus;
  return pause;
}

bool timeEndsTurn(std::string_view lastText, Instant lastChange, Instant listenStart, Instant now,
                  double silence, const std::unordered_set<std::string>& continuers,
                  double unheard) {
  // With 2.0 seconds unheard, 1.5 come off the pause; with 0.5 or less, nothing does.
  const double behind = unheard > kUnheardSlack ? unheard - kUnheardSlack : 0;
  if (!lastText.empty() && now - lastChange - behind > requiredPause(lastText, silence, continuers))
    return true;
  if (now - listenStart > kMaxListenSeconds) return true;
  return lastText.empty() && now - listenStart > kNoSpeechTimeout;
}

}  // namespace px
