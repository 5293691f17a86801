// Pronunciation dictionaries as the engine reads them: a line per word, the
// word and then its phones, separated by white space. The program reads its
// extra dictionary to add the words the engine lacks, and the one the engine
// starts with (its own cut to the models' words) for the word that skimming
// searches for and for the words it knows (which of a workspace's names need
// pronunciations); and the language model's markers need no pronunciation.
//
// Any thread; a dictionary is read whole when asked for and not kept.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/status.h"

namespace px {

struct Pronunciation {
  std::string word;
  std::string phones;  // separated by single spaces
};

// Every word of the dictionary at `path` with its phones, in file order
// (blank lines are skipped); or an error naming the file, when it cannot be
// read or a word has no phones.
StatusOr<std::vector<Pronunciation>> readPronunciations(const std::string& path);

// The words of the dictionary at `path`, each once (an alternate, "read(2)",
// as its base word), without their phones; empty when it cannot be read.
std::unordered_set<std::string> dictionaryWords(const std::string& path);

// The first word of the dictionary at `path`, or nothing when it cannot be
// read or holds no word.
std::optional<std::string> firstWord(const std::string& path);

// Whether a word of a language model must be in the dictionary: all but its
// sentence markers and its unknown word.
bool needsPronunciation(const std::string& word);

}  // namespace px
