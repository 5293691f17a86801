// End phrases: a spoken "over", "send it" and the like at the very end of a
// transcript ends the turn, and is cut from the text.
//
// `kEndPhrases` is the one list of them: the pattern below is made from it,
// and so are the words the coding lexicon may not hold (transcript/), the
// corpus's end-phrase slot and the benches' lists (resources/end_phrases.py
// reads this header). `kEndPhrasePattern` is compiled once at start-up,
// case-insensitive, into the process's `endPhrase`. `stripEndPhrase` is
// called on the main thread; it keeps no state.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace px {

// In the order of the pattern's group. No phrase is the ending of another.
inline constexpr std::array<std::string_view, 11> kEndPhrases = {
    "over", "that's it", "that is it", "that's all", "that is all", "go ahead", "send it",
    "you can start", "start now", "done pellix", "okay pellix"};

// The pattern around the group of phrases.
inline constexpr std::string_view kEndPhrasePatternHead = "[,.\\s]*\\b(";
inline constexpr std::string_view kEndPhrasePatternTail = ")[.!]?\\s*$";

// A phrase directly after one of these words, with only white space between,
// is part of the request ("please don't send it"), not the end of the turn.
// "do not" ends in "not"; a flag counts by its last part (`--never`,
// `--do-not`).
inline constexpr std::array<std::string_view, 4> kEndPhraseNegations = {"don't", "dont", "not",
                                                                        "never"};

// Words that leave a negation's hold on the phrase after them ("don't just
// send it", "never ever go ahead"): a phrase after one of them, itself
// directly after a negation, is part of the request too.
inline constexpr std::array<std::string_view, 6> kEndPhraseNegationAdverbs = {"just",   "even",     "ever",
                                                                              "really", "actually", "simply"};

namespace end_phrase_detail {
constexpr size_t patternSize() {
  size_t size = kEndPhrasePatternHead.size() + kEndPhrasePatternTail.size();
  for (std::string_view phrase : kEndPhrases) size += phrase.size() + 1;
  return size - 1;  // no bar after the last
}
inline constexpr auto kPattern = [] {
  std::array<char, patternSize()> out{};
  size_t at = 0;
  auto put = [&](std::string_view s) {
    for (char c : s) out[at++] = c;
  };
  put(kEndPhrasePatternHead);
  for (size_t i = 0; i < kEndPhrases.size(); ++i) {
    if (i > 0) put("|");
    put(kEndPhrases[i]);
  }
  put(kEndPhrasePatternTail);
  return out;
}();
}  // namespace end_phrase_detail

// "[,.\s]*\b(over|that's it|...|okay pellix)[.!]?\s*$"
inline constexpr std::string_view kEndPhrasePattern{end_phrase_detail::kPattern.data(),
                                                    end_phrase_detail::kPattern.size()};

// The text before a trailing end phrase, trimmed of spaces and tabs at both
// ends (possibly empty), or absent when `text` does not end in an end phrase
// or the phrase directly follows a negation, or an adverb of
// `kEndPhraseNegationAdverbs` that directly follows one.
std::optional<std::string> stripEndPhrase(const Regex& endPhrase, std::string_view text);

}  // namespace px
