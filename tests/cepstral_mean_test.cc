// A stream's first speech heard with the speaker's own cepstral mean, over
// the fake engine (tests/fakes.h: 100 frames a second, a sample above 0 is a
// frame of speech with that cepstral value; the engine starts with a mean of
// 1 learnt from a sum of 10 over 10 frames). A file's first speech is
// listened to by a front end alone and then heard again with the mean
// learnt from it, the model's counted as 200 frames; live speech is heard,
// and heard again after 80 frames, from the room before it; a live utterance
// that ends sooner has the model's mean counted in when it ends.

#include "recognizer/cepstral_mean.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes.h"

namespace px {
namespace {

using testing::FakeDecodingEngine;

TEST(CepstralMean, TheModelsMeanCountsAs200FramesOfSpeech) {
  struct Case {
    const char* name;
    CepstralMean mean, prior;
    bool counted;
    std::vector<float> sum;
    int32_t frames;
  };
  const Case cases[] = {
      {"one value", {{1}, {10}, 10}, {{2}, {}, 0}, true, {410}, 210},
      {"three values", {{1, 2, 3}, {1, -1, 0.5f}, 4}, {{0.5f, -0.25f, 0}, {}, 0}, true, {101, -51, 0.5f}, 204},
      {"no mean", {}, {{2}, {}, 0}, false, {}, 0},
      {"of another width", {{1}, {10}, 10}, {{2, 3}, {}, 0}, false, {10}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CepstralMean mean = c.mean;
    EXPECT_EQ(countPrior(mean, c.prior), c.counted);
    EXPECT_EQ(mean.sum, c.sum);
    EXPECT_EQ(mean.frames, c.frames);
    EXPECT_EQ(mean.mean, c.mean.mean) << "the mean itself is learnt later";
  }
}

TEST(CepstralMean, TheLearntMeanIsTheSumOverTheFrames) {
  struct Case {
    const char* name;
    CepstralMean counted;
    std::vector<double> speechSum;
    int32_t speechFrames;
    std::vector<float> mean;
  };
  const Case cases[] = {
      {"counted by the engine", {{9}, {510}, 310}, {}, 0, {510.0f / 310}},
      {"with speech summed elsewhere", {{9}, {210}, 210}, {600}, 200, {810.0f / 410}},
      {"two values", {{0, 0}, {20, -40}, 10}, {10, 10}, 10, {1.5f, -1.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CepstralMean learnt = learntMean(c.counted, c.speechSum, c.speechFrames);
    ASSERT_EQ(learnt.mean.size(), c.mean.size());
    for (size_t i = 0; i < c.mean.size(); ++i) EXPECT_FLOAT_EQ(learnt.mean[i], c.mean[i]);
    EXPECT_EQ(learnt.sum, std::vector<float>(c.mean.size(), 0.0f));
    EXPECT_EQ(learnt.frames, 0);
  }
}

// Audio as runs of (value, samples), fed in blocks of 50 samples.
std::vector<int16_t> audio(const std::vector<std::pair<int16_t, size_t>>& runs) {
  std::vector<int16_t> samples;
  for (auto [value, count] : runs) samples.insert(samples.end(), count, value);
  return samples;
}

// What the engine was asked while `samples` were heard in one utterance
// (and, when `ended`, while the utterance ended), a file's or live.
std::vector<std::string> heard(FakeDecodingEngine& engine, CepstralMeanRelearning& mean,
                               const std::vector<int16_t>& samples, bool ended) {
  EXPECT_TRUE(engine.startUtterance().ok());
  mean.startUtterance();
  for (size_t at = 0; at < samples.size(); at += 50) {
    const Status status =
        mean.hear(std::span<const int16_t>(samples).subspan(at, std::min<size_t>(50, samples.size() - at)));
    EXPECT_TRUE(status.ok()) << status.message();
  }
  if (ended) {
    const Status status = mean.learnAtUtteranceEnd();
    EXPECT_TRUE(status.ok()) << status.message();
    mean.utteranceEnded();
  }
  return engine.log;
}

TEST(CepstralMean, AStreamsFirstSpeechIsHeardWithTheSpeakersOwnMean) {
  using Log = std::vector<std::string>;
  struct Case {
    const char* name;
    bool file;
    std::vector<int16_t> samples;
    bool ended;
    Log log;  // after "start" and, for a file, the model's mean set
  };
  const Case cases[] = {
      {"a file's first 180 frames of speech",
       true,
       audio({{0, 50}, {3, 200}}),
       false,
       {"front end", "listen 0x50", "listen 3x50", "listen 3x50", "listen 3x50", "listen 3x50",
        // The model's mean counted; learnt: (10 + 200 + 3 * 200) / (10 + 200 + 200).
        "mean 1 210/210", "end", "stream", "start", "mean 1.976 0/0", "hear 0x50 3x200 @1.976"}},
      {"a file's speech after a long pause: a second of it is heard again",
       true,
       audio({{0, 250}, {3, 200}}),
       false,
       {"front end", "listen 0x50", "listen 0x50", "listen 0x50", "listen 0x50", "listen 0x50",
        "listen 3x50", "listen 3x50", "listen 3x50", "listen 3x50", "mean 1 210/210", "end", "stream",
        "start", "mean 1.976 0/0", "hear 0x100 3x200 @1.976"}},
      {"a file's utterance that ends sooner",
       true,
       audio({{0, 50}, {3, 100}}),
       true,
       {"front end", "listen 0x50", "listen 3x50", "listen 3x50", "mean 1 210/210", "end", "stream", "start",
        "mean 1.645 0/0", "hear 0x50 3x100 @1.645"}},
      {"a file without speech",
       true,
       audio({{0, 100}}),
       true,
       {"front end", "listen 0x50", "listen 0x50"}},
      {"live, after 80 frames of speech, from a second before it",
       false,
       audio({{-2, 200}, {3, 100}}),
       false,
       {"hear -2x50 @1", "hear -2x50 @1", "hear -2x50 @1", "hear -2x50 @1", "hear 3x50 @1", "hear 3x50 @1",
        // The engine counted 100 frames of 3; the room before the speech
        // (up to a second before it) starts the noise floor.
        "mean 1 510/310", "end", "stream", "start", "hear -2x4 @1.645", "end", "start", "mean 1.645 0/0",
        "hear -2x200 3x100 @1.645"}},
      {"live, speech that starts with the audio",
       false,
       audio({{3, 100}}),
       false,
       {"hear 3x50 @1", "hear 3x50 @1", "mean 1 510/310", "end", "stream", "start", "mean 1.645 0/0",
        "hear 3x100 @1.645"}},
      {"live, an utterance that ends sooner",
       false,
       audio({{0, 50}, {3, 50}}),
       true,
       {"hear 0x50 @1", "hear 3x50 @1", "mean 1 360/260"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDecodingEngine engine;
    CepstralMeanRelearning mean(engine);
    Log expected;
    if (c.file) {
      mean.beginIndependentStream();
      expected.push_back("mean 1 10/10");
    }
    expected.push_back("start");
    expected.insert(expected.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(heard(engine, mean, c.samples, c.ended), expected);
  }
}

TEST(CepstralMean, OnceLearntTheAudioIsHeardOnceAndAFileStartsFromTheModelsMean) {
  FakeDecodingEngine engine;
  CepstralMeanRelearning mean(engine);
  heard(engine, mean, audio({{3, 100}}), true);
  engine.log.clear();
  // The live stream has learnt: its audio is heard once.
  EXPECT_EQ(heard(engine, mean, audio({{3, 50}}), false),
            (std::vector<std::string>{"start", "hear 3x50 @1.645"}));

  // A file starts from the model's mean, and learns its own.
  engine.log.clear();
  mean.beginIndependentStream();
  heard(engine, mean, audio({{0, 50}, {3, 100}}), true);
  EXPECT_EQ(engine.log.front(), "mean 1 10/10");
  EXPECT_EQ(engine.log.back(), "hear 0x50 3x100 @1.645");
  // Afterwards the live stream goes on with its own mean, learnt.
  mean.endIndependentStream();
  engine.log.clear();
  EXPECT_EQ(heard(engine, mean, audio({{3, 50}}), false),
            (std::vector<std::string>{"start", "hear 3x50 @1.645"}));
  EXPECT_EQ(engine.cepstralMean().sum, std::vector<float>{600}) << "its sum went on from where it was";
}

TEST(CepstralMean, EngineFailuresSayWhy) {
  FakeDecodingEngine engine;
  CepstralMeanRelearning mean(engine);
  engine.failProcessing = true;
  EXPECT_EQ(mean.hear(audio({{3, 10}})).message(), "The fake engine cannot process audio.");
}

}  // namespace
}  // namespace px
