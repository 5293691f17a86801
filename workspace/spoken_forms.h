// How programmers say a name of their project.
//
// A name is cut into parts at case changes, digits, underscores, dashes,
// dots and slashes ("HTTPClient_v2.ts": HTTP, Client, v, 2, ., ts); each part
// is said as the coding lexicon says it, as a word when the engine's
// dictionary has it, letter by letter when it is an acronym or a cluster of
// consonants ("cfg" "c f g"), or as a new word of its own ("kwargs"), which
// then needs a pronunciation (pronunciation.h). A dot is "dot", a slash
// "slash"; underscores and dashes are not said.
//
// Pure functions over the dictionary and lexicon given as `SpeechContext`;
// callable from any thread that may call those.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace px {

struct SpeechContext {
  // Whether the engine's dictionary has this lower-case word.
  std::function<bool(std::string_view word)> isWord;
  // The ways the coding lexicon says a lower-case term ("json": "jason",
  // "j s o n"); empty when it is no term of the lexicon.
  std::function<std::vector<std::string>(std::string_view term)> termWays;
};

// The parts of `name`, in order, separators other than '.' and '/' left out.
std::vector<std::string> nameParts(std::string_view name);

// The ways `name` is said, most likely first, at most `limit`: each a phrase
// of lower-case words joined by single spaces. Empty for a name with no part
// that can be said.
std::vector<std::string> spokenForms(std::string_view name, const SpeechContext& context,
                                     size_t limit = 4);

// The words of `phrases` that the dictionary lacks (single letters and
// number words aside): the ones that need a pronunciation. Each once.
std::vector<std::string> newWords(const std::vector<std::string>& phrases, const SpeechContext& context);

}  // namespace px
