// End phrases: the text before the leftmost match of the end-phrase pattern,
// unless the phrase is negated.

#include "turn/end_phrase.h"

#include <algorithm>

namespace px {
namespace {

// The Unicode White_Space characters, as the pattern's "\s" knows them.
bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

size_t codePointSize(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

// Whether the run of commas, full stops and white space that opens the
// match (at `begin`) is white space only: a comma or a full stop between a
// negation and the phrase separates them ("don't. Send it.").
bool onlyWhiteSpaceBeforePhrase(std::string_view text, size_t begin) {
  for (size_t at = begin; at < text.size();) {
    if (text[at] == ',' || text[at] == '.') return false;
    if (!isWhiteSpace(firstCodePoint(text.substr(at)))) return true;  // the phrase begins
    at += codePointSize(static_cast<unsigned char>(text[at]));
  }
  return true;
}

// The word that ends `before` (which ends in no white space), lower case,
// with U+2019 for an apostrophe read as U+0027 (the recogniser writes the
// latter; a typed text may hold the former).
std::string lastWord(std::string_view before) {
  size_t start = before.size();
  while (start > 0) {
    size_t lead = start - 1;
    while (lead > 0 && (static_cast<unsigned char>(before[lead]) & 0xC0) == 0x80) --lead;
    if (isWhiteSpace(firstCodePoint(before.substr(lead)))) break;
    start = lead;
  }
  std::string word = toLowerCase(before.substr(start));
  for (size_t quote; (quote = word.find("\xE2\x80\x99")) != std::string::npos;)
    word.replace(quote, 3, "'");
  return word;
}

}  // namespace

std::optional<std::string> stripEndPhrase(const Regex& endPhrase, std::string_view text) {
  const std::optional<Match> match = endPhrase.firstMatch(text);
  if (!match) return std::nullopt;
  const std::string_view before = text.substr(0, match->begin);
  if (!before.empty() && onlyWhiteSpaceBeforePhrase(text, match->begin)) {
    const std::string word = lastWord(before);
    if (std::find(kEndPhraseNegations.begin(), kEndPhraseNegations.end(), word) !=
        kEndPhraseNegations.end()) {
      return std::nullopt;
    }
  }
  return trimSpacesAndTabs(before);
}

}  // namespace px
