// The decoder over the engine, on the fake engine (tests/fakes.h): the live
// stream's opening is held for 0.3 s, the noise floor started from it and it
// is heard from its start; a file is heard as it comes; skimming is asked of
// the engine once; failures say why. And loading: the model's files, the
// data folder and the language models, each failure naming what failed.

#include "recognizer/engine_decoder.h"
#include "recognizer/engine_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes.h"

namespace px {
namespace {

using testing::FakeDecodingEngine;
using Log = std::vector<std::string>;

// Checks the decoder built over a speech engine by comparing the fake engine's log, the calls it
// received in order, with the calls expected. The streaming tests make a Decoding, feed it samples
// from run and read the log through the raw engine pointer. These tests work at 100 samples a
// second, so the 0.3 s opening is 30 samples, and an entry such as "hear -2x10" stands for ten
// samples of value -2. The loading test instead gives loadDecoder two functions of its own, one
// that starts the engine and one that finds the data folder.
std::vector<int16_t> run(int16_t value, size_t count) { return std::vector<int16_t>(count, value); }

struct Decoding {
  Decoding() {
    auto owned = std::make_unique<FakeDecodingEngine>();
    // The pointer is taken before the move empties owned. The decoder owns the engine from then
    // on, so engine may be used only while decoder lives.
    engine = owned.get();
    decoder = decoderOver(std::move(owned));
  }
  FakeDecodingEngine* engine;
  std::unique_ptr<Decoder> decoder;
};

TEST(EngineDecoder, TheLiveOpeningIsHeldAndHeardFromItsStartOnceTheFloorStartsFromIt) {
  Decoding d;
  ASSERT_TRUE(d.decoder->startUtterance().ok());
  ASSERT_TRUE(d.decoder->process(run(-2, 10)).ok());
  ASSERT_TRUE(d.decoder->process(run(-3, 10)).ok());
  EXPECT_EQ(d.engine->log, Log{"start"}) << "held";
  // Samples 21 to 30 complete the 0.3 s, so this one call sets off everything logged after the
  // first "start".
  ASSERT_TRUE(d.decoder->process(run(-4, 10)).ok());
  // With ten samples each of -2, -3 and -4, the median stretch is four samples of -3. The second
  // utterance then hears all 30 samples from the first one on, so holding them loses nothing. The
  // mean is set after the second "start" and before any of them is heard, so the four samples
  // heard earlier leave no trace in it.
  EXPECT_EQ(d.engine->log, (Log{"start",
                                // The median 40 ms, in an utterance that is dropped.
                                "hear -3x4 @1", "end", "start",
                                // The model's mean, as the dropped utterance found it.
                                "mean 1 10/10", "hear -2x10 -3x10 -4x10 @1"}));
  d.engine->log.clear();
  ASSERT_TRUE(d.decoder->process(run(-2, 5)).ok());
  EXPECT_EQ(d.engine->log, Log{"hear -2x5 @1"}) << "the rest as it comes";
  StatusOr<std::string> text = d.decoder->endUtterance();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "words");
}

TEST(EngineDecoder, AnUtteranceThatEndsInTheOpeningIsHeardWhole) {
  Decoding d;
  ASSERT_TRUE(d.decoder->startUtterance().ok());
  // Twelve samples are fewer than 30, so it is endUtterance that releases them: four for the noise
  // floor, then all twelve, then the final "end".
  ASSERT_TRUE(d.decoder->process(run(-2, 12)).ok());
  ASSERT_TRUE(d.decoder->endUtterance().ok());
  EXPECT_EQ(d.engine->log,
            (Log{"start", "hear -2x4 @1", "end", "start", "mean 1 10/10", "hear -2x12 @1", "end"}));
}

TEST(EngineDecoder, AFileIsHeardAsItComesAndTheLiveStreamGoesOnAfterIt) {
  Decoding d;
  d.decoder->beginIndependentStream();
  ASSERT_TRUE(d.decoder->startUtterance().ok());
  ASSERT_TRUE(d.decoder->process(run(0, 10)).ok());
  ASSERT_TRUE(d.decoder->endUtterance().ok());
  d.decoder->endIndependentStream();
  // "0x10" is ten samples of value 0, not a hexadecimal number. No utterance is dropped here, and
  // the mean is set again at the end so that the file's audio does not carry over into the live
  // stream.
  EXPECT_EQ(d.engine->log, (Log{"mean 1 10/10", "stream", "start", "front end", "listen 0x10", "end",
                                "mean 1 10/10"}));
  // The live opening is still held.
  d.engine->log.clear();
  ASSERT_TRUE(d.decoder->startUtterance().ok());
  ASSERT_TRUE(d.decoder->process(run(-2, 10)).ok());
  EXPECT_EQ(d.engine->log, Log{"start"});
}

// Four calls give two log entries: a repeated value is not passed on, and the first true counts as
// a change because a new decoder starts out not skimming.
TEST(EngineDecoder, SkimmingIsAskedOfTheEngineWhenItChanges) {
  Decoding d;
  ASSERT_TRUE(d.decoder->setSkimming(true).ok());
  ASSERT_TRUE(d.decoder->setSkimming(true).ok());
  ASSERT_TRUE(d.decoder->setSkimming(false).ok());
  ASSERT_TRUE(d.decoder->setSkimming(false).ok());
  EXPECT_EQ(d.engine->log, (Log{"skim", "search"}));
}

TEST(EngineDecoder, EngineFailuresSayWhy) {
  Decoding starting;
  starting.engine->failStarting = true;
  EXPECT_EQ(starting.decoder->startUtterance().message(), "The fake engine cannot start an utterance.");

  Decoding processing;
  // The flag is set from the start but shows only in endUtterance, because ten samples stay within
  // the held opening and do not reach the engine before that.
  processing.engine->failProcessing = true;
  ASSERT_TRUE(processing.decoder->startUtterance().ok());
  ASSERT_TRUE(processing.decoder->process(run(-2, 10)).ok()) << "held, not heard yet";
  StatusOr<std::string> ended = processing.decoder->endUtterance();
  ASSERT_FALSE(ended.ok());
  EXPECT_EQ(ended.status().message(), "The fake engine cannot process audio.");
  EXPECT_EQ(processing.engine->log.back(), "end") << "the utterance is ended all the same";
}

TEST(EngineDecoder, LoadingSaysWhatCouldNotBeLoaded) {
  const ModelFiles model{"en-US", "en-us", "/m/en-us", "/m/en-us/en-us", "/m/en-us/en-us.lm.bin",
                         "/m/en-us/cmudict-en-us.dict"};
  struct Case {
    const char* name;
    std::optional<std::string> engineFailure;  // the engine does not start, saying this
    bool languageModelsFail;
    std::optional<std::string> data;  // the data folder
    std::string message;              // empty: loaded
  };
  const Case cases[] = {
      {"loaded", std::nullopt, false, "/d", ""},
      {"the engine does not start", "The acoustic model or the dictionary could not be read.", false, "/d",
       "The speech model for \"en-US\" could not be loaded from /m/en-us and /d/en-us. The acoustic model "
       "or the dictionary could not be read."},
      {"no data folder", std::nullopt, false, std::nullopt,
       "The speech model for \"en-US\" could not be loaded: the program's data folder (share/px-listen "
       "beside the program) is missing."},
      {"the language models cannot be read", std::nullopt, true, "/d",
       "The speech model for \"en-US\" could not be loaded from /m/en-us and /d/en-us. The fake language "
       "model is damaged."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments;
    // Read only after a successful load, when the decoder keeps the engine alive. It stays null if
    // no engine was made.
    FakeDecodingEngine* made = nullptr;
    DecoderLoading loading;
    loading.startEngine = [&](const std::vector<std::string>& a) -> StatusOr<std::unique_ptr<DecodingEngine>> {
      // Recorded before the failure is returned, so the arguments can be checked for an engine
      // that does not start too.
      arguments = a;
      if (c.engineFailure) return Status::error(*c.engineFailure);
      auto engine = std::make_unique<FakeDecodingEngine>();
      engine->languageModelsFail = c.languageModelsFail;
      made = engine.get();
      return std::unique_ptr<DecodingEngine>(std::move(engine));
    };
    loading.dataDirectory = [&] { return c.data; };
    StatusOr<std::unique_ptr<Decoder>> decoder = loadDecoder(model, loading);
    // Without a data folder there are no domain model paths to build the expected arguments from.
    if (c.data) {
      EXPECT_EQ(arguments, engineArguments(model, domainModelFiles(*c.data, "en-us")));
    }
    if (!c.message.empty()) {
      ASSERT_FALSE(decoder.ok());
      EXPECT_EQ(decoder.status().message(), c.message);
      continue;
    }
    ASSERT_TRUE(decoder.ok()) << decoder.status().message();
    EXPECT_EQ((*decoder)->sampleRate(), FakeDecodingEngine::kRate);
    ASSERT_TRUE(made);
    // The general model's file comes first, then the domain's, in a single call.
    EXPECT_EQ(made->log, Log{"language models /m/en-us/en-us.lm.bin /d/en-us/domain.lm.bin"});
  }
}

}  // namespace
}  // namespace px
