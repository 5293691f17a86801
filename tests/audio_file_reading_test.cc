// Reading an opened sound file, over a fake one: mixed to mono, kept within
// full scale, resampled, handed on block by block; a damaged or truncated
// file, or one at a rate no audio is recorded at, gives one sentence naming
// it. And the reasons a file could not be opened.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "recognizer/audio_file.h"
#include "recognizer/sound_file.h"
#include "tests/fakes.h"

namespace px {
namespace {

using testing::FakeSoundFile;

struct Read {
  std::vector<float> samples;
  std::vector<size_t> blocks;  // the size of each block handed on
  std::string error;           // empty: none
};

Read readFake(FakeSoundFile& file, int rate = 16000, size_t stopAfter = 0) {
  Read read;
  const Status status = readSoundFile(file, "x.wav", rate, [&](std::span<const float> block) {
    read.samples.insert(read.samples.end(), block.begin(), block.end());
    read.blocks.push_back(block.size());
    return stopAfter == 0 || read.blocks.size() < stopAfter;
  });
  read.error = status.message();
  return read;
}

TEST(AudioFileReading, HandsOnMonoSamplesWithinFullScaleBlockByBlock) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int channels;
    std::vector<float> samples;
    std::vector<float> mono;
  };
  const Case cases[] = {
      {"mono", 1, {0.25f, -0.5f, 0}, {0.25f, -0.5f, 0}},
      {"stereo, averaged", 2, {0.5f, -0.5f, 1, 0, -1, -0.5f}, {0, 0.5f, -0.75f}},
      {"three channels", 3, {0.3f, 0.3f, 0.3f}, {0.3f}},
      {"outside full scale", 1, {2, -2, inf, -inf, nan}, {1, -1, 1, -1, 0}},
      {"no audio", 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSoundFile file;
    file.channelCount = c.channels;
    file.samples = c.samples;
    const Read read = readFake(file);
    EXPECT_EQ(read.error, "");
    ASSERT_EQ(read.samples.size(), c.mono.size());
    for (size_t i = 0; i < c.mono.size(); ++i) EXPECT_FLOAT_EQ(read.samples[i], c.mono[i]) << i;
  }

  // Blocks of 4096 frames, and no more once the consumer says so.
  FakeSoundFile file;
  file.samples.assign(10000, 0.1f);
  EXPECT_EQ(readFake(file).blocks, (std::vector<size_t>{4096, 4096, 1808}));
  FakeSoundFile stopped;
  stopped.samples.assign(10000, 0.1f);
  const Read read = readFake(stopped, 16000, 1);
  EXPECT_EQ(read.blocks, std::vector<size_t>{4096});
  EXPECT_EQ(read.error, "") << "stopping is not an error";

  // At another rate, resampled: a second of 8 kHz is a second of 16 kHz.
  FakeSoundFile slow;
  slow.rate = 8000;
  slow.samples.assign(8000, 0.1f);
  EXPECT_NEAR(static_cast<double>(readFake(slow).samples.size()), 16000, 16);
}

TEST(AudioFileReading, ADamagedFileGivesOneSentenceNamingIt) {
  struct Case {
    const char* name;
    std::function<void(FakeSoundFile&)> damage;
    std::string reason;
    size_t samples;  // handed on before the error
  };
  const Case cases[] = {
      {"no channels", [](FakeSoundFile& f) { f.channelCount = 0; }, "it is damaged or truncated", 0},
      {"no rate", [](FakeSoundFile& f) { f.rate = 0; }, "it is damaged or truncated", 0},
      {"a rate too low", [](FakeSoundFile& f) { f.rate = 999; }, "its sample rate of 999 Hz is not supported", 0},
      {"a rate too high", [](FakeSoundFile& f) { f.rate = 768001; },
       "its sample rate of 768001 Hz is not supported", 0},
      {"the log shows it truncated", [](FakeSoundFile& f) { f.logText = "data : 35052 (should be 19956)\n"; },
       "it is truncated", 0},
      {"fewer frames than its header says", [](FakeSoundFile& f) { f.length = 5000; }, "it is truncated", 4500},
      {"a read that fails", [](FakeSoundFile& f) { f.failAfterFrames = 4096; }, "it is truncated", 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSoundFile file;
    file.samples.assign(4500, 0.1f);
    c.damage(file);
    const Read read = readFake(file);
    EXPECT_EQ(read.error, "The audio file \"x.wav\" could not be read: " + c.reason + ".");
    EXPECT_EQ(read.samples.size(), c.samples);
  }
  // The rates at the ends of the range are read.
  for (int rate : {1000, 768000}) {
    FakeSoundFile file;
    file.rate = rate;
    file.samples.assign(100, 0.1f);
    EXPECT_EQ(readFake(file).error, "") << rate;
  }
  // A length the header gives and the file holds is whole.
  FakeSoundFile whole;
  whole.samples.assign(4500, 0.1f);
  whole.length = 4500;
  EXPECT_EQ(readFake(whole).error, "");
}

TEST(AudioFileReading, WhyAFileCouldNotBeOpened) {
  EXPECT_EQ(systemReason(ENOENT), "it does not exist");
  EXPECT_EQ(systemReason(ENOTDIR), "it does not exist");
  EXPECT_EQ(systemReason(EACCES), "permission to read it was denied");
  EXPECT_EQ(systemReason(EPERM), "permission to read it was denied");
  EXPECT_EQ(systemReason(EISDIR), "it is a folder, not a file");
  EXPECT_EQ(systemReason(EIO), "the system reported \"input/output error\"");
  using Kind = SoundFileRefusal::Kind;
  EXPECT_EQ(refusalReason({Kind::kUnrecognisedFormat, 0}), "it is not in an audio format that can be read");
  EXPECT_EQ(refusalReason({Kind::kUnsupportedEncoding, 0}), "its audio encoding is not supported");
  EXPECT_EQ(refusalReason({Kind::kSystem, EACCES}), "permission to read it was denied");
  EXPECT_EQ(refusalReason({Kind::kSystem, 0}), "the system could not open it");
  EXPECT_EQ(refusalReason({Kind::kMalformed, 0}), "it is damaged or truncated");
}

}  // namespace
}  // namespace px
