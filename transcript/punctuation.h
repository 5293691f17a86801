// Punctuation of a live transcript: where a dictated request's sentences end,
// whether each is a question, and where a comma goes, decided from the words
// and from the pauses between the recogniser's utterances.
//
// The hidden-event approach: each boundary between two words holds nothing,
// a comma or a sentence end, unseen; the words and events together are
// scored by an n-gram model trained on punctuated text
// (event_language_model.h), and each event by the pause at its boundary (a
// long pause after a complete clause is a sentence end, a boundary inside an
// utterance rarely is). The best sequence of events is searched with a beam
// over the model's histories. A sentence end is a question mark when the
// sentence is worded as a question ("why does ...", "can you ...", "is there
// ...", "what time does ..."), else a full stop; a question may end in a
// preposition at a long pause ("where does it come from?"). A clause that
// opens with a subordinator ("if the input is empty") leads up to the main
// clause after it: a comma ends it, not a sentence end.
//
// A mark stands only where the caller allows one (never inside a name, a
// path, a number, a flag or a term, whose spoken words the caller knows),
// never after a word that leaves the clause open when an end phrase follows
// ("don't send it" stays as it is), and never before the end of a text
// whose end is still a guess. A text whose end is settled (a pause follows
// it) has its last sentence closed; a trailing end phrase is set off by a
// comma or a sentence end before it, and closed with a full stop ("Please
// rename this function, over."), never a question mark, so that the
// end-phrase rule finds it.
//
// Pure functions: any thread, no state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transcript/event_language_model.h"

namespace px {

enum class Mark : uint8_t { none, comma, fullStop, questionMark };

// The pause after a word that is still going on: the text's end is settled
// and nothing has been heard after it yet.
inline constexpr double kPauseGoesOn = 1e9;

struct SpokenWords {
  std::span<const std::string> words;  // lower case, as the recogniser writes them
  // The seconds of silence after each word: 0 inside an utterance, the pause
  // between two utterances, kPauseGoesOn after the last word of a settled
  // text. Missing entries count as 0.
  std::span<const double> pauseAfter;
  // Whether a mark may stand after each word; missing entries allow one.
  std::span<const bool> markable;
  // The text's end is settled: its last sentence is closed.
  bool endSettled = false;
};

struct PunctuationRules {
  const EventLanguageModel* model = nullptr;
  // The end phrases ("over", "send it"), the words after which a phrase
  // is part of the request ("don't"), and those that may stand between the
  // two ("don't just send it").
  std::span<const std::string_view> endPhrases;
  std::span<const std::string_view> negations;
  std::span<const std::string_view> negationAdverbs = {};
};

// The mark after each word of `spoken`.
std::vector<Mark> punctuate(const SpokenWords& spoken, const PunctuationRules& rules);

// Whether `sentence` (its words, lower case, and the mark after each) is
// worded as a question.
bool isWordedAsQuestion(std::span<const std::string> sentence, std::span<const Mark> marks);

// How much a pause of `seconds` at a boundary speaks for an event there, as
// a log10 weight added to the model's score.
double sentenceEndWeight(double seconds);
double commaWeight(double seconds);
// And against no mark there.
double noneWeight(double seconds);

}  // namespace px
