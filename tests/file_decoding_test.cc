// File decoding in pieces: the pieces of a long file, decoded side by side by
// decoders that skim what comes before their piece, give what one decoder
// gives, in order, or one failure. Over the scripted decoder (where a test
// forces the order in which pieces finish) and over the real engine.

#include "recognizer/denoising_decoder.h"
#include "recognizer/file_decoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "recognizer/audio_file.h"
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

using testing::FakePieceStarter;

FileDecoding piecesOf(FakePieceStarter& pieces, size_t maxDecoders, double secondsPerDecoder) {
  FileDecoding d;
  d.startPiece = pieces.starter();
  d.maxDecoders = maxDecoders;
  d.secondsPerDecoder = secondsPerDecoder;
  return d;
}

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

// Audio decoded in pieces, by up to `maxDecoders` decoders with at least
// `secondsPerDecoder` of it each, and how many pieces go to copies of the
// decoder (all but the first).
struct PiecesCase {
  const char* name;
  std::vector<int16_t> samples;
  size_t maxDecoders;
  double secondsPerDecoder;
  size_t expectedCopies;
};

// Word runs of 30 s with pauses of 30 s: a pause always covers a block end.
const std::vector<int16_t> kSpokenWithPauses =
    script({{1, 3000}, {0, 3000}, {2, 3000}, {0, 3000}, {3, 3000}, {0, 3000}, {4, 3000},
            {0, 3000}, {5, 3000}, {0, 3000}, {6, 3000}});

TEST(FileDecodingScriptedTest, PiecesGiveWhatOneDecoderGivesAndEachSampleIsRecognisedOnce) {
  const std::vector<PiecesCase> cases = {
      {"pauses, two decoders", kSpokenWithPauses, 2, 60, 1},
      {"pauses, four decoders", kSpokenWithPauses, 4, 60, 3},
      {"no pause at all", script({{7, 9000}, {8, 9000}, {9, 9000}}), 4, 60, 3},
      {"ends in the middle of a word", script({{1, 3000}, {0, 3000}, {2, 3000}, {0, 3000},
                                               {3, 3000}, {0, 3000}, {4, 1234}}), 3, 40, 2},
      {"shorter than two pieces", script({{1, 3000}, {0, 3000}, {2, 3000}}), 4, 60, 0},
      {"no audio", {}, 4, 60, 0},
  };
  for (const PiecesCase& c : cases) {
    ScriptedDecoder single;
    const std::string expected =
        textOf(decodeSamples(single, c.samples, FileDecoding{}, kNeverStopped));

    ScriptedDecoder first;
    FakePieceStarter pieces;
    const SamplesOutcome outcome = decodeSamples(
        first, c.samples, piecesOf(pieces, c.maxDecoders, c.secondsPerDecoder), kNeverStopped);
    EXPECT_EQ(textOf(outcome), expected) << c.name;
    EXPECT_EQ(pieces.decoders.size(), c.expectedCopies) << c.name;

    // Every sample was recognised by exactly one decoder, in order.
    std::vector<int> recognised = first.decoded;
    for (const auto& d : pieces.decoders) {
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
  std::vector<std::string> finished;  // in the order the pieces finished
  FakePieceStarter pieces;
  pieces.setUp = [&](ScriptedDecoder& d) {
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
      decodeSamples(first, kSpokenWithPauses, piecesOf(pieces, 3, 60), kNeverStopped);
  EXPECT_EQ(textOf(outcome), "one two three four five six");
  ASSERT_EQ(finished.size(), 3u);
  EXPECT_EQ(finished.back(), "first") << "the first piece was not the last to finish";
}

TEST(FileDecodingScriptedTest, AFailureInAnyPieceGivesOneFailure) {
  struct Case {
    const char* name;
    std::function<void(ScriptedDecoder& first, FakePieceStarter&)> inject;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"the first piece's decoder fails",
       [](ScriptedDecoder& first, FakePieceStarter&) { first.failAfterSamples = 4000; },
       "<failed>"},
      {"a later piece's decoder fails",
       [](ScriptedDecoder&, FakePieceStarter& pieces) {
         pieces.setUp = [](ScriptedDecoder& d) { d.failAfterSamples = 100; };
       },
       "<failed>"},
      {"a later piece cannot skim",
       [](ScriptedDecoder&, FakePieceStarter& pieces) {
         pieces.setUp = [](ScriptedDecoder& d) { d.failSkimming = true; };
       },
       "<failed>"},
      // Not a failure: the worker's decoder decodes those pieces itself.
      {"no copy of the decoder can be made",
       [](ScriptedDecoder&, FakePieceStarter& pieces) { pieces.fails = true; },
       "one two three four five six"},
  };
  for (const Case& c : cases) {
    ScriptedDecoder first;
    FakePieceStarter pieces;
    c.inject(first, pieces);
    const SamplesOutcome outcome =
        decodeSamples(first, kSpokenWithPauses, piecesOf(pieces, 3, 60), kNeverStopped);
    EXPECT_EQ(textOf(outcome), c.expected) << c.name;
  }
}

TEST(FileDecodingScriptedTest, StoppingStopsEveryPiece) {
  std::atomic<bool> stop = false;
  ScriptedDecoder first;
  first.onProcess = [&] { stop = true; };
  FakePieceStarter pieces;
  const SamplesOutcome outcome = decodeSamples(first, kSpokenWithPauses, piecesOf(pieces, 3, 60),
                                               [&] { return stop.load(); });
  EXPECT_EQ(textOf(outcome), "<stopped>");
}

TEST(FileDecodingScriptedTest, DecodersForAFile) {
  struct Case {
    const char* name;
    double seconds;
    size_t maxDecoders;
    bool canStart;
    size_t expected;
  };
  const std::vector<Case> cases = {
      {"shorter than two pieces", 39.9, 4, true, 1},
      {"two pieces", 40, 4, true, 2},
      {"more pieces than decoders", 1000, 4, true, 4},
      {"one decoder allowed", 1000, 1, true, 1},
      {"nowhere to decode more pieces", 1000, 4, false, 1},
  };
  for (const Case& c : cases) {
    FileDecoding d;
    d.maxDecoders = c.maxDecoders;
    d.secondsPerDecoder = 20;
    if (c.canStart) d.startPiece = [](Decoder&, const PieceDecoding&) { return nullptr; };
    EXPECT_EQ(decodersFor(static_cast<size_t>(c.seconds * 16000), 16000, d), c.expected) << c.name;
  }
  EXPECT_GE(fileDecodersForThisMachine(), 1u);
  EXPECT_LE(fileDecodersForThisMachine(), 4u);
}

// The recogniser's decoder (the real engine behind its noise suppressor),
// each piece in a copy of the process: the pieces of the test recordings give
// the words one decoder gives.
class FileDecodingEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    model_ = new ModelFiles(*findModel(defaultModelDirectory(), makeLocale("en-US")));
    StatusOr<std::unique_ptr<Decoder>> d = loadDenoisingDecoder(*model_);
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
      const Status read = readAudioFile("/usr/share/pocketsphinx/test/data/" + name, 16000,
                                        [&](std::span<const float> s) {
                                          for (float f : s) samples.push_back(toDecoderSample(f));
                                          return true;
                                        });
      EXPECT_TRUE(read.ok()) << name << ": " << read.message();
    }
    return samples;
  }

  static ModelFiles* model_;
  static Decoder* decoder_;
};
ModelFiles* FileDecodingEngineTest::model_ = nullptr;
Decoder* FileDecodingEngineTest::decoder_ = nullptr;

