// Numbers said in words: the word lists, and one reader for each way a
// number is said.

#include "transcript/spoken_number.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace px {
namespace {

// Gives the position of `word` in `list`, or -1. Callers turn the position into a value, so the
// order of a list is part of its meaning.
template <size_t N>
int indexIn(const std::array<std::string_view, N>& list, std::string_view word) {
  auto at = std::find(list.begin(), list.end(), word);
  return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

constexpr std::array<std::string_view, 10> kUnits = {"zero", "one", "two",   "three", "four",
                                                     "five", "six", "seven", "eight", "nine"};
constexpr std::array<std::string_view, 10> kTeens = {
    "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
    "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Entry i stands for 20 + 10 * i ("fifty" is entry 3, so 50); reordering the list changes the
// numbers read.
constexpr std::array<std::string_view, 8> kTens = {"twenty", "thirty",  "forty",  "fifty",
                                                   "sixty",  "seventy", "eighty", "ninety"};
constexpr std::array<std::string_view, 4> kScales = {"thousand", "million", "billion", "trillion"};

// Entry i stands for i + 1. `readOrdinal` also relies on the first nine being the ones that may
// follow "twenty".
constexpr std::array<std::string_view, 20> kOrdinalWords = {
    "first",       "second",     "third",      "fourth",     "fifth",     "sixth",    "seventh",
    "eighth",      "ninth",      "tenth",      "eleventh",   "twelfth",   "thirteenth", "fourteenth",
    "fifteenth",   "sixteenth",  "seventeenth", "eighteenth", "nineteenth", "twentieth"};

// What a number word is: one lookup per word, as the readers ask about
// every word of a transcript.
enum class Class { none, unit, teen, tens, scale };
struct NumberWord {
  Class kind = Class::none;
  int value = -1;  // a scale's index in kScales
};

NumberWord numberWord(std::string_view w) {
  // Built once, on the first call. The keys are views of string literals, so they stay valid for
  // the whole run.
  static const std::unordered_map<std::string_view, NumberWord> kWords = [] {
    std::unordered_map<std::string_view, NumberWord> words;
    for (size_t i = 0; i < kUnits.size(); ++i) words[kUnits[i]] = {Class::unit, static_cast<int>(i)};
    for (size_t i = 0; i < kTeens.size(); ++i) words[kTeens[i]] = {Class::teen, 10 + static_cast<int>(i)};
    for (size_t i = 0; i < kTens.size(); ++i) words[kTens[i]] = {Class::tens, 20 + 10 * static_cast<int>(i)};
    for (size_t i = 0; i < kScales.size(); ++i) words[kScales[i]] = {Class::scale, static_cast<int>(i)};
    return words;
  }();
  const auto found = kWords.find(w);
  return found == kWords.end() ? NumberWord{} : found->second;
}

// The value of a word below 100, or -1. Scales are left out because their `value` is an index, not
// an amount.
int smallValue(std::string_view w) {
  const NumberWord n = numberWord(w);
  return n.kind == Class::unit || n.kind == Class::teen || n.kind == Class::tens ? n.value : -1;
}

}  // namespace

// Reads the longest cardinal starting at `begin`. `small` gathers the part below 100, `hundreds`
// the part before it, and a scale word moves both into `total`. "two hundred and five thousand"
// goes 200, then 5, then 205 * 1000 = 205000. A word that does not fit ends the number there, and
// what was read before it stands.
std::optional<Cardinal> readCardinal(std::span<const std::string_view> words, size_t begin) {
  enum class Last { none, unit, teen, tens, hundred, scale, joiner } last = Last::none;
  uint64_t total = 0, hundreds = 0, small = 0, lastScale = UINT64_MAX;
  size_t end = begin;
  bool plainGroup = true;
  for (size_t j = begin; j < words.size(); ++j) {
    const std::string_view w = words[j];
    const NumberWord n = numberWord(w);
    // True where a new part below 100 may start; `small` is 0 in each of these states.
    const bool groupOpen = last == Last::none || last == Last::hundred || last == Last::scale ||
                           last == Last::joiner;
    if (n.kind == Class::unit) {
      const int u = n.value;
      // A unit joins a tens word ("twenty", "five" gives 25) but not another unit or a teen, so
      // "one two" stops after "one".
      if (!groupOpen && last != Last::tens) break;
      small += static_cast<uint64_t>(u);
      last = Last::unit;
    } else if (n.kind == Class::teen || n.kind == Class::tens) {
      const int v = n.value;
      if (!groupOpen) break;
      small = static_cast<uint64_t>(v);
      last = n.kind == Class::teen ? Last::teen : Last::tens;
    } else if (w == "hundred") {
      if (last != Last::unit && last != Last::teen && last != Last::tens) break;
      // One "hundred" for each scale group, and not after "zero". The amount before it may pass
      // nine: "twenty five hundred" is 2500.
      if (hundreds != 0 || small == 0) break;
      hundreds = small * 100;
      small = 0;
      last = Last::hundred;
      plainGroup = false;
    } else if (n.kind == Class::scale) {
      const int s = n.value;
      // The scale is 1000 to the power s + 1: "million" has index 1, so 1000 * 1000.
      uint64_t scale = 1000;
      for (int k = 0; k < s; ++k) scale *= 1000;
      if (groupOpen && last != Last::hundred) break;
      // Scales must shrink from left to right, so none is added twice. With at most 9999 before
      // "trillion", the total also stays far inside 64 bits.
      if (scale >= lastScale || hundreds + small == 0) break;
      total += (hundreds + small) * scale;
      hundreds = small = 0;
      lastScale = scale;
      last = Last::scale;
      plainGroup = false;
    } else if (w == "and") {
      if (last != Last::hundred && last != Last::scale) break;
      // "and" counts only when a word below 100 follows.
      if (j + 1 >= words.size() || smallValue(words[j + 1]) < 0) break;
      last = Last::joiner;
      // Skips the update of `end`, so the "and" is taken in only along with the word after it.
      continue;
    } else {
      break;
    }
    end = j + 1;
  }
  if (end == begin) return std::nullopt;
  // The last field marks a simple number, one or two words below 100, which `readGrouped` and
  // `readDecimals` build on.
  return Cardinal{total + hundreds + small, end, plainGroup && end - begin <= 2 && total + hundreds + small < 100};
}

int unitValue(std::string_view word) {
  const NumberWord n = numberWord(word);
  return n.kind == Class::unit ? n.value : -1;
}

// Joins groups as digits instead of adding them: "nineteen eighty four" gives "1984". Without
// `pairs`, a first group of ten or more can be followed only by an "oh" group.
std::optional<Grouped> readGrouped(std::span<const std::string_view> words, size_t begin, bool pairs) {
  // A group: a simple number (one or two words below 100).
  auto group = [&](size_t at) -> std::optional<Cardinal> {
    std::optional<Cardinal> c = readCardinal(words, at);
    if (!c || !c->simple) return std::nullopt;
    return c;
  };
  const std::optional<Cardinal> first = group(begin);
  if (!first) return std::nullopt;
  Grouped out{std::to_string(first->value), first->end, false};
  if (first->value < 10) {  // "three sixty", "one twenty eight"
    const std::optional<Cardinal> next = group(out.end);
    // After a single digit the next group must have two digits: "three sixty" is "360", while
    // "three four" is refused.
    if (first->end != begin + 1 || first->value == 0 || !next || next->value < 10)
      return std::nullopt;
    out.digits += std::to_string(next->value);
    out.end = next->end;
    return out;
  }
  // At most four groups in all, counting the first.
  for (int groups = 1; groups < 4 && out.end < words.size(); ++groups) {
    // "nineteen oh five" gives "1905"; the "oh" group ends the number.
    if (words[out.end] == "oh" && out.end + 1 < words.size() && unitValue(words[out.end + 1]) >= 0) {
      out.digits += '0';
      out.digits += static_cast<char>('0' + unitValue(words[out.end + 1]));
      out.end += 2;
      out.ohGroup = true;
      return out;
    }
    const std::optional<Cardinal> next = pairs ? group(out.end) : std::nullopt;
    if (!next || next->value < 10) break;
    out.digits += std::to_string(next->value);
    out.end = next->end;
  }
  // A lone group is a plain cardinal, not a grouped number.
  if (out.end == first->end) return std::nullopt;
  return out;
}

std::optional<Ordinal> readOrdinal(std::span<const std::string_view> words, size_t begin) {
  if (begin >= words.size()) return std::nullopt;
  if (int k = indexIn(kOrdinalWords, words[begin]); k >= 0) return Ordinal{k + 1, begin + 1};
  if (words[begin] == "thirtieth") return Ordinal{30, begin + 1};
  const int tens = words[begin] == "twenty" ? 20 : words[begin] == "thirty" ? 30 : 0;
  if (tens == 0 || begin + 1 >= words.size()) return std::nullopt;
  const int k = indexIn(kOrdinalWords, words[begin + 1]);
  // Only "first" to "ninth" may follow "twenty", and only "first" may follow "thirty", so the
  // highest result is 31.
  if (k < 0 || k >= 9 || (tens == 30 && k > 0)) return std::nullopt;
  return Ordinal{tens + k + 1, begin + 2};
}

int digitValue(std::string_view word) { return word == "oh" ? 0 : unitValue(word); }

// Reads a run such as "four oh four" as "404". It must open with a unit word, not "oh".
std::optional<DigitRun> readOhDigits(std::span<const std::string_view> words, size_t begin) {
  if (begin >= words.size() || unitValue(words[begin]) < 0) return std::nullopt;
  std::string digits;
  bool oh = false;
  size_t j = begin;
  for (; j < words.size(); ++j) {
    const int d = digitValue(words[j]);
    if (d < 0) break;
    oh = oh || words[j] == "oh";
    digits += static_cast<char>('0' + d);
  }
  // Without an "oh", or with fewer than three digits, the run is refused.
  if (!oh || j - begin < 3) return std::nullopt;
  return DigitRun{digits, j};
}

// Single digits are tried first and kept as text, so "oh five" stays "05". Otherwise one simple
// number is read: "twenty five" gives "25".
std::optional<DigitRun> readDecimals(std::span<const std::string_view> words, size_t begin) {
  std::string digits;
  size_t j = begin;
  while (j < words.size()) {
    const int d = digitValue(words[j]);
    if (d < 0) break;
    digits += static_cast<char>('0' + d);
    ++j;
  }
  if (!digits.empty()) return DigitRun{digits, j};
  std::optional<Cardinal> number = readCardinal(words, begin);
  if (!number || !number->simple) return std::nullopt;
  return DigitRun{std::to_string(number->value), number->end};
}

}  // namespace px
