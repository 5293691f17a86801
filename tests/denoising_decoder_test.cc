// The decoder that hears through a noise suppressor: every sample reaches the
// wrapped decoder once and in order, whole frames cleaned; an independent
// stream is cleaned by a suppressor of its own; failures end the stream. And
// the speexdsp suppressor itself: steady noise is turned down, speech is kept.
// Then the recogniser's decoder as a whole, the real engine behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "recognizer/denoising_decoder.h"
#include "recognizer/file_decoding.h"
#include "recognizer/live_decoding.h"
#include "recognizer/piece_wire.h"
#include "platform/process_copy.h"
#include "recognition/speech.h"
#include "platform/text.h"
#include "recognizer/noise_suppressor.h"
#include "tests/audio_server.h"
#include "tests/fakes.h"

namespace px {
namespace {

using testing::FakeNoiseSuppressor;
using testing::ScriptedDecoder;

// An utterance's text, or nothing when it failed.
std::optional<std::string> utteranceText(const StatusOr<std::string>& ended) {
  return ended.ok() ? std::optional<std::string>(*ended) : std::nullopt;
}

std::vector<int16_t> pcm(const std::vector<int>& words) {
  std::vector<int16_t> out;
  for (int w : words) out.push_back(toDecoderSample(ScriptedDecoder::sampleOf(w)));
  return out;
}

// A scripted decoder behind suppressors of `frame` samples, named "live"
// for the first and "stream 1", "stream 2", ... for each independent stream.
struct Denoised {
  explicit Denoised(size_t frame, Suppression suppression = {}, size_t learnFrames = 0)
      : learnFrames(learnFrames) {
    auto wrapped = std::make_unique<ScriptedDecoder>();
    scripted = wrapped.get();
    auto decoder = withNoiseSuppression(std::move(wrapped), [this, frame] {
      return make(frame);
    }, suppression);
    EXPECT_TRUE(decoder.ok()) << decoder.status().message();
    if (decoder.ok()) this->decoder = std::move(*decoder);
  }
  StatusOr<std::unique_ptr<NoiseSuppressor>> make(size_t frame) {
    if (failMaking) return Status::error("The suppressor is out of order.");
    const std::string name = made == 0 ? "live" : "stream " + std::to_string(made);
    ++made;
    auto suppressor = std::make_unique<FakeNoiseSuppressor>(name, frame, &log);
    suppressor->failAfterFrames = failAfterFrames;
    suppressor->learnFrames = learnFrames;
    return std::unique_ptr<NoiseSuppressor>(std::move(suppressor));
  }
  // Feeds `audio` in blocks of `block` samples; false as soon as one fails.
  bool feed(const std::vector<int16_t>& audio, size_t block) {
    for (size_t at = 0; at < audio.size(); at += block) {
      const size_t n = std::min(block, audio.size() - at);
      if (!decoder->process(std::span<const int16_t>(audio).subspan(at, n)).ok()) return false;
    }
    return true;
  }

