// File decoding in pieces: the pieces of a long file, decoded side by side by
// decoders that skim what comes before their piece, give what one decoder
// gives, in order, or one failure. Over the scripted decoder (where a test
// forces the order in which pieces finish) and over the real engine.

#include "platform/file_decoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "platform/audio_file.h"
#include "tests/fakes.h"

namespace px {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedDecoder;

// Scripted audio: runs of (word number, samples); 0 is silence. At the
// scripted decoder's 100 samples a second a 2048-sample block lasts 20 s, so
// runs are long for pauses to fall at block ends, as real ones do.
std::vector<int16_t> script(const std::vector<std::pair<int, size_t>>& runs) {
  std::vector<int16_t> samples;
  for (auto [word, count] : runs) {
    samples.insert(samples.end(), count, toDecoderSample(ScriptedDecoder::sampleOf(word)));
  }
  return samples;
}

// Loads scripted decoders and keeps a pointer to each, for the test to look
// at once decoding has returned.
struct ScriptedLoader {
  std::mutex mutex;
  std::vector<ScriptedDecoder*> loaded;
  std::function<void(ScriptedDecoder&)> setUp;  // on the loading thread
  bool fails = false;                           // fault injection: no decoder can be loaded
  std::vector<std::unique_ptr<ScriptedDecoder>> kept;

  FileDecoding decoding(size_t maxDecoders, double secondsPerDecoder) {
    FileDecoding d;
    d.maxDecoders = maxDecoders;
    d.secondsPerDecoder = secondsPerDecoder;
    d.loadDecoder = [this]() -> StatusOr<std::unique_ptr<Decoder>> {
      if (fails) return Status::error("No memory for another decoder.");
      std::lock_guard<std::mutex> lock(mutex);
      kept.push_back(std::make_unique<ScriptedDecoder>());
      ScriptedDecoder& inner = *kept.back();
      loaded.push_back(&inner);
      if (setUp) setUp(inner);
      return std::unique_ptr<Decoder>(std::make_unique<KeptDecoder>(inner));
    };
    return d;
  }

  // A decoder the piece owns and destroys; what it recorded outlives it.
  struct KeptDecoder : Decoder {
    explicit KeptDecoder(ScriptedDecoder& d) : inner(d) {}
    ScriptedDecoder& inner;
    int sampleRate() const override { return inner.sampleRate(); }
    bool startUtterance() override { return inner.startUtterance(); }
    bool process(std::span<const int16_t> s) override { return inner.process(s); }
    std::optional<std::string> endUtterance() override { return inner.endUtterance(); }
    bool inSpeech() const override { return inner.inSpeech(); }
    std::string hypothesis() override { return inner.hypothesis(); }
    void beginIndependentStream() override { inner.beginIndependentStream(); }
    void endIndependentStream() override { inner.endIndependentStream(); }
    bool setSkimming(bool on) override { return inner.setSkimming(on); }
  };
};

const std::function<bool()> kNeverStopped = [] { return false; };

std::string textOf(const SamplesOutcome& outcome) {
  switch (outcome.kind) {
    case SamplesOutcome::Kind::kText:
      return outcome.text;
    case SamplesOutcome::Kind::kStopped:
      return "<stopped>";
    case SamplesOutcome::Kind::kFailed:
      return "<failed>";
  }
  return "";
}

// Word runs of 30 s with pauses of 30 s: a pause always covers a block end.
const std::vector<int16_t> kSpokenWithPauses =
    script({{1, 3000}, {0, 3000}, {2, 3000}, {0, 3000}, {3, 3000}, {0, 3000}, {4, 3000},
            {0, 3000}, {5, 3000}, {0, 3000}, {6, 3000}});

TEST(FileDecodingScriptedTest, PiecesGiveWhatOneDecoderGivesAndEachSampleIsRecognisedOnce) {
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    size_t maxDecoders;
    double secondsPerDecoder;
    size_t expectedLoads;
  };
  const std::vector<Case> cases = {
      {"pauses, two decoders", kSpokenWithPauses, 2, 60, 1},
      {"pauses, four decoders", kSpokenWithPauses, 4, 60, 3},
      {"no pause at all", script({{7, 9000}, {8, 9000}, {9, 9000}}), 4, 60, 3},
      {"ends in the middle of a word", script({{1, 3000}, {0, 3000}, {2, 3000}, {0, 3000},
                                               {3, 3000}, {0, 3000}, {4, 1234}}), 3, 40, 2},
      {"shorter than two pieces", script({{1, 3000}, {0, 3000}, {2, 3000}}), 4, 60, 0},
      {"no audio", {}, 4, 60, 0},
  };
  for (const Case& c : cases) {
    ScriptedDecoder single;
    const std::string expected =
        textOf(decodeSamples(single, c.samples, FileDecoding{}, kNeverStopped));

    ScriptedDecoder first;
    ScriptedLoader loader;
    const SamplesOutcome outcome =
        decodeSamples(first, c.samples, loader.decoding(c.maxDecoders, c.secondsPerDecoder),
                      kNeverStopped);
    EXPECT_EQ(textOf(outcome), expected) << c.name;
    EXPECT_EQ(loader.loaded.size(), c.expectedLoads) << c.name;

    // Every sample was recognised by exactly one decoder, in order.
    std::vector<int> recognised = first.decoded;
    for (ScriptedDecoder* d : loader.loaded) {
      recognised.insert(recognised.end(), d->decoded.begin(), d->decoded.end());
    }
    EXPECT_EQ(recognised, single.decoded) << c.name;
  }
  // The single decoder's words, so the comparisons above mean something.
  ScriptedDecoder single;
  EXPECT_EQ(textOf(decodeSamples(single, kSpokenWithPauses, FileDecoding{}, kNeverStopped)),
            "one two three four five six");
}

