// The coding lexicon: parsing its file line by line, strictly, so that a
// mistake in the shipped file shows as an error with its line rather than as
// a term that is quietly never written.

#include "transcript/lexicon.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "platform/text.h"

namespace px {
namespace {

// A kind in the file must be spelled exactly as here. The array's size must match the list: a slot
// left over would hold an empty name, and a line with an empty kinds column would then pass.
constexpr std::array<std::string_view, 16> kKinds = {
    "language", "runtime", "tool", "format", "ext",     "protocol", "web",  "git",
    "shell",    "test",    "ci",   "cloud",  "library", "acronym",  "file", "word"};

// The number words and the joining words that formatting reads, and "i": a
// term with one of these as its token would change what those rules see.
// (The end phrases' words are the lexicon's protected words.)
constexpr std::array<std::string_view, 42> kReserved = {
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
    "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen",
    "nineteen", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety",
    "hundred", "thousand", "million", "billion", "trillion", "point", "percent", "and", "dot",
    "i", "i'm", "i'll", "i've", "i'd"};

// Keeps empty parts, so "a,,b" gives three and an empty text gives one empty part; the checks on
// columns, kinds and spoken ways count on seeing them. The separator must not be empty, or the
// loop would never end.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + separator.size());
  }
}

// Compares against ASCII ranges, so the result does not depend on the locale. "utf8" passes, "2fa"
// and "c++" do not.
bool isToken(std::string_view s) {
  if (s.empty() || s[0] < 'a' || s[0] > 'z') return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool isPrintable(std::string_view s) {
  if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
  // Text that the repair would change is refused rather than quietly altered.
  if (repairUtf8(s) != s) return false;
  return std::none_of(s.begin(), s.end(), [](char c) {
    // Bytes above 0x7F may be negative as plain char and would then count as control characters;
    // as unsigned they pass.
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// Lower-case dictionary words ("jay son"), capital letters spelled one by
// one ("J S O N"), or the two in one way ("D S store"), separated by single
// spaces. Beside spelled letters a word has two letters at least, so that a
// letter typed in lower case among capitals ("S q L") is refused, not taken
// for the word "q".
bool isSpokenWay(std::string_view way) {
  // Two spaces in a row, or one at an end, leave an empty word here, which is neither a capital
  // nor a word, so the way is refused.
  const std::vector<std::string> words = split(way, " ");
  const auto isCapital = [](const std::string& w) { return w.size() == 1 && w[0] >= 'A' && w[0] <= 'Z'; };
  const auto isWord = [](const std::string& w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '\''; });
  };
  // The two-letter rule applies only when some word is a capital, so "a p i" in lower case still
  // passes as three words.
  const bool spelled = std::any_of(words.begin(), words.end(), isCapital);
  return std::all_of(words.begin(), words.end(), [&](const std::string& w) {
    return isCapital(w) || (isWord(w) && (!spelled || w.size() >= 2));
  });
}

// The term on one line, or what is wrong with it.
StatusOr<LexiconTerm> parseLine(std::string_view line, const Lexicon& lexicon) {
  // Stops at the first fault, checking the columns from left to right. The lexicon passed in must
  // already hold its protected words, since the token and the spoken ways are checked against
  // them. The term's line number is left for the caller to set. An extra TAB, even at the end of
  // the line, makes a fifth column and is an error.
  const std::vector<std::string> columns = split(line, "\t");
  if (columns.size() != 4) {
    return Status::error("expected 4 TAB-separated columns (token, written, kinds, spoken), found " +
                         std::to_string(columns.size()));
  }
  LexiconTerm term;
  term.token = columns[0];
  term.written = columns[1];
  if (!isToken(term.token)) {
    return Status::error("the token \"" + term.token +
                         "\" is not lower-case ASCII letters, digits and '_' starting with a letter");
  }
  if (isReservedWord(lexicon, term.token)) {
    return Status::error("the token \"" + term.token +
                         "\" is a word the program reads itself (an end phrase, a number, \"dot\")");
  }
  if (!isPrintable(term.written)) {
    return Status::error("the written form of \"" + term.token +
                         "\" is empty, has spaces at an end, or is not printable UTF-8");
  }
  // Both lengths are in bytes, so a letter outside ASCII counts more than once. The token is known
  // not to be empty by now.
  if (term.written.size() > kMaxWrittenGrowth * term.token.size()) {
    return Status::error("the written form of \"" + term.token + "\" is more than " +
                         std::to_string(kMaxWrittenGrowth) + " times as long as its token");
  }
  term.kinds = split(columns[2], ",");
  for (const std::string& kind : term.kinds) {
    if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end())
      return Status::error("unknown kind \"" + kind + "\"");
  }
  // The bar needs a space on both sides. Without them "a|b" stays one way and is refused below, as
  // '|' belongs to no word.
  term.spoken = split(columns[3], " | ");
  for (size_t i = 0; i < term.spoken.size(); ++i) {
    const std::string& way = term.spoken[i];
    if (!isSpokenWay(way)) {
      return Status::error("the spoken way \"" + way +
                           "\" is neither lower-case words nor capital letters spelled out, nor the two");
    }
    // Said so, the term would change what the end-phrase rule hears.
    for (const std::string& word : split(way, " ")) {
      // Only the end phrases' words are barred here, not the whole reserved list: a number word or
      // "dot" may be part of a spoken way though it cannot be a token.
      if (isProtectedWord(lexicon, word))
        return Status::error("the spoken way \"" + way + "\" holds a word of an end phrase");
    }
    // Looks only at the ways before this one, so a repeat is reported at its second place.
    if (std::find(term.spoken.begin(), term.spoken.begin() + static_cast<long>(i), way) !=
        term.spoken.begin() + static_cast<long>(i)) {
      return Status::error("the spoken way \"" + way + "\" of \"" + term.token + "\" is listed twice");
    }
  }
  return term;
}

}  // namespace

