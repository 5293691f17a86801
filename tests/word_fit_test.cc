/*
 * Checks that a word's fit is its score per frame divided by the score per frame of the other
 * words pooled together, so 1.0 means it fits like the rest and larger means worse.
 */
#include "recognizer/word_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace px {
namespace {

TEST(WordFit, EachWordAgainstTheOtherWordsTogether) {
  struct Case {
    const char* name;
    std::vector<double> scores;
    std::vector<int> frames;
    std::vector<double> expected;
  };
  // Where a rate or ratio would divide by zero the expected fit is the neutral 1.0, while score
  // and frame lists of different lengths give an empty result.
  const Case cases[] = {
      {"alike", {-100, -200}, {10, 20}, {1.0, 1.0}},
      // The last word: -30 a frame against the others' (-100 - 200) / 30.
      {"worse than the others", {-100, -200, -900}, {10, 20, 30}, {10.0 / 22.0, 10.0 / 25.0, 3.0}},
      // The others are weighed by their frames, not word by word.
      {"better", {-50, -500, -200}, {10, 40, 40}, {-5.0 / -(700.0 / 80), -12.5 / -(250.0 / 50), -5.0 / -(550.0 / 50)}},
      {"nothing to compare with", {-100}, {10}, {1.0}},
      {"no frames", {-100, 0}, {10, 0}, {1.0, 1.0}},
      {"others that fit perfectly", {0, -100}, {10, 10}, {0.0, 1.0}},
      {"lengths that differ", {-100, -200}, {10}, {}},
      {"none", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> fits = relativeFits(c.scores, c.frames);
    ASSERT_EQ(fits.size(), c.expected.size());
    for (size_t i = 0; i < fits.size(); ++i) EXPECT_NEAR(fits[i], c.expected[i], 1e-9) << i;
  }
}

}  // namespace
}  // namespace px
