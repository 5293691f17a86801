// Numbers said in words, read on their own: where a cardinal ends and what
// it is worth on inputs where the transcript alone would not show it, and
// which digits follow "point".
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transcript/spoken_number.h"

namespace px {
namespace {

// The words of `text`, split at single spaces, as the formatter passes them.
std::vector<std::string_view> spokenWords(std::string_view text) {
  // The views point into the caller's characters, so the text must outlive the result; the string
  // literals in the tables do. Empty text gives no words, and two spaces in a row would give an
  // empty word.
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const size_t space = text.find(' ');
    // With no space left, `space` is npos and substr takes the whole remainder, so the last word
    // is pushed before the loop breaks.
    words.push_back(text.substr(0, space));
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  return words;
}

TEST(SpokenNumber, CardinalsAndWhereTheyEnd) {
  struct Case {
    const char* name;
    const char* spoken;
    size_t begin;
    bool read;  // whether a cardinal begins at `begin`
    uint64_t value;
    // Index just past the last word read, counted from the start of the list and not from `begin`:
    // "line forty two" read from 1 ends at 3.
    size_t end;
    // True in the rows whose number is made without "hundred" or a scale word, such as 42; false
    // for 100.
    bool simple;
  };
  // Scales must shrink from left to right. "five thousand two million" adds 5000 and 2 and stops
  // before "million", giving 5002 with end 3. An "and" counts only if a number follows: "one
  // hundred and twenty" ends at 4, but "one hundred and rows" ends at 2, leaving "and" to the
  // text.
  const Case cases[] = {
      {"scales and and", "two million three hundred thousand and five", 0, true, 2300005, 7, false},
      {"and at the end is not read", "one hundred and", 0, true, 100, 2, false},
      {"and before a word is not read", "one hundred and rows", 0, true, 100, 2, false},
      {"and before a number", "one hundred and twenty", 0, true, 120, 4, false},
      {"a scale that grows ends it", "five thousand two million", 0, true, 5002, 3, false},
      {"the same scale twice", "three thousand thousand", 0, true, 3000, 2, false},
      {"the same scale for a second group", "three thousand four thousand", 0, true, 3004, 3, false},
      {"the largest of all",
       "nine hundred ninety nine trillion nine hundred ninety nine billion nine hundred ninety "
       "nine million nine hundred ninety nine thousand nine hundred ninety nine",
       0, true, 999999999999999, 24, false},
      {"a second trillion", "nine hundred ninety nine trillion trillion", 0, true,
       999000000000000, 5, false},
      {"a second hundred", "two hundred three hundred", 0, true, 203, 3, false},
      {"two units", "two three", 0, true, 2, 1, true},
      {"tens then a teen", "twenty nineteen", 0, true, 20, 1, true},
      {"tens and a unit", "forty two forty", 0, true, 42, 2, true},
      {"no hundred after zero", "zero hundred", 0, true, 0, 1, true},
      {"from the middle", "line forty two", 1, true, 42, 3, true},
      {"hundred alone", "hundred", 0, false, 0, 0, false},
      {"and first", "and five", 0, false, 0, 0, false},
      {"a scale first", "thousand", 0, false, 0, 0, false},
      {"past the end", "forty two", 2, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string_view> words = spokenWords(c.spoken);
    const std::optional<Cardinal> got = readCardinal(words, c.begin);
    ASSERT_EQ(got.has_value(), c.read) << c.spoken;
    // Rows that expect no cardinal stop here, so their value, end and simple fields are just
    // fillers.
    if (!got) continue;
    EXPECT_EQ(got->value, c.value) << c.spoken;
    EXPECT_EQ(got->end, c.end) << c.spoken;
    EXPECT_EQ(got->simple, c.simple) << c.spoken;
  }
}

TEST(SpokenNumber, DigitsAfterPoint) {
  struct Case {
    const char* name;
    const char* spoken;  // the words after "point"
    // Held as text, since digits after a point are a sequence and not a quantity; nullopt means
    // nothing is read.
    std::optional<std::string> digits;
    size_t end;
  };
  // A leading single digit starts a digit-by-digit run, which "twenty" cannot join, so "one
  // twenty" yields "1" and ends at 1. "thirty thousand" is refused whole instead of being cut to
  // "30".
  const Case cases[] = {
      {"digits one by one", "one four oh", "140", 3},
      {"a digit before tens is a digit", "one twenty", "1", 1},
      {"tens and a unit", "twenty one", "21", 2},
      {"a teen", "twelve rows", "12", 1},
      {"a number from 100 is not read", "thirty thousand", std::nullopt, 0},
      {"no number", "more", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string_view> words = spokenWords(c.spoken);
    const std::optional<DigitRun> got = readDecimals(words, 0);
    ASSERT_EQ(got.has_value(), c.digits.has_value()) << c.spoken;
    if (!got) continue;
    // Dereferencing `c.digits` is valid because the assertion above matched its presence to that
    // of `got`.
    EXPECT_EQ(got->digits, *c.digits) << c.spoken;
    EXPECT_EQ(got->end, c.end) << c.spoken;
  }
}

}  // namespace
}  // namespace px
