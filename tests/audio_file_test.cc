// Reading audio files of every supported kind into mono samples at 16 kHz.

#include <gtest/gtest.h>

#include <limits>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/test_util.h"
#include "recognizer/audio_file.h"

namespace px {
namespace {

const std::string kCards = "/usr/share/pocketsphinx/test/data/cards/";

struct Reading {
  std::vector<float> samples;
  Status status;  // how the reading ended
  int calls = 0;
};

// The consumer takes all that comes, so a reading that fails part way keeps the samples handed on
// before the error.
Reading readAll(const std::string& path, int rate = 16000) {
  Reading reading;
  reading.status = readAudioFile(path, rate, [&](std::span<const float> samples) {
    ++reading.calls;
    reading.samples.insert(reading.samples.end(), samples.begin(), samples.end());
    return true;
  });
  return reading;
}

// Writes interleaved float frames with libsndfile (which can also write MP3).
bool writeFile(const std::string& path, int format, int rate, int channels,
               const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  // A frame is one value per channel: 64000 values in 2 channels are 32000 frames. An empty list
  // writes 0 frames and counts as success, which makes a valid file with no audio.
  sf_count_t frames = static_cast<sf_count_t>(interleaved.size() / channels);
  bool ok = sf_writef_float(file, interleaved.data(), frames) == frames;
  sf_close(file);
  return ok;
}

double rms(const std::vector<float>& samples, size_t begin = 0, size_t end = SIZE_MAX) {
  // The default end is cut to the length, so it means up to the last sample; an empty range gives
  // 0 instead of dividing by zero.
  end = std::min(end, samples.size());
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += double(samples[i]) * samples[i];
  return end > begin ? std::sqrt(sum / double(end - begin)) : 0;
}

// The relative size of the difference between two signals, after shifting
// `b` by the lag (within `maxLag` samples) that lines them up best.
double relativeDifference(const std::vector<float>& a, const std::vector<float>& b, int maxLag) {
  double best = 1e9;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double diff = 0, energy = 0;
    // Starts `maxLag` in and ends `maxLag` early, so that `i + lag` stays inside `b` and every lag
    // is judged on the same samples of `a`. With 100 samples and a `maxLag` of 4, i runs from 4 to
    // 95. Both signals must be longer than twice `maxLag`, or nothing is compared.
    for (size_t i = maxLag; i + maxLag < a.size() && i + maxLag < b.size(); ++i) {
      double d = a[i] - b[i + lag];
      diff += d * d;
      energy += double(a[i]) * a[i];
    }
    // The root of the difference's energy over the signal's: 0.05 means that the difference is 5%
    // as strong as `a`. The floor keeps a silent `a` from dividing by zero.
    best = std::min(best, std::sqrt(diff / std::max(energy, 1e-12)));
  }
  return best;
}

TEST(AudioFileTest, ReadsEveryFormatRateAndLayoutAsMono16k) {
  test::ScratchDir folder;
  const std::string original = kCards + "005.wav";  // 3.5 s, 16 kHz mono
  Reading reference = readAll(original);
  ASSERT_TRUE(reference.status.ok()) << reference.status.message();
  ASSERT_NEAR(reference.samples.size(), 56040, 10);

  struct Case {
    const char* name;
    std::string convert;    // sox arguments after the input file, or empty
    int sndfileFormat = 0;  // written with libsndfile instead when set
    // A negative value skips the sample-by-sample comparison: lossy codecs change the waveform,
    // and the 8 kHz file has lost whatever lay above 4 kHz. Length and loudness are checked in
    // every case.
    double maxDifference;   // lossy formats only keep the level
  };
  const std::vector<Case> cases = {
      {"16k mono WAV", "", 0, 1e-6},
      {"44.1k stereo FLAC", "-r 44100 -c 2 out.flac", 0, 0.05},
      {"44.1k stereo AIFF", "-r 44100 -c 2 out.aiff", 0, 0.05},
      {"48k 6-channel float WAV", "-r 48000 -c 6 -e floating-point out.wav", 0, 0.05},
      {"8k mono WAV", "-r 8000 -c 1 out8k.wav", 0, -1},
      {"44.1k stereo Ogg", "-r 44100 -c 2 out.ogg", 0, -1},
      {"44.1k stereo MP3", "", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = original;
    if (!c.convert.empty()) {
      // The last word of `convert` is the file name and the rest are options: "-r 44100 -c 2
      // out.flac" gives the options "-r 44100 -c 2" and the file out.flac, whose ending tells sox
      // the format.
      path = folder.file(c.convert.substr(c.convert.rfind(' ') + 1));
      std::string args = c.convert.substr(0, c.convert.rfind(' '));
      ASSERT_TRUE(test::runShell("sox '" + original + "' " + args + " '" + path + "'"));
    } else if (c.sndfileFormat) {
      // 44.1 kHz stereo made from the 16 kHz mono reading, then encoded.
      Reading up = readAll(original, 44100);
      std::vector<float> stereo;
      // Both channels are equal, so averaging them gives the mono signal back.
      for (float s : up.samples) stereo.insert(stereo.end(), {s, s});
      path = folder.file("out.mp3");
      ASSERT_TRUE(writeFile(path, c.sndfileFormat, 44100, 2, stereo));
    }
    Reading got = readAll(path);
    ASSERT_TRUE(got.status.ok()) << got.status.message();
    // Same length (MP3 adds up to a few frames of padding), same loudness.
    EXPECT_NEAR(double(got.samples.size()), double(reference.samples.size()), 16000 * 0.1);
    EXPECT_NEAR(rms(got.samples), rms(reference.samples), rms(reference.samples) * 0.15);
    if (c.maxDifference > 0) {
      EXPECT_LT(relativeDifference(reference.samples, got.samples, 4), c.maxDifference);
    }
  }
}

TEST(AudioFileTest, MixesChannelsByAveragingThem) {
  test::ScratchDir folder;
  // Left: a 440 Hz tone at 0.5. Right: the same tone inverted in the first
  // second, and silent in the second one.
  std::vector<float> frames;
  const int rate = 16000;
  for (int i = 0; i < 2 * rate; ++i) {
    float tone = 0.5f * std::sin(2 * M_PI * 440 * i / rate);
    frames.push_back(tone);
    frames.push_back(i < rate ? -tone : 0.0f);
  }
  std::string path = folder.file("mix.wav");
  ASSERT_TRUE(writeFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 2, frames));
  Reading got = readAll(path);
  ASSERT_TRUE(got.status.ok()) << got.status.message();
  ASSERT_EQ(got.samples.size(), size_t(2 * rate));
  EXPECT_LT(rms(got.samples, 0, rate), 1e-6);  // cancels out
  // Averaging halves the left channel's peak of 0.5 to 0.25, an RMS of about 0.177; adding the
  // channels up or taking just the left would give 0.354.
  EXPECT_NEAR(rms(got.samples, rate), 0.25 / std::sqrt(2.0), 0.005);  // half the left
}

TEST(AudioFileTest, StopsWhenTheConsumerSaysSo) {
  int calls = 0;
  const Status read = readAudioFile(kCards + "005.wav", 16000, [&](std::span<const float>) {
    ++calls;
    // Returning false ends the reading after this block, and the status must still be ok: a stop
    // is no failure.
    return false;
  });
  EXPECT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(calls, 1);
}

TEST(AudioFileTest, AFileWithNoAudioIsReadAsNoSamples) {
  test::ScratchDir folder;
  std::string path = folder.file("nothing.wav");
  // A header with no frames after it is a whole file, unlike the file of zero bytes in the next
  // test, which is refused as empty.
  ASSERT_TRUE(writeFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, {}));
  Reading got = readAll(path);
  EXPECT_TRUE(got.status.ok()) << got.status.message();
  EXPECT_TRUE(got.samples.empty());
}

