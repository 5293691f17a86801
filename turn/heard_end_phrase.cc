#include "turn/heard_end_phrase.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <numeric>

#include "turn/end_phrase.h"

namespace px {
namespace {

// The words of the phrase as the pattern matched it: runs of what is
// neither white space nor the commas, full stops and exclamation marks
// around it.
size_t phraseWords(std::string_view match) {
  size_t words = 0;
  bool inWord = false;
  for (char c : match) {
    const bool gap = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
                     c == ',' || c == '.' || c == '!';
    if (!gap && !inWord) ++words;
    inWord = !gap;
  }
  return words;
}

// How many words the end phrase that `text` ends in has; 0 for none.
size_t endPhraseWords(const Regex& endPhrase, std::string_view text) {
  const std::optional<Match> match = endPhrase.firstMatch(text);
  return match ? phraseWords(text.substr(match->begin)) : 0;
}

bool isWhiteSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// `text` without its last word and the white space and commas before it,
// when that word is a plain word (letters and apostrophes, then perhaps a
// full stop, a question mark or an exclamation mark), which the transcript
// step writes as the one word the recogniser heard; absent otherwise, or
// when `text` has no other word.
std::optional<std::string_view> withoutLastPlainWord(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && isWhiteSpaceChar(text[end - 1])) --end;
  if (end > 0 && (text[end - 1] == '.' || text[end - 1] == '?' || text[end - 1] == '!')) --end;
  size_t begin = end;
  while (begin > 0 && (std::isalpha(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '\'')) --begin;
  if (begin == end || (begin > 0 && !isWhiteSpaceChar(text[begin - 1]))) return std::nullopt;
  while (begin > 0 && (isWhiteSpaceChar(text[begin - 1]) || text[begin - 1] == ',')) --begin;
  if (begin == 0) return std::nullopt;
  return text.substr(0, begin);
}

template <size_t N>
bool isOneOf(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The last two words of `text` before the `phraseWords` words of its end
// phrase (fewer when it has fewer), lower case and without the commas, full
// stops, question marks and exclamation marks around them, the last last.
std::vector<std::string> plainWordsBefore(std::string_view text, size_t phraseWords) {
  std::vector<std::string_view> all;
  for (size_t at = 0; at < text.size();) {
    while (at < text.size() && isWhiteSpaceChar(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && !isWhiteSpaceChar(text[at])) ++at;
    std::string_view word = text.substr(start, at - start);
    while (!word.empty() && std::string_view(",.?!").find(word.back()) != std::string_view::npos) {
      word.remove_suffix(1);
    }
    while (!word.empty() && std::string_view(",.?!").find(word.front()) != std::string_view::npos) {
      word.remove_prefix(1);
    }
    if (!word.empty()) all.push_back(word);
  }
  std::vector<std::string> out;
  if (all.size() <= phraseWords) return out;
  const size_t end = all.size() - phraseWords;
  for (size_t i = end >= 2 ? end - 2 : 0; i < end; ++i) out.push_back(toLowerCase(all[i]));
  return out;
}

// Whether the phrase that `text` ends in passes: sure enough on the whole,
// and a phrase of one word fits the sound well enough.
bool endPhrasePasses(const Regex& endPhrase, std::string_view text, const std::vector<double>& endConfidence,
            const std::vector<double>& endFit, double threshold) {
  const std::optional<double> sure = endPhraseConfidence(endPhrase, text, endConfidence);
  if (!sure || *sure < threshold) return false;
  return !(endFit.size() == endConfidence.size() && !endFit.empty() && endPhraseWords(endPhrase, text) == 1 &&
           endFit.back() > kOneWordPhraseFit);
}

}  // namespace

std::optional<double> endPhraseConfidence(const Regex& endPhrase, std::string_view text,
                                          const std::vector<double>& endConfidence) {
  const size_t words = endPhraseWords(endPhrase, text);
  if (words == 0 || endConfidence.size() < words) return std::nullopt;
  const auto first = endConfidence.end() - static_cast<std::ptrdiff_t>(words);
  return std::accumulate(first, endConfidence.end(), 0.0) / static_cast<double>(words);
}

bool negationHeldPossible(const Regex& endPhrase, std::string_view text,
                          const std::optional<std::vector<double>>& endConfidence,
                          const std::vector<std::vector<WordReading>>& endReadings) {
  if (!endConfidence || endReadings.size() != endConfidence->size()) return false;
  const size_t words = endPhraseWords(endPhrase, text);
  if (words == 0 || endReadings.size() <= words) return false;
  const std::vector<std::string> before = plainWordsBefore(text, words);
  if (before.empty()) return false;
  // The place a negation would hold: before the phrase, or before an adverb
  // there.
  size_t back = 1;
  if (before.size() >= 2 && isOneOf(kEndPhraseNegationAdverbs, before.back())) back = 2;
  if (endReadings.size() < words + back) return false;
  double likely = 0;
  for (const WordReading& reading : endReadings[endReadings.size() - words - back]) {
    if (isOneOf(kEndPhraseNegations, toLowerCase(reading.word))) likely += reading.posterior;
  }
  return likely >= kNegationReading;
}

std::optional<std::string> heardEndPhrase(const Regex& endPhrase, std::string_view text,
                                          const std::optional<std::vector<double>>& endConfidence,
                                          const std::vector<double>& endFit,
                                          const std::vector<std::vector<WordReading>>& endReadings,
                                          double threshold) {
  std::optional<std::string> before = stripEndPhrase(endPhrase, text);
  if (!endConfidence) return before;
  if (before) {
    if (!endPhrasePasses(endPhrase, text, *endConfidence, endFit, threshold)) return std::nullopt;
    if (negationHeldPossible(endPhrase, text, endConfidence, endReadings)) return std::nullopt;
    return before;
  }
  // A settled phrase of several words, then one word the recogniser is
  // unsure of: judged as if that word were not there.
  const std::vector<double>& sure = *endConfidence;
  if (sure.size() < 2 || sure.back() >= threshold) return std::nullopt;
  const std::optional<std::string_view> head = withoutLastPlainWord(text);
  if (!head || endPhraseWords(endPhrase, *head) < 2) return std::nullopt;
  const std::vector<double> headSure(sure.begin(), sure.end() - 1);
  const std::vector<double> headFit =
      endFit.size() == sure.size() ? std::vector<double>(endFit.begin(), endFit.end() - 1) : std::vector<double>{};
  if (!endPhrasePasses(endPhrase, *head, headSure, headFit, threshold)) return std::nullopt;
  const std::vector<std::vector<WordReading>> headReadings =
      endReadings.size() == sure.size()
          ? std::vector<std::vector<WordReading>>(endReadings.begin(), endReadings.end() - 1)
          : std::vector<std::vector<WordReading>>{};
  if (negationHeldPossible(endPhrase, *head, headSure, headReadings)) return std::nullopt;
  return stripEndPhrase(endPhrase, *head);
}

}  // namespace px
