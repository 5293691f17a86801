// The engine's settings are the measured ones, given in order after the
// model's files, and its two language models weigh the same.

#include "recognizer/engine_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace px {
namespace {

// Fixes the engine's configuration, so that a changed value, flag or order fails a test. The
// search settings are compared with a literal list, then the argument list is checked to be the
// model's files followed by those same settings, and last the language model weights are checked.
TEST(EngineSettings, AreTheMeasuredSearchSettings) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"-maxhmmpf", "5000"},   {"-lpbeam", "1e-40"},        {"-fwdflat", "yes"},
      {"-fwdflatbeam", "1e-80"}, {"-fwdflatwbeam", "1e-40"}, {"-fwdflatlw", "10"},
      {"-bestpath", "yes"},    {"-bestpathlw", "10"},       {"-vad_threshold", "3.5"},
      {"-vad_prespeech", "80"},
  };
  std::vector<std::pair<std::string, std::string>> settings;
  for (const EngineSetting& setting : searchSettings()) settings.push_back({setting.flag, setting.value});
  EXPECT_EQ(settings, expected);
}

TEST(EngineSettings, ArgumentsAreTheAcousticModelAndTheCutDictionaryThenTheSearchSettings) {
  ModelFiles model{"en-US", "en-us", "/m/en-us", "/m/en-us/en-us", "/m/en-us/en-us.lm.bin",
                   "/m/en-us/cmudict-en-us.dict"};
  const std::vector<std::string> arguments = engineArguments(model, domainModelFiles("/d", "en-us"));
  // Four arguments for the two files and two for each of the ten settings make 24. The assertion
  // stops the test before the indexing below could run past the end.
  ASSERT_EQ(arguments.size(), 4 + 2 * searchSettings().size());
  EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.begin() + 4),
            (std::vector<std::string>{"-hmm", "/m/en-us/en-us", "-dict", "/d/en-us/words.dict"}));
  for (size_t i = 0; i < searchSettings().size(); ++i) {
    // Setting 0 is at positions 4 and 5, setting 9 at 22 and 23.
    EXPECT_EQ(arguments[4 + 2 * i], searchSettings()[i].flag);
    EXPECT_EQ(arguments[5 + 2 * i], searchSettings()[i].value);
  }
}

TEST(EngineSettings, TheLanguageModelWeightsAreAnInterpolation) {
  EXPECT_GT(kLanguageModelWeights.general, 0.0f);
  EXPECT_GT(kLanguageModelWeights.domain, 0.0f);
  // Compared with a tolerance, since a sum of floats may be rounded.
  EXPECT_FLOAT_EQ(kLanguageModelWeights.general + kLanguageModelWeights.domain, 1.0f);
}

}  // namespace
}  // namespace px
