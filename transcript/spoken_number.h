// Numbers said in words, as the recogniser writes them: cardinals ("two
// million three hundred thousand and five"), digits said one by one with
// "oh" for zero ("four oh four"), and the digits after "point". Each reader
// takes the transcript's words and the index of the first word to read, and
// gives back what it read and the index of the word after it; the words
// stay the caller's. Which of these readings a transcript shows as digits is
// the formatter's choice (transcript_format.h), not theirs.
//
// Pure functions: any thread, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace px {

// A cardinal number said in words, from its first word.
struct Cardinal {
  uint64_t value = 0;
  size_t end = 0;       // the word after it
  bool simple = false;  // one to two words below 100 ("nineteen", "forty two")
};

// The longest cardinal at `begin`, or none when no number begins there:
// units, teens and tens, "hundred", scales that grow smaller from left to
// right (so it stays below 10^15), and "and" after "hundred" or a scale when
// a number follows it.
std::optional<Cardinal> readCardinal(std::span<const std::string_view> words, size_t begin);

// Digits as written, and the word after the last one said.
struct DigitRun {
  std::string digits;
  size_t end = 0;
};

// Digits said one by one with "oh" for zero: "four oh four" 404, "eight oh
// eight oh" 8080. At least three digit words, "oh" among them but not first,
// so that "oh no" and "one oh" stay words.
std::optional<DigitRun> readOhDigits(std::span<const std::string_view> words, size_t begin);

// The digits said after "point", from the word after it: single digits one
// by one ("one four" 14, "oh" a zero too: "two point oh" 2.0), or one number
// below 100 ("twelve").
std::optional<DigitRun> readDecimals(std::span<const std::string_view> words, size_t begin);

// A number said in groups, as people say long numbers, from its first word:
// a unit and a number from 10 to 99 ("three sixty" 360, "one sixty four"
// 164); with `pairs`, also two numbers from 10 to 99 ("thirty thirty" 3030,
// "eighty four forty three" 8443); a number from 10 to 99 and "oh" and a
// unit ("nineteen oh seven" 1907, "twenty four oh four" 2404, whose reading
// as a release, 24.04, is the caller's). Absent when the words at `begin`
// are not such groups.
struct Grouped {
  std::string digits;
  size_t end = 0;
  bool ohGroup = false;  // the last group was "oh" and a unit
};
std::optional<Grouped> readGrouped(std::span<const std::string_view> words, size_t begin, bool pairs);

// An ordinal from "first" to "thirty first", and the word after it.
struct Ordinal {
  int value = 0;
  size_t end = 0;
};
std::optional<Ordinal> readOrdinal(std::span<const std::string_view> words, size_t begin);

// "zero" to "nine" as 0 to 9; -1 for any other word.
int unitValue(std::string_view word);

// A digit said as a word: "zero" to "nine", or "oh" for 0; -1 for any other.
int digitValue(std::string_view word);

}  // namespace px