  ScriptedDecoder* scripted = nullptr;
  std::unique_ptr<Decoder> decoder;
  std::vector<std::string> log;  // which suppressor cleaned each frame
  int made = 0;
  bool failMaking = false;
  std::optional<size_t> failAfterFrames;
  size_t learnFrames;
};

TEST(DenoisingDecoder, EverySampleOnceInOrderWholeFramesCleaned) {
  // Frames of 4: the noise (9) goes in whole frames; the last two samples of
  // each utterance fill no frame and reach the decoder as they are.
  const std::vector<int> first = {1, 9, 9, 1, 9, 9, 9, 2, 9, 9};
  const std::vector<int> second = {9, 9, 9, 9, 3, 9};
  const std::vector<int> expected = {1, 0, 0, 1, 0, 0, 0, 2, 9, 9, 0, 0, 0, 0, 3, 9};
  for (size_t block : {1, 3, 4, 7, 10}) {
    SCOPED_TRACE("blocks of " + std::to_string(block));
    Denoised d(4);
    ASSERT_TRUE(d.decoder);
    ASSERT_TRUE(d.decoder->startUtterance().ok());
    ASSERT_TRUE(d.feed(pcm(first), block));
    ASSERT_EQ(utteranceText(d.decoder->endUtterance()), std::optional<std::string>("one one two nine"));
    ASSERT_TRUE(d.decoder->startUtterance().ok());
    ASSERT_TRUE(d.feed(pcm(second), block));
    ASSERT_EQ(utteranceText(d.decoder->endUtterance()), std::optional<std::string>("three nine"));
    EXPECT_EQ(d.scripted->decoded, expected);
    EXPECT_EQ(d.log, std::vector<std::string>(3, "live"));
  }
}

TEST(DenoisingDecoder, AnIndependentStreamHasASuppressorOfItsOwn) {
  Denoised d(4);
  ASSERT_TRUE(d.decoder);
  ASSERT_TRUE(d.decoder->startUtterance().ok());
  ASSERT_TRUE(d.feed(pcm({1, 1, 1, 1, 9, 9}), 6));  // one frame, two samples waiting
  d.decoder->beginIndependentStream();
  ASSERT_TRUE(d.decoder->startUtterance().ok());
  ASSERT_TRUE(d.feed(pcm({2, 9, 9, 9, 9, 9, 9, 9}), 8));
  ASSERT_EQ(utteranceText(d.decoder->endUtterance()), std::optional<std::string>("two"));
  d.decoder->endIndependentStream();
  // The live stream goes on where it was: its two waiting samples and these
  // two make its second frame.
  ASSERT_TRUE(d.feed(pcm({9, 9}), 2));
  ASSERT_EQ(utteranceText(d.decoder->endUtterance()), std::optional<std::string>(""));
  EXPECT_EQ(d.log, (std::vector<std::string>{"live", "stream 1", "stream 1", "live"}));
  EXPECT_EQ(d.scripted->decoded, (std::vector<int>{1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // The next stream starts fresh again.
  d.decoder->beginIndependentStream();
  ASSERT_TRUE(d.decoder->startUtterance().ok());
  ASSERT_TRUE(d.feed(pcm({9, 9, 9, 9}), 4));
  (void)d.decoder->endUtterance();
  d.decoder->endIndependentStream();
  EXPECT_EQ(d.log.back(), "stream 2");
  EXPECT_EQ(d.scripted->independentStreams, 2);
}

// Suppressors that leave their first two frames as they are, as a real one
// needs a while to learn the noise.
TEST(DenoisingDecoder, TheLiveOpeningIsHeardBeforeItIsCleaned) {
  const std::vector<int> opening = {9, 9, 9, 9, 9, 9, 9, 9, 1, 9, 9, 9, 9, 9};
  struct Case {
    const char* name;
    double learnLiveOpeningSeconds;  // at the scripted decoder's rate: a sample each 0.01 s
    std::vector<int> decoded;
  };
  const Case cases[] = {
      {"cleaned as it comes", 0, {9, 9, 9, 9, 9, 9, 9, 9, 1, 0, 0, 0, 9, 9}},
      {"heard first", 0.08, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 9, 9}},
  };
  for (const Case& c : cases) {
    for (size_t block : {1, 3, 5}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
      Denoised d(4, {c.learnLiveOpeningSeconds}, 2);
      ASSERT_TRUE(d.decoder);
      ASSERT_TRUE(d.decoder->startUtterance().ok());
      const std::vector<int16_t> audio = pcm(opening);
      ASSERT_TRUE(d.feed({audio.begin(), audio.begin() + 7}, block));
      if (c.learnLiveOpeningSeconds > 0) {
        EXPECT_TRUE(d.scripted->decoded.empty()) << "the opening is held";
      }
      ASSERT_TRUE(d.feed({audio.begin() + 7, audio.end()}, block));
      (void)d.decoder->endUtterance();
      EXPECT_EQ(d.scripted->decoded, c.decoded);
    }
  }

  // An utterance that ends inside the opening gets all of its audio, what
  // fills frames learnt from first.
  Denoised d(4, {0.08}, 1);
  ASSERT_TRUE(d.decoder);
  ASSERT_TRUE(d.decoder->startUtterance().ok());
  ASSERT_TRUE(d.feed(pcm({9, 9, 9, 9, 2, 9}), 6));
  EXPECT_TRUE(d.scripted->decoded.empty());
  ASSERT_EQ(utteranceText(d.decoder->endUtterance()), std::optional<std::string>("two nine"));
  EXPECT_EQ(d.scripted->decoded, (std::vector<int>{0, 0, 0, 0, 2, 9}));
  EXPECT_EQ(d.log, (std::vector<std::string>{"live", "live"}));

  // A file's stream is cleaned as it comes: its first frame is not held.
  d.decoder->beginIndependentStream();
  ASSERT_TRUE(d.decoder->startUtterance().ok());
  ASSERT_TRUE(d.feed(pcm({9, 9, 9, 9, 9, 9, 9, 9}), 8));
  (void)d.decoder->endUtterance();
  d.decoder->endIndependentStream();
  EXPECT_EQ(d.scripted->decoded, (std::vector<int>{0, 0, 0, 0, 2, 9, 9, 9, 9, 9, 0, 0, 0, 0}));
}

TEST(DenoisingDecoder, FailuresEndTheStream) {
  struct Case {
    const char* name;
    bool failMaking;                         // no suppressor can be made
    std::optional<size_t> suppressorFrames;  // suppressors fail after these frames
    std::optional<size_t> decoderSamples;    // the wrapped decoder fails past these samples
    bool independent;                        // fed as an independent stream
  };
  const Case cases[] = {
      {"the stream's suppressor cannot be made", false, std::nullopt, std::nullopt, true},
      {"the suppressor fails", false, 1, std::nullopt, false},
      {"the wrapped decoder fails", false, std::nullopt, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Denoised d(4);
    ASSERT_TRUE(d.decoder);
    d.failAfterFrames = c.suppressorFrames;
    if (c.decoderSamples) d.scripted->failAfterSamples = c.decoderSamples;
    if (c.independent) {
      d.failMaking = true;
      d.decoder->beginIndependentStream();
    } else {
      // The live suppressor was made before the flag was set: a fresh one.
      d.decoder->beginIndependentStream();
    }
    ASSERT_TRUE(d.decoder->startUtterance().ok());
    EXPECT_FALSE(d.feed(pcm({1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}), 4));
    (void)d.decoder->endUtterance();
    d.decoder->endIndependentStream();
  }

  // Without a first suppressor there is no decoder, and the error says why.
  auto decoder = withNoiseSuppression(std::make_unique<ScriptedDecoder>(), [] {
    return StatusOr<std::unique_ptr<NoiseSuppressor>>(Status::error("No suppressor here."));
  });
  ASSERT_FALSE(decoder.ok());
  EXPECT_EQ(decoder.status().message(), "No suppressor here.");
}

double rmsDb(std::span<const int16_t> samples) {
  double sum = 0;
  for (int16_t s : samples) sum += static_cast<double>(s) * s;
  return 10 * std::log10(std::max(sum / std::max<size_t>(samples.size(), 1), 1e-9) / (32768.0 * 32768.0));
}

// `seconds` of pink noise at 16 kHz, the same on every run (sox's fixed
// seed), written in `dir`; empty if sox failed.
std::vector<int16_t> seededPinkNoise(test::ScratchDir& dir, int seconds) {
  const std::string wav = dir.file("pink.wav");
  if (test::runQuietly({"sox", "-R", "-n", "-r", "16000", "-c", "1", "-b", "16", wav, "synth",
                        std::to_string(seconds), "pinknoise", "vol", "0.5"}) != 0) {
    return {};
  }
  return test::readAudioFile(wav);
}

// Runs `audio` through `suppressor` frame by frame; what fills no frame is dropped.
std::vector<int16_t> suppressed(NoiseSuppressor& suppressor, std::vector<int16_t> audio) {
  const size_t frame = suppressor.frameSamples();
  audio.resize(audio.size() / frame * frame);
  for (size_t at = 0; at < audio.size(); at += frame) {
    EXPECT_TRUE(suppressor.suppress(std::span<int16_t>(audio).subspan(at, frame)).ok());
  }
  return audio;
}

// White noise at `dbfs` RMS, `seconds` long, from a seeded generator.
std::vector<int16_t> whiteNoise(double seconds, double dbfs, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, 32768.0 * std::pow(10.0, dbfs / 20));
  std::vector<int16_t> noise(static_cast<size_t>(seconds * 16000));
  for (int16_t& s : noise) s = static_cast<int16_t>(std::clamp(std::round(gauss(random)), -32768.0, 32767.0));
  return noise;
}

TEST(NoiseSuppressorSpeexDsp, TurnsSteadyNoiseDownAndKeepsSpeech) {
  constexpr int kRate = 16000;
  // Steady white noise at -40 dBFS RMS (a fan), 4 s; the suppressor learns it
  // in the first second or two.
  std::vector<int16_t> noise = whiteNoise(4, -40, 7);

  auto suppressor = makeNoiseSuppressor(kRate);
  ASSERT_TRUE(suppressor.ok()) << suppressor.status().message();
  ASSERT_EQ((*suppressor)->frameSamples(), 160u);
  std::vector<int16_t> quiet = suppressed(**suppressor, noise);
  const auto lastSecond = [&](const std::vector<int16_t>& v) {
    return std::span<const int16_t>(v).last(kRate);
  };
  EXPECT_LT(rmsDb(lastSecond(quiet)), rmsDb(lastSecond(noise)) - 6) << "the noise is not turned down";

  // Speech over the same noise, 20 dB above it, keeps its level.
  std::vector<int16_t> speech = test::synthesizeSpeech("please run the tests");
  ASSERT_FALSE(speech.empty());
  // The same noise, going on under the speech.
  std::vector<int16_t> mix = whiteNoise(4 + (speech.size() + 1.0) / kRate, -40, 7);
  mix.resize(noise.size() + speech.size());
  for (size_t i = 0; i < speech.size(); ++i) {
    const size_t at = noise.size() + i;
    mix[at] = static_cast<int16_t>(std::clamp(mix[at] + static_cast<double>(speech[i]), -32768.0, 32767.0));
  }
  auto fresh = makeNoiseSuppressor(kRate);
  ASSERT_TRUE(fresh.ok());
  std::vector<int16_t> cleaned = suppressed(**fresh, mix);
  const size_t speechFrames = (mix.size() / 160 * 160) - noise.size();
  const auto speechPart = [&](const std::vector<int16_t>& v) {
    return std::span<const int16_t>(v).subspan(noise.size(), speechFrames);
  };
  EXPECT_GT(rmsDb(speechPart(cleaned)), rmsDb(speechPart(mix)) - 3) << "the speech is turned down";
}

// What a decoder heard of audio fed live: each result with text (partial or
// final) in order, and an error as "error: ..."; and whether the task ended
// (its final result or an error).
struct Heard {
  bool ended = false;
  std::vector<std::string> results;
};

// What `decoder` hears of `audio` (samples at 16 kHz, in [-1, 1]) fed live
// in 50 ms buffers, up to the final result or an error.

Heard hearLive(Decoder& decoder, const std::vector<float>& audio) {
  constexpr size_t kBuffer = 16000 / 20;
  LiveDecoding live(decoder);
  auto request = std::make_shared<AudioBufferRequest>();
  Heard heard;
  live.begin(request, [&](std::optional<RecognitionResult> result, std::optional<RecognitionError> error) {
    if (error) heard.results.push_back("error: " + error->status.message());
    if (result && !result->bestTranscription.empty()) heard.results.push_back(result->bestTranscription);
    heard.ended = heard.ended || error || (result && result->isFinal);
  });
  for (size_t at = 0; at < audio.size() && !heard.ended; at += kBuffer) {
    auto buffer = std::make_shared<AudioBuffer>();
    buffer->sampleRate = 16000;
    buffer->samples.assign(audio.begin() + static_cast<std::ptrdiff_t>(at),
                           audio.begin() + static_cast<std::ptrdiff_t>(std::min(audio.size(), at + kBuffer)));
    request->append(std::move(buffer));
    live.decodeAvailable();
  }
  request->endAudio();
  while (!heard.ended && !live.decodeAvailable()) {
  }
  return heard;
}

// The recogniser's decoder (the real engine behind its suppressor), loaded
// once for the suite. Each case hears through a copy of it made in a copy of
// this process (as a long file's pieces are decoded): the copy starts as the
// decoder was loaded, so it hears as a freshly loaded decoder would, and the
// one here is never fed.
class DenoisingDecoderEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::optional<ModelFiles> model = findModel(defaultModelDirectory(), makeLocale("en-US"));
    if (!model) return;
    StatusOr<std::unique_ptr<Decoder>> loaded = loadDenoisingDecoder(*model);
    if (!loaded.ok()) {
      loadFailure_ = new std::string(loaded.status().message());
      return;
    }
    decoder_ = std::move(*loaded).release();
  }
  static void TearDownTestSuite() {
    delete decoder_;
    decoder_ = nullptr;
    delete loadFailure_;
    loadFailure_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(decoder_) << (loadFailure_ ? *loadFailure_ : "no en-US model");
  }

  // `audio` heard live by a freshly loaded decoder. The copy hands back
  // whether the task ended ('e' or '-'), then each result after a NUL.
  static Heard heardLiveFresh(const std::vector<float>& audio) {
    const std::optional<std::string> bytes = inACopy([&](Decoder& decoder) {
      const Heard heard = hearLive(decoder, audio);
      std::string out(1, heard.ended ? 'e' : '-');
      for (const std::string& result : heard.results) out += '\0' + result;
      return out;
    });
    Heard heard;
    if (!bytes || bytes->empty()) {
      heard.results.push_back("error: the copy handed nothing back");
      return heard;
    }
    heard.ended = bytes->front() == 'e';
    for (size_t at = 1; at < bytes->size();) {  // at a NUL
      const size_t end = std::min(bytes->find('\0', at + 1), bytes->size());
      heard.results.push_back(bytes->substr(at + 1, end - at - 1));
      at = end;
    }
    return heard;
  }

  // `samples` decoded as a file by a freshly loaded decoder.
  static SamplesOutcome fileFresh(const std::vector<int16_t>& samples) {
    const std::optional<std::string> bytes = inACopy([&](Decoder& decoder) {
      return encodePieceOutcome(decodeSamples(decoder, samples, FileDecoding{}, [] { return false; }));
    });
    return decodePieceOutcome(bytes.value_or(""));
  }

 private:
  static std::optional<std::string> inACopy(const std::function<std::string(Decoder&)>& work) {
    StatusOr<std::unique_ptr<ProcessCopy>> copy = startProcessCopy([&] { return work(*decoder_); });
    EXPECT_TRUE(copy.ok()) << copy.status().message();
    if (!copy.ok()) return std::nullopt;
    return (*copy)->result([] { return false; });
  }

  static Decoder* decoder_;
  static std::string* loadFailure_;
};
Decoder* DenoisingDecoderEngine::decoder_ = nullptr;
std::string* DenoisingDecoderEngine::loadFailure_ = nullptr;

// The recogniser's decoder (the real engine behind its suppressor), live,
// over steady pink noise at -30 dBFS led by 17.5 ms of the same noise 10 dB
// quieter, as a stream can begin (a fade-in, the last of an earlier sound).
// Each of these openings was heard as "if" before the opening was taken
// care of.
TEST_F(DenoisingDecoderEngine, SteadyNoiseLedByAQuieterMomentIsNoWord) {
  constexpr int kRate = 16000;
  test::ScratchDir dir;
  const std::vector<int16_t> noise = seededPinkNoise(dir, 17);
  ASSERT_EQ(noise.size(), 17u * kRate);
  const float loud = static_cast<float>(std::pow(10.0, (-30 - rmsDb(noise)) / 20) / 32768.0);
  const float quiet = loud * static_cast<float>(std::pow(10.0, -10.0 / 20));
  for (int start : {2, 7, 9, 13, 24, 25}) {  // in steps of 33 ms into the noise
    SCOPED_TRACE("the noise from " + std::to_string(start * 33) + " ms on");
    std::vector<float> audio;
    for (size_t i = 3 * kRate; i < 3 * kRate + 280; ++i) audio.push_back(noise[i] * quiet);
    const size_t from = static_cast<size_t>(start) * kRate * 33 / 1000;
    for (size_t i = from; i < from + 8 * kRate; ++i) audio.push_back(noise[i] * loud);

    const Heard heard = heardLiveFresh(audio);
    EXPECT_TRUE(heard.ended);
    EXPECT_EQ(heard.results, std::vector<std::string>{}) << "words in noise alone";
  }
}

// A stream's first speech is heard with the speaker's own cepstral mean,
// learnt from that speech, not with the acoustic model's typical one. Each
// of these commands, alone in a file, came out wrong with the model's mean
// ("move this class into it some file").
TEST_F(DenoisingDecoderEngine, AStreamsFirstSpeechIsHeardWithTheSpeakersOwnMean) {
  struct Case {
    const char* voice;
    const char* text;
    bool live;  // also heard live, where the mean is learnt from its first second
    const char* heard = nullptr;      // when not the text itself
    const char* heardLive = nullptr;  // when live differs from the file
  };
  const Case cases[] = {
      {"slt", "move this class into its own file", false},
      // One word is misheard in this voice ("club" for "call"); the case
      // still shows the whole command heard from its first word.
      {"slt", "find every call to the old function", false, "find every club to the old function"},
      // Clean audio reaches the engine unfiltered, in the file and live.
      {"rms", "add logging to the upload handler", true},
      {"awb", "update the version number in the package file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.voice) + ": " + c.text);
    const std::vector<int16_t> samples = test::synthesizeSpeech(c.text, c.voice);
    ASSERT_FALSE(samples.empty());

    const SamplesOutcome file = fileFresh(samples);
    EXPECT_EQ(file.kind, SamplesOutcome::Kind::kText);
    const std::string expected = c.heard ? c.heard : c.text;
    EXPECT_EQ(file.text, expected);

    if (!c.live) continue;
    // Live, as the first words a fresh decoder hears: silence, the command,
    // and silence until the pause ends it.
    std::vector<float> audio(8000, 0.0f);
    for (int16_t sample : samples) audio.push_back(sample / 32768.0f);
    audio.resize(audio.size() + 3 * 16000, 0.0f);
    const Heard heard = heardLiveFresh(audio);
    EXPECT_TRUE(heard.ended);
    ASSERT_FALSE(heard.results.empty());
    EXPECT_EQ(heard.results.back(), c.heardLive ? c.heardLive : expected) << "live";
  }
}

// A file's command over steady pink noise, led by a second of the noise:
// its first words are heard. Each lost them ("short message", "it's to use
// your service") when the file's noise floor was started again from the
// noise before the speech, as live audio's is. What comes after the command
// has no say in that: the file ends with it.
TEST_F(DenoisingDecoderEngine, AFilesCommandOverSteadyNoiseKeepsItsFirstWords) {
  struct Case {
    const char* voice;
    const char* text;
    int noiseFrom;        // seconds into the noise
    const char* opening;  // the command's first words
  };
  const Case cases[] = {
      {"awb", "commit the changes with a short message", 5, "commit the changes"},
      {"rms", "fix the failing test in the user service", 0, "fix the failing"},
      {"rms", "fix the failing test in the user service", 3, "fix the failing"},
      {"kal16", "fix the failing test in the user service", 0, "fix the failing"},
      {"kal16", "fix the failing test in the user service", 7, "fix the failing"},
      {"slt", "fix the failing test in the user service", 11, "fix the failing"},
  };
  constexpr int kRate = 16000;
  test::ScratchDir dir;
  const std::vector<int16_t> noise = seededPinkNoise(dir, 20);
  ASSERT_EQ(noise.size(), 20u * kRate);
  // Each voice's command, spoken once: cases that differ in the noise alone
  // share it.
  std::map<std::pair<std::string, std::string>, std::vector<int16_t>> spoken;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.voice) + ": " + c.text);
    std::vector<int16_t>& speech = spoken[{c.voice, c.text}];
    if (speech.empty()) speech = test::synthesizeSpeech(c.text, c.voice);
    ASSERT_FALSE(speech.empty());
    const size_t from = static_cast<size_t>(c.noiseFrom) * kRate;
    ASSERT_LE(from + kRate + speech.size(), noise.size());
    // The noise 17 dB under the recording (about 20 under its speech alone).
    const double gain = std::pow(10.0, (rmsDb(speech) - 17 - rmsDb(noise)) / 20);
    std::vector<int16_t> mix(kRate + speech.size());
    for (size_t i = 0; i < mix.size(); ++i) {
      const double said = i >= kRate ? speech[i - kRate] : 0.0;
      mix[i] = static_cast<int16_t>(std::clamp(said + gain * noise[from + i], -32768.0, 32767.0));
    }
    const SamplesOutcome file = fileFresh(mix);
    EXPECT_EQ(file.kind, SamplesOutcome::Kind::kText);
    EXPECT_EQ(file.text.substr(0, std::string(c.opening).size()), c.opening) << "heard: " << file.text;
  }
}

