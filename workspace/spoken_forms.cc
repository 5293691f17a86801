/*
 * Works out how people say an identifier aloud. nameParts() cuts the name at case changes, digits
 * and separators, partWays() lists the ways to say each part, and spokenForms() joins them into
 * phrases, likeliest first. The caller's SpeechContext supplies known words and special terms;
 * both of its functions are optional. newWords() then picks from such phrases the words the
 * context does not know.
 */
#include "workspace/spoken_forms.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace px {
namespace {

bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes of non-ASCII characters count as letters, so that nameParts() keeps them inside their
// part. partWays() then finds them there and gives up on the name, instead of saying half of it.
bool isLetter(char c) { return isLower(c) || isUpper(c) || static_cast<unsigned char>(c) >= 0x80; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (isUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

constexpr std::array<std::string_view, 20> kOnes = {
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
    "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen",
    "nineteen"};
// Indexed by the tens digit. The first two places are never read, since numbers below twenty come
// whole from kOnes.
constexpr std::array<std::string_view, 10> kTens = {"", "", "twenty", "thirty", "forty",
                                                    "fifty", "sixty", "seventy", "eighty", "ninety"};

bool isNumberWord(std::string_view word) {
  return std::find(kOnes.begin(), kOnes.end(), word) != kOnes.end() ||
         std::find(kTens.begin() + 2, kTens.end(), word) != kTens.end() || word == "oh";
}

std::string letters(std::string_view part) {
  std::string out;
  for (char c : lowered(part)) {
    if (!out.empty()) out += ' ';
    out += c;
  }
  return out;
}

bool hasVowel(std::string_view lower) {
  return lower.find_first_of("aeiouy") != std::string_view::npos;
}

// "2" "two"; "42" "four two", "forty two"; "07" "oh seven", "zero seven".
std::vector<std::string> numberWays(std::string_view digits) {
  // Expects digits only, as each one indexes kOnes. For "42" the list starts as "four two" and
  // "forty two" goes in front; for "07" it starts as "zero seven" and "oh seven" goes in front.
  std::string byDigit;
  std::string withOh;
  for (char d : digits) {
    if (!byDigit.empty()) byDigit += ' ', withOh += ' ';
    byDigit += kOnes[d - '0'];
    withOh += d == '0' ? std::string("oh") : std::string(kOnes[d - '0']);
  }
  std::vector<std::string> ways = {byDigit};
  if (digits.size() == 2 && digits[0] != '0') {
    const int value = (digits[0] - '0') * 10 + (digits[1] - '0');
    std::string cardinal = value < 20 ? std::string(kOnes[value]) : std::string(kTens[value / 10]);
    if (value >= 20 && value % 10 != 0) cardinal += " " + std::string(kOnes[value % 10]);
    ways.insert(ways.begin(), cardinal);  // "test forty two" before "test four two"
  }
  if (withOh != byDigit) ways.insert(ways.begin(), withOh);
  return ways;
}

// The ways one part is said, most likely first; empty when it cannot be.
std::vector<std::string> partWays(const std::string& part, const SpeechContext& context) {
  if (part == ".") return {"dot"};
  if (part == "/") return {"slash"};
  if (isDigit(part[0])) return numberWays(part);
  if (std::any_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return {};
  }
  const std::string lower = lowered(part);
  // The context's own terms win over all the guesses below, and are looked up in lower case.
  if (context.termWays) {
    std::vector<std::string> ways = context.termWays(lower);
    if (!ways.empty()) return ways;
  }
  // Without isWord no part counts as a word, and the spelling rules decide alone.
  const bool word = context.isWord && context.isWord(lower);
  if (part.size() == 1) return {lower};  // a letter
  const bool acronym = std::all_of(part.begin(), part.end(), isUpper);
  if (acronym) {
    // "RETRIES" is said as a word, "MAX" either way, "ID" and "HTTP" letter
    // by letter.
    if (word && part.size() >= 4) return {lower};
    if (word && part.size() == 3 && hasVowel(lower)) return {lower, letters(part)};
    return {letters(part)};
  }
  if (word) return {lower};
  // Comes after the word test, so only unknown parts are spelled for want of a vowel; 'y' counts
  // as one.
  if (!hasVowel(lower)) return {letters(part)};  // cfg, ctx, btn
  // Short ones are mostly spelled: "ast", "cli", "py".
  if (part.size() <= 3) return {letters(part), lower};
  return {lower};
}

std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t begin = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > begin) words.push_back(text.substr(begin, i - begin));
  }
  return words;
}

}  // namespace

std::vector<std::string> nameParts(std::string_view name) {
  std::vector<std::string> parts;
  std::string current;
  const auto flush = [&] {
    if (!current.empty()) parts.push_back(std::move(current));
    // A string that was moved from has no promised content, so it is cleared before reuse.
    current.clear();
  };
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '.' || c == '/') {
      flush();
      parts.emplace_back(1, c);
      continue;
    }
    if (isDigit(c)) {
      // Digits form parts of their own: "utf8Decoder" gives utf, 8 and Decoder.
      if (!current.empty() && !isDigit(current.back())) flush();
      current += c;
      continue;
    }
    if (!isLetter(c)) {
      flush();
      continue;
    }
    if (!current.empty()) {
      const char last = current.back();
      if (isDigit(last)) {
        flush();
      } else if (isUpper(c) && isLower(last)) {
        flush();  // fetchAvatar: fetch | Avatar
      } else if (isLower(c) && isUpper(last) && current.size() >= 2 && isUpper(current[current.size() - 2])) {
        // HTTPClient: the capital before the first small letter starts the word
        current.pop_back();
        flush();
        current += last;
      }
    }
    current += c;
  }
  flush();
  return parts;
}

std::vector<std::string> spokenForms(std::string_view name, const SpeechContext& context, size_t limit) {
  // One empty form to build on; with no forms the loops below would never produce any.
  std::vector<std::string> forms = {""};
  bool any = false;
  for (const std::string& part : nameParts(name)) {
    const std::vector<std::string> ways = partWays(part, context);
    // One part that cannot be said rules out the whole name.
    if (ways.empty()) return {};
    any = true;
    std::vector<std::string> next;
    // The most likely way of every part first; then one part at a time in
    // another way, the earlier forms first.
    for (const std::string& way : ways) {
      for (const std::string& form : forms) {
        // Applied at every part, so the combinations never multiply beyond the limit. With ways
        // a1, a2 and b1, b2 the order is a1 b1, a2 b1, a1 b2, a2 b2, and a limit of 3 drops the
        // last.
        if (next.size() >= limit) break;
        next.push_back(form.empty() ? way : form + " " + way);
      }
    }
    forms = std::move(next);
  }
  // A name without parts, such as "__", gives no forms rather than one empty phrase.
  if (!any) return {};
  return forms;
}

std::vector<std::string> newWords(const std::vector<std::string>& phrases, const SpeechContext& context) {
  std::vector<std::string> out;
  // Holds views into `phrases`, which outlives it; the words are copied only into the result.
  std::unordered_set<std::string_view> seen;
  for (const std::string& phrase : phrases) {
    for (std::string_view word : splitWords(phrase)) {
      // Spelled letters, numbers and the names of separators come from partWays() itself and are
      // not vocabulary to learn.
      if (word.size() == 1 || isNumberWord(word) || word == "dot" || word == "slash") continue;
      if (context.isWord && context.isWord(word)) continue;
      if (!seen.insert(word).second) continue;
      out.emplace_back(word);
    }
  }
  return out;
}

}  // namespace px