// Sorted and without repeats, as the binary search in `isProtectedWord` needs. Empty parts from
// doubled spaces are dropped.
std::vector<std::string> wordsOf(std::span<const std::string_view> phrases) {
  std::vector<std::string> words;
  for (std::string_view phrase : phrases) {
    for (std::string& word : split(phrase, " "))
      if (!word.empty()) words.push_back(std::move(word));
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// Replaces whatever phrases were set before, keeping the words both as one sorted set and phrase
// by phrase in spoken order. Terms already in the lexicon are not checked again, so it has to run
// before the lines are parsed.
void protectEndPhrases(Lexicon& lexicon, std::span<const std::string_view> phrases) {
  lexicon.protectedWords = wordsOf(phrases);
  lexicon.endPhrases.clear();
  for (std::string_view phrase : phrases) {
    std::vector<std::string> words;
    for (std::string& word : split(phrase, " "))
      if (!word.empty()) words.push_back(std::move(word));
    lexicon.endPhrases.push_back(std::move(words));
  }
}

// Compares exactly, so upper and lower case differ.
bool isProtectedWord(const Lexicon& lexicon, std::string_view word) {
  return std::binary_search(lexicon.protectedWords.begin(), lexicon.protectedWords.end(), word);
}

bool isReservedWord(const Lexicon& lexicon, std::string_view word) {
  // A linear search, because `kReserved` is grouped by meaning and not sorted.
  return std::find(kReserved.begin(), kReserved.end(), word) != kReserved.end() ||
         isProtectedWord(lexicon, word);
}

bool isExtension(const LexiconTerm& term) {
  return std::find(term.kinds.begin(), term.kinds.end(), "ext") != term.kinds.end();
}

// Sets the end phrases first, as each line is checked against them, then parses line by line and
// gives up at the first error. Sorting by token comes last; it serves both the search for repeated
// tokens and the lookup in `findTerm`.
StatusOr<Lexicon> parseLexicon(std::string_view text, const std::string& fileName,
                               std::span<const std::string_view> endPhrases) {
  Lexicon lexicon;
  protectEndPhrases(lexicon, endPhrases);
  int number = 0;
  for (std::string line : split(text, "\n")) {
    // Counted before blank lines and comments are skipped, so the numbers in errors are those of
    // the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A comment needs its '#' in the very first column; after a space the line is parsed as a
    // term. Blank lines are tested first, so `line[0]` is read only when there is a character.
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    StatusOr<LexiconTerm> term = parseLine(line, lexicon);
    if (!term.ok()) return term.status().withContext(fileName + ":" + std::to_string(number) + ": ");
    term->line = number;
    lexicon.longestToken = std::max(lexicon.longestToken, term->token.size());
    lexicon.terms.push_back(std::move(*term));
  }
  // Stable, so that of two equal tokens the one from the later line stays second and the error
  // below names it.
  std::stable_sort(lexicon.terms.begin(), lexicon.terms.end(),
                   [](const LexiconTerm& a, const LexiconTerm& b) { return a.token < b.token; });
  for (size_t i = 1; i < lexicon.terms.size(); ++i) {
    const LexiconTerm& earlier = lexicon.terms[i - 1];
    const LexiconTerm& later = lexicon.terms[i];
    if (earlier.token == later.token) {
      return Status::error(fileName + ":" + std::to_string(later.line) + ": the token \"" +
                           later.token + "\" was given already on line " +
                           std::to_string(earlier.line));
    }
  }
  return lexicon;
}

StatusOr<Lexicon> loadLexicon(const std::string& path, std::span<const std::string_view> endPhrases) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::error("The lexicon " + path + " could not be read.");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The iterators stop alike at the end of the file and at a read error; this tells the two apart,
  // so a partly read file is not parsed as a shorter lexicon.
  if (in.bad()) return Status::error("The lexicon " + path + " could not be read.");
  return parseLexicon(text, path, endPhrases);
}

std::string lexiconPath(const std::string& dataDirectory, const std::string& localeName) {
  return dataDirectory + "/" + localeName + "/lexicon.tsv";
}

// Needs the terms sorted by token, as `parseLexicon` leaves them. The result points into
// `lexicon.terms` and holds only while that vector is unchanged; null means no such token.
const LexiconTerm* findTerm(const Lexicon& lexicon, std::string_view token) {
  auto at = std::lower_bound(
      lexicon.terms.begin(), lexicon.terms.end(), token,
      [](const LexiconTerm& term, std::string_view t) { return term.token < t; });
  // The search gives the first token not less than the one wanted, which may be a different one,
  // hence the comparison.
  return at != lexicon.terms.end() && at->token == token ? &*at : nullptr;
}

}  // namespace px
