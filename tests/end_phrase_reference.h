// The end-phrase rule stated step by step on code points, with no regular
// expression: the procedure that the pattern must agree with. Shared by the
// end-phrase tests and the end-phrase fuzzer. Pure; any thread.
#pragma once

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "turn/end_phrase.h"

namespace px::test {

// The phrases are the program's one list; the procedure below is stated
// apart from the pattern that is made from it.
inline constexpr auto& kPhrases = px::kEndPhrases;
inline constexpr std::array<std::string_view, 5> kNegations = {"don't", "dont", "not", "never",
                                                               "don\xE2\x80\x99t"};
inline constexpr std::array<std::string_view, 6> kNegationAdverbs = {"just",   "even",     "ever",
                                                                     "really", "actually", "simply"};

struct CodePoint {
  UChar32 c;
  size_t offset;  // byte offset of its first byte
};

inline std::vector<CodePoint> decode(std::string_view text) {
  std::vector<CodePoint> out;
  int32_t i = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    out.push_back({c < 0 ? 0xFFFD : c, static_cast<size_t>(start)});
  }
  return out;
}

inline bool isWhiteSpace(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

inline bool isWordCharacter(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0 ||
         u_charType(c) == U_DECIMAL_DIGIT_NUMBER || u_charType(c) == U_CONNECTOR_PUNCTUATION ||
         c == 0x200C || c == 0x200D;
}

inline bool isIgnoredBeforeWord(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR;
}

inline bool isTrimmed(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

// Where `phrase` begins when the code points before `end` spell it, compared
// by full Unicode case folding (so U+212A KELVIN SIGN counts as "k" and the
// ligature U+FB06 as "st"); the phrase must begin on a code point.
inline std::optional<size_t> phraseStart(const std::vector<CodePoint>& cps, size_t end,
                                         std::string_view phrase) {
  const std::u16string target(phrase.begin(), phrase.end());
  std::u16string folded;  // the folding of cps[k, end)
  for (size_t k = end; k > 0; --k) {
    UChar one[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(one, length, cps[k - 1].c);
    UChar buffer[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(buffer, 8, one, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return std::nullopt;
    folded.insert(0, reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(n));
    if (folded.size() > target.size()) return std::nullopt;
    if (target.compare(target.size() - folded.size(), folded.size(), folded) != 0) return std::nullopt;
    if (folded.size() == target.size()) return k - 1;
  }
  return std::nullopt;
}

inline std::optional<std::string> referenceStrip(std::string_view text) {
  const std::vector<CodePoint> cps = decode(text);
  const auto byteAt = [&](size_t index) {
    return index < cps.size() ? cps[index].offset : text.size();
  };
  // 1. Without trailing white space.
  size_t e = cps.size();
  while (e > 0 && isWhiteSpace(cps[e - 1].c)) --e;
  // 2. One closing full stop or exclamation mark.
  if (e > 0 && (cps[e - 1].c == '.' || cps[e - 1].c == '!')) --e;
  // 3. A phrase at the end, regardless of case.
  std::optional<size_t> q;
  for (std::string_view phrase : kPhrases) {
    q = phraseStart(cps, e, phrase);
    if (q) break;
  }
  if (!q) return std::nullopt;
  // 4. Not the end of a longer word.
  for (size_t k = *q; k > 0; --k) {
    const UChar32 before = cps[k - 1].c;
    if (isIgnoredBeforeWord(before)) continue;
    if (isWordCharacter(before)) return std::nullopt;
    break;
  }
  // 5. Commas, full stops and white space before the phrase go with it.
  size_t p = *q;
  bool separated = false;  // by a comma or a full stop
  while (p > 0 && (cps[p - 1].c == ',' || cps[p - 1].c == '.' || isWhiteSpace(cps[p - 1].c))) {
    separated = separated || cps[p - 1].c == ',' || cps[p - 1].c == '.';
    --p;
  }
  // 5b. A phrase that follows a negation (or a flag whose last part is one)
  // with only white space between ends nothing.
  if (!separated && p > 0) {
    size_t w = p;
    while (w > 0 && !isWhiteSpace(cps[w - 1].c)) --w;
    std::string word(text.substr(byteAt(w), byteAt(p) - byteAt(w)));
    for (char& ch : word) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    // A flag by its last part.
    const bool flag = !word.empty() && word.front() == '-';
    if (flag) word = word.substr(word.find_last_of('-') + 1);
    for (std::string_view negation : kNegations) {
      if (word == negation) return std::nullopt;
    }
    // 5c. So does one after an adverb of the list that follows a negation
    // with only white space between ("don't just send it").
    bool adverb = false;
    for (std::string_view a : kNegationAdverbs) adverb = adverb || (!flag && word == a);
    size_t v = w;
    while (v > 0 && isWhiteSpace(cps[v - 1].c)) --v;
    if (adverb && v < w && v > 0) {
      size_t u = v;
      while (u > 0 && !isWhiteSpace(cps[u - 1].c)) --u;
      std::string negation(text.substr(byteAt(u), byteAt(v) - byteAt(u)));
      for (char& ch : negation) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      }
      if (!negation.empty() && negation.front() == '-') negation = negation.substr(negation.find_last_of('-') + 1);
      for (std::string_view n : kNegations) {
        if (negation == n) return std::nullopt;
      }
    }
  }
  // 6. Trim spaces and tabs.
  size_t begin = 0;
  while (begin < p && isTrimmed(cps[begin].c)) ++begin;
  size_t end = p;
  while (end > begin && isTrimmed(cps[end - 1].c)) --end;
  return std::string(text.substr(byteAt(begin), byteAt(end) - byteAt(begin)));
}

}  // namespace px::test
