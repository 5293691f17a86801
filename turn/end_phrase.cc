// End phrases: the text before the leftmost match of the end-phrase pattern,
// unless the phrase is negated (directly, or through an adverb).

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

// The length of the white-space character that ends `text` at `end`, 0 for
// none. Read from the end, byte by byte, so that a bad byte before it (a
// lone continuation byte) is a character of the word, as it is for the
// pattern.
size_t whiteSpaceEndingAt(std::string_view text, size_t end) {
  const auto byte = [&](size_t back) { return static_cast<unsigned char>(text[end - back]); };
  if (end >= 1 && byte(1) < 0x80) return isWhiteSpace(byte(1)) ? 1 : 0;
  if (end >= 2 && byte(2) == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
  if (end >= 3 && byte(3) >= 0xE1 && byte(3) <= 0xE3) {
    const char32_t c = (static_cast<char32_t>(byte(3) & 0x0F) << 12) |
                       (static_cast<char32_t>(byte(2) & 0x3F) << 6) | (byte(1) & 0x3F);
    if ((byte(2) & 0xC0) == 0x80 && (byte(1) & 0xC0) == 0x80 && isWhiteSpace(c)) return 3;
  }
  return 0;
}

// The word that ends `before` (which ends in no white space), lower case,
// with U+2019 for an apostrophe read as U+0027 (the recogniser writes the
// latter; a typed text may hold the former). Of a flag, its last part: the
// transcript joins "dash dash never" into `--never`, which is still the
// negation that was said.
std::string lastWord(std::string_view before, size_t* wordStart = nullptr) {
  size_t start = before.size();
  while (start > 0 && whiteSpaceEndingAt(before, start) == 0) --start;
  if (wordStart) *wordStart = start;
  std::string_view piece = before.substr(start);
  if (!piece.empty() && piece.front() == '-') piece.remove_prefix(piece.rfind('-') + 1);
  const std::string lower = toLowerCase(piece);
  // Copied rather than replaced in place: one pass, however many quotes.
  constexpr std::string_view kRightQuote = "\xE2\x80\x99";
  std::string word;
  for (size_t at = 0; at < lower.size();) {
    if (lower.compare(at, kRightQuote.size(), kRightQuote) == 0) {
      word += '\'';
      at += kRightQuote.size();
    } else {
      word += lower[at++];
    }
  }
  return word;
}

bool isNegation(const std::string& word) {
  return std::find(kEndPhraseNegations.begin(), kEndPhraseNegations.end(), word) != kEndPhraseNegations.end();
}

}  // namespace

std::optional<std::string> stripEndPhrase(const Regex& endPhrase, std::string_view text) {
  const std::optional<Match> match = endPhrase.firstMatch(text);
  if (!match) return std::nullopt;
  const std::string_view before = text.substr(0, match->begin);
  if (!before.empty() && onlyWhiteSpaceBeforePhrase(text, match->begin)) {
    size_t start = 0;
    const std::string word = lastWord(before, &start);
    if (isNegation(word)) return std::nullopt;
    // "don't just send it": the adverb (a plain word, not a flag's part),
    // white space, then the negation.
    if (before[start] != '-' && std::find(kEndPhraseNegationAdverbs.begin(), kEndPhraseNegationAdverbs.end(), word) !=
        kEndPhraseNegationAdverbs.end()) {
      size_t end = start;
      while (end > 0) {
        const size_t space = whiteSpaceEndingAt(before, end);
        if (space == 0) break;
        end -= space;
      }
      if (end < start && end > 0 && isNegation(lastWord(before.substr(0, end)))) return std::nullopt;
    }
  }
  return trimSpacesAndTabs(before);
}

}  // namespace px
