// The time rules of a turn: it is over after a pause longer than the
// required pause, after `kMaxListenSeconds` of listening, or after
// `kNoSpeechTimeout` of listening with nothing recognised. Live listening
// asks every `kTickInterval` and ends the turn when they say so.
//
// All functions are pure: the transcript, its last change and the current
// time are passed in. Nothing is kept from one call to the next.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/clock.h"

namespace px {

inline constexpr double kTickInterval = 0.2;
inline constexpr size_t kShortUtteranceWords = 4;
inline constexpr double kShortUtteranceBonus = 0.8;
inline constexpr double kMaxListenSeconds = 180;
inline constexpr double kNoSpeechTimeout = 15;
// How far behind the microphone a recogniser that keeps up still is, at
// times: a buffer in hand, the second pass at the end of an utterance.
// Only what is unheard beyond it holds the silence rule back.
inline constexpr double kUnheardSlack = 0.5;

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

// Whether the turn is over at `now`, for the transcript `lastText` that last
// changed at `lastChange`, in a turn that began listening at `listenStart`,
// with the last `unheard` seconds of audio not yet heard by the recogniser.
// A pause counts only as far as it has been heard: a recogniser that falls
// behind (a busy machine) cannot change the transcript for audio it has not
// reached, and that is not the user pausing. What is unheard beyond
// `kUnheardSlack` is taken off the pause. The two limits count wall-clock
// time. Every threshold is strict.
bool timeEndsTurn(std::string_view lastText, Instant lastChange, Instant listenStart, Instant now,
                  double silence, const std::unordered_set<std::string>& continuers,
                  double unheard);

}  // namespace px
