#include "turn/heard_end_phrase.h"

#include <algorithm>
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
  double likely = 0;
  for (const WordReading& reading : endReadings[endReadings.size() - words - 1]) {
    const std::string word = toLowerCase(reading.word);
    if (std::find(kEndPhraseNegations.begin(), kEndPhraseNegations.end(), word) != kEndPhraseNegations.end()) {
      likely += reading.posterior;
    }
  }
  return likely >= kNegationReading;
}

std::optional<std::string> heardEndPhrase(const Regex& endPhrase, std::string_view text,
                                          const std::optional<std::vector<double>>& endConfidence,
                                          const std::vector<double>& endFit,
                                          const std::vector<std::vector<WordReading>>& endReadings,
                                          double threshold) {
  std::optional<std::string> before = stripEndPhrase(endPhrase, text);
  if (!before || !endConfidence) return before;
  const std::optional<double> sure = endPhraseConfidence(endPhrase, text, *endConfidence);
  if (!sure || *sure < threshold) return std::nullopt;
  if (endFit.size() == endConfidence->size() && !endFit.empty() && endPhraseWords(endPhrase, text) == 1 &&
      endFit.back() > kOneWordPhraseFit) {
    return std::nullopt;
  }
  if (negationHeldPossible(endPhrase, text, endConfidence, endReadings)) return std::nullopt;
  return before;
}

}  // namespace px
