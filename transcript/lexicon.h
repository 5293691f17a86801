// The coding lexicon: the terms users say to a coding agent ("json",
// "typescript", "cplusplus"), as the recogniser writes them (the token) and as
// users read them (the written form, "JSON", "TypeScript", "C++").
//
// The file is UTF-8 text, one term per line, four TAB-separated columns:
// token, written form, kinds (comma-separated; `ext` marks a file extension
// that may follow "dot" in a file name) and the spoken ways (separated by
// " | ", each lower-case words, capital letters spelled one by one, or the
// two in one way, "D S store"). Lines
// that start with `#` and blank lines are skipped. The installed file is
// `share/px-listen/<locale>/lexicon.tsv`, beside the domain language model.
//
// Plain values: any thread may parse, load or read one. The recogniser loads
// its lexicon once, on its worker thread, before it decodes anything.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/status.h"

namespace px {

struct LexiconTerm {
  std::string token;                // lower-case ASCII letters, digits and '_'
  std::string written;              // printable UTF-8, no TAB
  std::vector<std::string> kinds;   // "language", "format", "ext", ...
  std::vector<std::string> spoken;  // "jay son", "J S O N"
  int line = 0;                     // where it stands in its file (1-based)
};

// The terms, sorted by token; no token appears twice. `protectedWords` are
// the words of the end phrases (given by the caller, from turn/'s one list):
// no term may be one, and formatting never changes one where it may be part
// of an end phrase at the text's end, so that the end-phrase rule finds them
// after it. Sorted. `endPhrases` are those phrases, each as its words; without
// them every protected word is left as it is.
struct Lexicon {
  std::vector<LexiconTerm> terms;
  std::vector<std::string> protectedWords;
  std::vector<std::vector<std::string>> endPhrases;
  size_t longestToken = 0;  // in bytes: no spelling letter by letter is longer
  // The names of the user's project that the recogniser hears as words of
  // their own, spelt as the project writes them ("fetchAvatarUrl",
  // "main.cc"): formatting writes each exactly as it stands.
  std::unordered_set<std::string> projectNames;
};

// The words of `phrases` ("send it" gives "send" and "it"), sorted, each once.
std::vector<std::string> wordsOf(std::span<const std::string_view> phrases);

// `protectedWords` and `endPhrases` of a lexicon, from the end phrases.
void protectEndPhrases(Lexicon& lexicon, std::span<const std::string_view> phrases);

// A written form is at most this many times as long as its token, in bytes,
// so that formatting keeps a small bound on its output's length.
inline constexpr size_t kMaxWrittenGrowth = 3;

// Parses the text of a lexicon file. A malformed line makes it an error whose
// message names `fileName` and the line ("lexicon.tsv:12: ..."), as does a
// token given twice or one that is a word the program reads in transcripts
// itself (a word of one of `endPhrases`, a number word, "dot", "i").
StatusOr<Lexicon> parseLexicon(std::string_view text, const std::string& fileName,
                               std::span<const std::string_view> endPhrases);

// Reads and parses the file at `path`; an error when it cannot be read or is
// malformed.
StatusOr<Lexicon> loadLexicon(const std::string& path, std::span<const std::string_view> endPhrases);

// Where a locale's lexicon is installed, under the program's data folder
// (platform/data_directory.h); `localeName` is the engine's ("en-us").
std::string lexiconPath(const std::string& dataDirectory, const std::string& localeName);

// The term whose token is `token`, or null.
const LexiconTerm* findTerm(const Lexicon& lexicon, std::string_view token);

// Whether `term` may follow "dot" in a file name.
bool isExtension(const LexiconTerm& term);

// The words that no token may be: they are read by the formatting rules
// (numbers, "dot", "i"), or they are `lexicon`'s protected words.
bool isReservedWord(const Lexicon& lexicon, std::string_view word);

// Whether formatting must leave `word` as it is: a word of an end phrase.
bool isProtectedWord(const Lexicon& lexicon, std::string_view word);

}  // namespace px
