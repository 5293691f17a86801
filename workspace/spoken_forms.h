// How programmers say a name of their project, and how a name is found
// again in what was heard.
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
#include <unordered_map>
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

// Heard words to names: each way of saying a name, mapped to the name.
struct NameTable {
  std::unordered_map<std::string, std::string> byPhrase;
  // Names said as one dictionary word ("utils"): taken only as a part of a
  // path, next to "slash".
  std::unordered_map<std::string, std::string> byWord;
  size_t longestPhrase = 0;  // in words
};

// A table over `names` (best first, each with its spoken forms). A phrase
// two names share goes to the first. A phrase of one dictionary word counts
// only in a path: alone it is ordinary speech far more often than a name
// ("service" must not become "Service").
NameTable makeNameTable(const std::vector<std::pair<std::string, std::vector<std::string>>>& names,
                        const SpeechContext& context);

// `heard` (words separated by spaces) with every run of words that says a
// name written as the name: the longest run first, from the left; names
// said with "slash" between them are joined as a path ("src slash main dot
// c c" "src/main.cc", as much of a path as was said). Words are compared in
// lower case; the other words are kept as they are.
std::string writeNames(const NameTable& table, std::string_view heard);

}  // namespace px
