// An end phrase that was said, not guessed: whether a transcript that ends
// in an end phrase ends the turn, judged by how sure the recogniser is of
// the phrase's words.
//
// A recogniser's first guess at words still being spoken leans on what its
// language model expects, and requests so often end in an end phrase that
// noise or an unclear word at the end of a guess comes out as "over". So a
// phrase counts only once the recogniser has settled its words (heard them to
// the pause after them) and is sure enough of them, by the mean of their
// confidences. Over noise a phrase that was said often has one word the
// recogniser is unsure of, most often the first, which runs into the next
// ("that's" of "that's it"), while it is sure of the others; the guesses
// that noise makes of an unclear end are mostly "over" alone, judged by its
// own confidence. Such a guess can be sure, too, when the language model
// makes it of a request's last word ("folder" heard as "user over"): then
// the phrase fits the sound worse than the words before it do, where a
// phrase that was said fits it about as well as they do. So a phrase of one
// word also must fit the sound no worse than `kOneWordPhraseFit` times the
// other words of its stretch of speech; a phrase of several words is judged
// by its confidence alone, since the words that run into each other ("that's
// it") fit their frames worse even when said. Once the speech has paused,
// the recogniser's last pass sometimes hangs one more word after a phrase
// that was said ("start now and"), a word it is unsure of: a phrase of
// several words followed by one word less sure than the threshold is judged
// as if that word were not there, and the word is cut with it. Not so a
// phrase of one word, which is what a guess most often makes of an unclear
// end ("over with"). A recogniser that does not say how sure it is is taken
// at its word, and one that does not say how the words fit, at its
// confidence.
//
// A negation before a phrase makes it part of the request ("don't send it"),
// but some voices' "don't" is heard as "down", "done" or "found", and a false
// end loses what the user meant while a missed one only costs the pause. So
// a phrase also ends nothing when the recogniser held a negation possible at
// the word before it, by the words it also held possible there
// (`WordReading`): then the pause ends the turn, and the phrase stays in the
// text as part of the request. A word it was sure of is taken at its word:
// "scroll down, send it" ends the turn.
//
// Pure: called on the main thread, keeps no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "turn/word_reading.h"

namespace px {

// How sure the recogniser must be of the phrase: the mean of its words'
// posterior probabilities. Chosen by measurement (bench/README.md).
inline constexpr double kEndPhraseConfidence = 0.15;

// How much worse than the other settled words a phrase of one word may fit
// the sound: its acoustic score per frame over theirs (`relativeFits`).
// Chosen by measurement (bench/README.md).
inline constexpr double kOneWordPhraseFit = 1.3;

// How likely the recogniser must have found a negation at the word before a
// phrase for the phrase to end nothing: the posteriors of the negations among
// that word's readings, summed. Chosen by measurement (bench/README.md).
inline constexpr double kNegationReading = 0.05;

// How sure the recogniser is of the end phrase that `text` ends in: the
// mean confidence of its words; absent when `text` ends in none, or its
// words are not settled.
std::optional<double> endPhraseConfidence(const Regex& endPhrase, std::string_view text,
                                          const std::vector<double>& endConfidence);

// The text the turn ends with, as `stripEndPhrase` cuts it, when `text` ends
// in an end phrase that the recogniser is at least `threshold` sure of (as
// `endPhraseConfidence` says) and, for a phrase of one word, that fits the
// sound no worse than `kOneWordPhraseFit` beside the other settled words;
// or when `text` ends in such a phrase of several words and then one plain
// word less sure than `threshold` (cut with the phrase); absent otherwise.
// `endConfidence` is the result's (`RecognitionResult::endConfidence`):
// one value for each settled word at the end, the last word last; empty
// while the end is a first guess; absent when the recogniser does not say.
// `endFit` is the result's (`RecognitionResult::endFit`), of the same
// words; empty when the recogniser does not say. `endReadings` is the
// result's (`RecognitionResult::endReadings`), of the same words; a phrase
// whose word before it held a negation possible (`negationHeldPossible`)
// ends nothing.
std::optional<std::string> heardEndPhrase(const Regex& endPhrase, std::string_view text,
                                          const std::optional<std::vector<double>>& endConfidence,
                                          const std::vector<double>& endFit = {},
                                          const std::vector<std::vector<WordReading>>& endReadings = {},
                                          double threshold = kEndPhraseConfidence);

// Whether `text` ends in an end phrase whose word before it, a settled word
// of the same stretch of speech, had negations ("don't", "not", "never")
// among its readings at least `kNegationReading` likely in all; when that
// word is an adverb of
// `kEndPhraseNegationAdverbs` ("don't just send it"), the word before the
// adverb is judged so instead. The commas and full stops of the text count
// for nothing here: the recogniser heard no mark. False when the recogniser
// does not say (`endReadings` not of the `endConfidence` words), or the
// word judged is not among the settled ones.
bool negationHeldPossible(const Regex& endPhrase, std::string_view text,
                          const std::optional<std::vector<double>>& endConfidence,
                          const std::vector<std::vector<WordReading>>& endReadings);

}  // namespace px
