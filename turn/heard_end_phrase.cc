#include "turn/heard_end_phrase.h"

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

}  // namespace

std::optional<double> endPhraseConfidence(const Regex& endPhrase, std::string_view text,
                                          const std::vector<double>& endConfidence) {
  const std::optional<Match> match = endPhrase.firstMatch(text);
  if (!match) return std::nullopt;
  const size_t words = phraseWords(text.substr(match->begin));
  if (words == 0 || endConfidence.size() < words) return std::nullopt;
  const auto first = endConfidence.end() - static_cast<std::ptrdiff_t>(words);
  return std::accumulate(first, endConfidence.end(), 0.0) / static_cast<double>(words);
}

std::optional<std::string> heardEndPhrase(const Regex& endPhrase, std::string_view text,
                                          const std::optional<std::vector<double>>& endConfidence,
                                          double threshold) {
  std::optional<std::string> before = stripEndPhrase(endPhrase, text);
  if (!before || !endConfidence) return before;
  const std::optional<double> sure = endPhraseConfidence(endPhrase, text, *endConfidence);
  if (!sure || *sure < threshold) return std::nullopt;
  return before;
}

}  // namespace px
