// Why decoding failed reaches the error's message: a decoder's or a noise
// suppressor's reason, in live decoding and in a file's, from the worker's
// decoder and from a piece decoded in a copy of the process. Fault injection
// by the flags of the shared fakes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recognizer/denoising_decoder.h"
#include "recognizer/file_decoding.h"
#include "recognizer/live_decoding.h"
#include "tests/fakes.h"

namespace px {
namespace {

using testing::FakeNoiseSuppressor;
using testing::FakePieceStarter;
using testing::ScriptedDecoder;

const std::string kCardsRecording = "/usr/share/pocketsphinx/test/data/cards/001.wav";

// Samples of word 1, for `seconds` at the scripted decoder's rate.
std::vector<int16_t> spoken(double seconds) {
  return std::vector<int16_t>(static_cast<size_t>(seconds * ScriptedDecoder::kRate),
                              toDecoderSample(ScriptedDecoder::sampleOf(1)));
}

// A scripted decoder behind fake suppressors of 4 samples a frame: the
// first (the live stream's) fails after `liveFrames` frames, when given; the
// next ones cannot be made when `streamsFail`.
std::unique_ptr<Decoder> denoised(std::optional<size_t> liveFrames, bool streamsFail) {
  auto made = std::make_shared<int>(0);
  StatusOr<std::unique_ptr<Decoder>> decoder = withNoiseSuppression(
      std::make_unique<ScriptedDecoder>(),
      [=]() -> StatusOr<std::unique_ptr<NoiseSuppressor>> {
        if ((*made)++ > 0 && streamsFail) return Status::error("The suppressor is out of order.");
        auto suppressor = std::make_unique<FakeNoiseSuppressor>("live", 4, nullptr);
        suppressor->failAfterFrames = liveFrames;
        return std::unique_ptr<NoiseSuppressor>(std::move(suppressor));
      });
  EXPECT_TRUE(decoder.ok());
  return decoder.ok() ? std::move(*decoder) : nullptr;
}

// The error message a live task ends with, fed `seconds` of speech in 0.1 s
// buffers; empty when it ends without one.
std::string liveError(Decoder& decoder, double seconds) {
  LiveDecoding live(decoder);
  auto request = std::make_shared<AudioBufferRequest>();
  std::string message;
  live.begin(request, [&](std::optional<RecognitionResult>, std::optional<RecognitionError> error) {
    if (error) message = error->status.message();
  });
  for (double at = 0; at < seconds; at += 0.1) {
    auto buffer = std::make_shared<AudioBuffer>();
    buffer->sampleRate = ScriptedDecoder::kRate;
    buffer->samples.assign(10, ScriptedDecoder::sampleOf(1));
    request->append(std::move(buffer));
  }
  request->endAudio();
  while (!live.decodeAvailable()) {
  }
  return message;
}

TEST(FailureReasons, ALiveTasksErrorSaysWhyTheDecoderFailed) {
  ScriptedDecoder decoder;
  decoder.failAfterSamples = 50;
  EXPECT_EQ(liveError(decoder, 2),
            "The speech recogniser failed while decoding the audio. The scripted decoder failed after 50 "
            "samples.");

  std::unique_ptr<Decoder> suppressed = denoised(3, false);
  ASSERT_TRUE(suppressed);
  EXPECT_EQ(liveError(*suppressed, 2),
            "The speech recogniser failed while decoding the audio. The fake suppressor live failed after 3 "
            "frames.");
}

TEST(FailureReasons, AFilesFailureSaysWhyWhicheverDecoderFailed) {
  struct Case {
    const char* name;
    std::function<void(ScriptedDecoder& first, FakePieceStarter& pieces)> inject;
    std::string reason;
  };
  const Case cases[] = {
      {"the worker's decoder fails",
       [](ScriptedDecoder& first, FakePieceStarter&) { first.failAfterSamples = 700; },
       "The scripted decoder failed after 700 samples."},
      {"a later piece's decoder fails",
       [](ScriptedDecoder&, FakePieceStarter& pieces) {
         pieces.setUp = [](ScriptedDecoder& d) { d.failAfterSamples = 100; };
       },
       "The scripted decoder failed after 100 samples."},
      {"a later piece's decoder cannot skim",
       [](ScriptedDecoder&, FakePieceStarter& pieces) {
         pieces.setUp = [](ScriptedDecoder& d) { d.failSkimming = true; };
       },
       "The scripted decoder cannot skim."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDecoder first;
    FakePieceStarter pieces;
    c.inject(first, pieces);
    FileDecoding decoding;
    decoding.startPiece = pieces.starter();
    decoding.maxDecoders = 3;
    decoding.secondsPerDecoder = 5;
    const SamplesOutcome outcome = decodeSamples(first, spoken(30), decoding, [] { return false; });
    ASSERT_EQ(outcome.kind, SamplesOutcome::Kind::kFailed);
    EXPECT_EQ(outcome.failure.message(), c.reason);
  }
}

// What `decodeFile` hands its handler, as "error: ..." or "final: ...".
std::string fileOutcome(Decoder& decoder, const std::string& path) {
  std::string outcome;
  decodeFile(decoder, FileRequest(path), FileDecoding{}, [] { return false; },
             [&](std::optional<RecognitionResult> result, std::optional<RecognitionError> error) {
               if (error) outcome = "error: " + error->status.message();
               if (result) outcome = "final: " + result->bestTranscription;
             });
  return outcome;
}

TEST(FailureReasons, AFilesErrorSaysWhyTheDecoderOrItsSuppressorFailed) {
  ScriptedDecoder failing;
  failing.failAfterSamples = 10;
  EXPECT_EQ(fileOutcome(failing, kCardsRecording), "error: The speech recogniser failed while decoding the audio file \"" +
                                              kCardsRecording + "\". The scripted decoder failed after 10 samples.");

  // A file's stream takes a suppressor of its own; when none can be made,
  // the file says why.
  std::unique_ptr<Decoder> suppressed = denoised(std::nullopt, true);
  ASSERT_TRUE(suppressed);
  EXPECT_EQ(fileOutcome(*suppressed, kCardsRecording), "error: The speech recogniser failed while decoding the audio file \"" +
                                                  kCardsRecording + "\". The suppressor is out of order.");
}

TEST(FailureReasons, APieceDecodedInACopyOfTheProcessHandsBackWhyItFailed) {
  ScriptedDecoder decoder;
  struct Case {
    SamplesOutcome outcome;
    std::string failure;
  };
  const Case cases[] = {
      {SamplesOutcome::failed(Status::error("The speech engine could not process the audio.")),
       "The speech engine could not process the audio."},
      {{SamplesOutcome::Kind::kText, "four of spades"}, ""},
  };
  for (const Case& c : cases) {
    std::unique_ptr<PieceJob> job =
        startPieceInProcessCopy(decoder, [&](Decoder&) { return c.outcome; });
    ASSERT_TRUE(job);
    const SamplesOutcome back = job->wait([] { return false; });
    EXPECT_EQ(back.kind, c.outcome.kind);
    EXPECT_EQ(back.text, c.outcome.text);
    EXPECT_EQ(back.failure.message(), c.failure);
  }
}

}  // namespace
}  // namespace px
