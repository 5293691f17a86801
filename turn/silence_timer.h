// The silence timer: every `kTickInterval` on the main thread it ends the
// turn after a pause longer than the required pause, after `kMaxListenSeconds`
// of listening, or after `kNoSpeechTimeout` of listening with nothing
// recognised.
//
// All functions are pure or run on the main thread; the current time is
// passed in. Nothing is kept from one tick to the next.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "main/process.h"
#include "recognition/listen_state.h"

namespace px {

inline constexpr double kTickInterval = 0.2;
inline constexpr size_t kShortUtteranceWords = 4;
inline constexpr double kShortUtteranceBonus = 0.8;
inline constexpr double kMaxListenSeconds = 180;
inline constexpr double kNoSpeechTimeout = 15;

// A character (an extended grapheme cluster) belongs to a word when its first
// code point is Alphabetic, or when it is exactly the apostrophe U+0027.
bool isWordCharacter(std::string_view character);

// The words of `text`: lower-cased with the full default mapping, then the
// maximal runs of word characters, in order.
std::vector<std::string> words(std::string_view text);

// How long `text` must stand unchanged before the turn ends: `silence`,
// doubled when the last word is a continuer, plus the short-utterance bonus
// when there are fewer than four words.
double requiredPause(std::string_view text, double silence,
                     const std::unordered_set<std::string>& continuers);

// One tick of the timer.
void silenceTick(Process& process, ListenState& state, Instant now);

}  // namespace px