TEST_F(FileDecodingEngineTest, PiecesGiveTheWordsOfOneDecoder) {
  // Recordings of a few seconds in pieces of a second or two: the engine
  // hears a pause at each join of "cards" (after 2.2, 3.7 and 5.2 s), and a
  // piece starts at the first pause after its nominal start. The librivox
  // recording in the later pieces comes out otherwise when a piece's decoder
  // starts from nothing instead of from what it skimmed. cards/001 is one
  // utterance, with no pause in it.
  const std::string librivox = "librivox/sense_and_sensibility_01_austen_64kb-";
  const std::vector<int16_t> cards =
      recording({"cards/002.wav", "cards/004.wav", "cards/003.wav", librivox + "0880.wav"});
  const std::vector<int16_t> oneUtterance = recording({"cards/001.wav"});
  const std::vector<PiecesCase> cases = {
      // Cut at 4.3 s: the second piece is the librivox recording.
      {"test recordings, two decoders", cards, 2, 3.8, 1},
      // Cut at 2.4, 4.3 and 6.2 s: pieces of two recordings, of one, of one
      // and of none.
      {"test recordings, four decoders", cards, 4, 1.9, 3},
      {"pieces without a pause after their start", oneUtterance, 4, 0.25, 3},
      // Cut at 1.75 s; the file ends in the second word of cards/004.
      {"ends in the middle of a word",
       std::vector<int16_t>(cards.begin(), cards.begin() + 16000 * 3), 2, 1.4, 1},
      {"shorter than two pieces", oneUtterance, 4, 20, 0},
  };
  // What one decoder gives, once for each recording that cases share: the
  // engine decodes a recording the same whatever it decoded before.
  std::map<std::vector<int16_t>, SamplesOutcome> byOneDecoder;
  for (const PiecesCase& c : cases) {
    auto known = byOneDecoder.find(c.samples);
    if (known == byOneDecoder.end()) {
      known = byOneDecoder
                  .emplace(c.samples, decodeSamples(*decoder_, c.samples, FileDecoding{}, kNeverStopped))
                  .first;
    }
    const SamplesOutcome& single = known->second;
    ASSERT_EQ(single.kind, SamplesOutcome::Kind::kText) << c.name;
    EXPECT_FALSE(single.text.empty()) << c.name;

    size_t copies = 0;
    FileDecoding decoding;
    decoding.maxDecoders = c.maxDecoders;
    decoding.secondsPerDecoder = c.secondsPerDecoder;
    decoding.startPiece = [&](Decoder& decoder, const PieceDecoding& decode) {
      ++copies;
      return startPieceInProcessCopy(decoder, decode);
    };
    const SamplesOutcome pieces = decodeSamples(*decoder_, c.samples, decoding, kNeverStopped);
    EXPECT_EQ(textOf(pieces), single.text) << c.name;
    EXPECT_EQ(copies, c.expectedCopies) << c.name;
  }
}

}  // namespace
}  // namespace px