TEST(FileDecodingScriptedTest, PiecesThatFinishOutOfOrderAreJoinedInOrder) {
  // The worker's decoder (first piece) is held at its first block until the
  // decoder of the last piece has finished.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> finished;
  ScriptedLoader loader;
  loader.setUp = [&](ScriptedDecoder& d) {
    d.onStreamEnd = [&, decoder = &d] {
      std::lock_guard<std::mutex> lock(mutex);
      finished.push_back("extra" + std::to_string(decoder->independentStreams));
      changed.notify_all();
    };
  };
  ScriptedDecoder first;
  bool held = false;
  first.onProcess = [&] {
    if (held) return;
    held = true;
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, 30s, [&] { return finished.size() == 2; });
  };
  first.onStreamEnd = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    finished.push_back("first");
  };
  const SamplesOutcome outcome =
      decodeSamples(first, kSpokenWithPauses, loader.decoding(3, 60), kNeverStopped);
  EXPECT_EQ(textOf(outcome), "one two three four five six");
  ASSERT_EQ(finished.size(), 3u);
  EXPECT_EQ(finished.back(), "first") << "the first piece was not the last to finish";
}

TEST(FileDecodingScriptedTest, AFailureInAnyPieceGivesOneFailure) {
  struct Case {
    const char* name;
    std::function<void(ScriptedDecoder& first, ScriptedLoader&)> inject;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"the first piece's decoder fails",
       [](ScriptedDecoder& first, ScriptedLoader&) { first.failAfterSamples = 4000; }, "<failed>"},
      {"a later piece's decoder fails",
       [](ScriptedDecoder&, ScriptedLoader& loader) {
         loader.setUp = [](ScriptedDecoder& d) { d.failAfterSamples = 100; };
       },
       "<failed>"},
      {"a later piece cannot skim",
       [](ScriptedDecoder&, ScriptedLoader& loader) {
         loader.setUp = [](ScriptedDecoder& d) { d.failSkimming = true; };
       },
       "<failed>"},
      // Not a failure: the worker's decoder decodes those pieces itself.
      {"no extra decoder can be loaded",
       [](ScriptedDecoder&, ScriptedLoader& loader) { loader.fails = true; },
       "one two three four five six"},
  };
  for (const Case& c : cases) {
    ScriptedDecoder first;
    ScriptedLoader loader;
    c.inject(first, loader);
    const SamplesOutcome outcome =
        decodeSamples(first, kSpokenWithPauses, loader.decoding(3, 60), kNeverStopped);
    EXPECT_EQ(textOf(outcome), c.expected) << c.name;
  }
}

TEST(FileDecodingScriptedTest, StoppingStopsEveryPiece) {
  std::atomic<bool> stop = false;
  ScriptedDecoder first;
  first.onProcess = [&] { stop = true; };
  ScriptedLoader loader;
  const SamplesOutcome outcome = decodeSamples(first, kSpokenWithPauses, loader.decoding(3, 60),
                                               [&] { return stop.load(); });
  EXPECT_EQ(textOf(outcome), "<stopped>");
}