// In a quiet room (its quietest moments below -60 dBFS) the suppressor
// would take the voice for the noise: the audio is handed on as it is. Once
// a noise comes, the suppressor has heard the room all along and turns it
// down as soon as the level of the quietest moments has risen past that
// mark, which it does by 3 dB a second.
TEST(NoiseSuppressorSpeexDsp, HandsAQuietRoomOnAsItIsAndCleansANoiseThatComes) {
  std::vector<int16_t> speech = test::synthesizeSpeech("please run the tests");
  ASSERT_FALSE(speech.empty());
  std::vector<int16_t> room = whiteNoise(1, -90, 3);
  std::vector<int16_t> quiet = room;
  quiet.insert(quiet.end(), speech.begin(), speech.end());
  quiet.resize(quiet.size() / 160 * 160);
  auto suppressor = makeNoiseSuppressor(16000);
  ASSERT_TRUE(suppressor.ok()) << suppressor.status().message();
  EXPECT_EQ(suppressed(**suppressor, quiet), quiet) << "a quiet room's speech is changed";

  // Then a fan at -40 dBFS: from -90 dBFS the mark is passed after 10 s.
  std::vector<int16_t> fan = whiteNoise(13, -40, 4);
  std::vector<int16_t> audio = quiet;
  audio.insert(audio.end(), fan.begin(), fan.end());
  auto fresh = makeNoiseSuppressor(16000);
  ASSERT_TRUE(fresh.ok());
  std::vector<int16_t> cleaned = suppressed(**fresh, audio);
  ASSERT_EQ(cleaned.size(), audio.size());
  const auto second = [](const std::vector<int16_t>& v, size_t fromEnd) {
    return std::span<const int16_t>(v).subspan(v.size() - fromEnd * 16000, 16000);
  };
  const auto early = second(cleaned, 12);
  EXPECT_TRUE(std::equal(early.begin(), early.end(), second(audio, 12).begin())) << "cleaned before the mark";
  EXPECT_LT(rmsDb(second(cleaned, 1)), rmsDb(second(audio, 1)) - 6) << "the fan is not turned down";
}

TEST(NoiseSuppressorSpeexDsp, TakesTheRatesItCanCutIn10msFrames) {
  for (int rate : {8000, 16000, 44100, 48000}) {
    SCOPED_TRACE(rate);
    auto suppressor = makeNoiseSuppressor(rate);
    ASSERT_TRUE(suppressor.ok()) << suppressor.status().message();
    EXPECT_EQ((*suppressor)->frameSamples(), static_cast<size_t>(rate / 100));
  }
  for (int rate : {11025, 4000, 96000, 0}) {
    SCOPED_TRACE(rate);
    auto suppressor = makeNoiseSuppressor(rate);
    ASSERT_FALSE(suppressor.ok());
    EXPECT_EQ(suppressor.status().message(), "The noise suppressor could not be set up: audio at " +
                                                 std::to_string(rate) + " Hz is not supported.");
  }
}

}  // namespace
}  // namespace px