TEST(AudioFileTest, BadFilesGiveOneClearSentence) {
  test::ScratchDir folder;
  // Writes the first `bytes` bytes of a file under a new name and returns its path. The output
  // stream is a temporary, closed at the end of its statement, so the copy is complete before the
  // path is used. It runs while the case table is built, so the whole files must exist by then.
  auto cut = [&](const std::string& from, const std::string& name, long bytes) {
    std::ifstream in(from, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(folder.file(name), std::ios::binary) << data.substr(0, bytes);
    return folder.file(name);
  };
  const std::string wav = kCards + "005.wav";
  ASSERT_TRUE(test::runShell("sox '" + wav + "' -r 44100 -c 2 '" + folder.file("whole.flac") + "'"));
  ASSERT_TRUE(test::runShell("sox '" + wav + "' -r 44100 -c 2 '" + folder.file("whole.ogg") + "'"));
  ASSERT_TRUE(test::runShell("sox '" + wav + "' '" + folder.file("whole.aiff") + "'"));
  {
    Reading up = readAll(wav, 44100);
    ASSERT_TRUE(writeFile(folder.file("whole.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
                          44100, 1, up.samples));
  }
  ::mkdir(folder.file("folder.wav").c_str(), 0755);
  std::ofstream(folder.file("empty.wav")).close();
  std::ofstream(folder.file("notes.wav")) << "These are not the sounds you are looking for.\n";
  const std::vector<float> someSamples(2000, 0.25f);
  // These two are well formed and hold real samples, so the rate is the one ground for refusing
  // them.
  ASSERT_TRUE(writeFile(folder.file("1hz.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, someSamples));
  ASSERT_TRUE(writeFile(folder.file("2mhz.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2000000, 1, someSamples));
  // Nobody writes to it: opening it must not wait for a writer.
  ASSERT_EQ(::mkfifo(folder.file("fifo.wav").c_str(), 0600), 0);

  struct Case {
    std::string path;
    std::string reason;
  };
  // Where the cut falls decides the reason: a plain WAV header takes 44 bytes, so that cut keeps
  // the header and loses the samples it promises, while 30 bytes end inside the header itself.
  const std::vector<Case> cases = {
      {folder.file("missing.wav"), "it does not exist"},
      {folder.file("folder.wav"), "it is a folder, not a file"},
      {folder.file("empty.wav"), "it is empty"},
      {folder.file("notes.wav"), "it is not in an audio format that can be read"},
      {folder.file("fifo.wav"), "it is not a regular file"},
      {folder.file("1hz.wav"), "its sample rate of 1 Hz is not supported"},
      {folder.file("2mhz.wav"), "its sample rate of 2000000 Hz is not supported"},
      {cut(wav, "half.wav", 60000), "it is truncated"},
      {cut(wav, "header-only.wav", 44), "it is truncated"},
      {cut(wav, "cut-header.wav", 30), "it is damaged or truncated"},
      {cut(folder.file("whole.flac"), "half.flac", 20000), "it is truncated"},
      {cut(folder.file("whole.ogg"), "half.ogg", 8000), "it is truncated"},
      {cut(folder.file("whole.aiff"), "half.aiff", 60000), "it is truncated"},
      {cut(folder.file("whole.mp3"), "half.mp3", 5000), "it is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Reading got = readAll(c.path);
    ASSERT_FALSE(got.status.ok());
    EXPECT_EQ(got.status.message(),
              "The audio file \"" + c.path + "\" could not be read: " + c.reason + ".");
  }
}

// Floating-point files may hold values beyond full scale, infinities and
// not-a-number; what reaches the recogniser stays in [-1, 1].
TEST(AudioFileTest, SamplesStayWithinFullScale) {
  test::ScratchDir folder;
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> wild = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 5.0f, -7.0f, 0.5f};
  std::vector<float> file;
  for (int i = 0; i < 400; ++i) file.insert(file.end(), wild.begin(), wild.end());
  const std::string path = folder.file("wild.wav");
  ASSERT_TRUE(writeFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16000, 1, file));
  struct Case {
    const char* name;
    int rate;
  };
  // A resampling filter can overshoot its input, and a single infinity or not-a-number would
  // spread to the samples around it, so the limit has to hold for what comes out of the resampling
  // as well.
  for (const Case& c : {Case{"as they are", 16000}, Case{"resampled", 8000}, Case{"upsampled", 44100}}) {
    SCOPED_TRACE(c.name);
    Reading got = readAll(path, c.rate);
    ASSERT_TRUE(got.status.ok()) << got.status.message();
    ASSERT_FALSE(got.samples.empty());
    for (size_t i = 0; i < got.samples.size(); ++i) {
      // Comparisons with not-a-number are false, so this form fails on one too; a test for lying
      // outside the range would let it through.
      ASSERT_TRUE(got.samples[i] >= -1.0f && got.samples[i] <= 1.0f) << "sample " << i << ": " << got.samples[i];
    }
    if (c.rate == 16000) {
      // At the file's own rate the values can be checked one by one: not-a-number becomes silence,
      // infinities and values beyond full scale go to the nearer limit, and 0.5 passes unchanged.
      EXPECT_EQ(std::vector<float>(got.samples.begin(), got.samples.begin() + 6),
                (std::vector<float>{0.0f, 1.0f, -1.0f, 1.0f, -1.0f, 0.5f}));
    }
  }
}

}  // namespace
}  // namespace px