TEST(FileDecodingScriptedTest, DecodersForAFile) {
  struct Case {
    const char* name;
    double seconds;
    size_t maxDecoders;
    bool canLoad;
    size_t expected;
  };
  const std::vector<Case> cases = {
      {"shorter than two pieces", 39.9, 4, true, 1},
      {"two pieces", 40, 4, true, 2},
      {"more pieces than decoders", 1000, 4, true, 4},
      {"one decoder allowed", 1000, 1, true, 1},
      {"nothing to load more with", 1000, 4, false, 1},
  };
  for (const Case& c : cases) {
    FileDecoding d;
    d.maxDecoders = c.maxDecoders;
    d.secondsPerDecoder = 20;
    if (c.canLoad) d.loadDecoder = [] { return StatusOr<std::unique_ptr<Decoder>>(nullptr); };
    EXPECT_EQ(decodersFor(static_cast<size_t>(c.seconds * 16000), 16000, d), c.expected) << c.name;
  }
  EXPECT_GE(fileDecodersForThisMachine(), 1u);
  EXPECT_LE(fileDecodersForThisMachine(), 4u);
}

// The real engine: the pieces of the test recordings give the words one
// decoder gives.
class FileDecodingEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    model_ = new ModelFiles(*findModel(defaultModelDirectory(), makeLocale("en-US")));
    StatusOr<std::unique_ptr<Decoder>> d = loadDecoder(*model_);
    ASSERT_TRUE(d.ok()) << d.status().message();
    decoder_ = std::move(*d).release();
  }
  static void TearDownTestSuite() {
    delete decoder_;
    delete model_;
  }

  static std::vector<int16_t> recording(const std::vector<std::string>& names) {
    std::vector<int16_t> samples;
    for (const std::string& name : names) {
      auto error = readAudioFile("/usr/share/pocketsphinx/test/data/" + name, 16000,
                                 [&](std::span<const float> s) {
                                   for (float f : s) samples.push_back(toDecoderSample(f));
                                   return true;
                                 });
      EXPECT_FALSE(error) << name;
    }
    return samples;
  }

  static ModelFiles* model_;
  static Decoder* decoder_;
};
ModelFiles* FileDecodingEngineTest::model_ = nullptr;
Decoder* FileDecodingEngineTest::decoder_ = nullptr;

TEST_F(FileDecodingEngineTest, PiecesGiveTheWordsOfOneDecoder) {
  const std::string librivox = "librivox/sense_and_sensibility_01_austen_64kb-";
  const std::vector<int16_t> all =
      recording({librivox + "0870.wav", librivox + "0880.wav", librivox + "0890.wav",
                 librivox + "0920.wav", librivox + "0930.wav", "cards/001.wav", "cards/002.wav",
                 "cards/003.wav"});
  const std::vector<int16_t> oneUtterance = recording({librivox + "0880.wav"});
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    size_t maxDecoders;
    double secondsPerDecoder;
    size_t expectedLoads;
  };
  const std::vector<Case> cases = {
      {"test recordings, two decoders", all, 2, 8, 1},
      {"test recordings, four decoders", all, 4, 6, 3},
      {"pieces without a pause after their start", oneUtterance, 4, 0.5, 3},
      {"ends in the middle of a word",
       std::vector<int16_t>(all.begin(), all.begin() + 16000 * 163 / 10), 2, 8, 1},
      {"shorter than two pieces", oneUtterance, 4, 20, 0},
  };
  for (const Case& c : cases) {
    const SamplesOutcome single = decodeSamples(*decoder_, c.samples, FileDecoding{}, kNeverStopped);
    ASSERT_EQ(single.kind, SamplesOutcome::Kind::kText) << c.name;
    EXPECT_FALSE(single.text.empty()) << c.name;

    std::atomic<size_t> loads = 0;
    FileDecoding decoding;
    decoding.maxDecoders = c.maxDecoders;
    decoding.secondsPerDecoder = c.secondsPerDecoder;
    decoding.loadDecoder = [&] {
      ++loads;
      return loadDecoder(*model_);
    };
    const SamplesOutcome pieces = decodeSamples(*decoder_, c.samples, decoding, kNeverStopped);
    EXPECT_EQ(textOf(pieces), single.text) << c.name;
    EXPECT_EQ(loads.load(), c.expectedLoads) << c.name;
  }
}

}  // namespace
}  // namespace px
