/*
 * Runs live listening against fakes of the engine, recogniser, loop, background work and output,
 * so a turn can be followed without a microphone. The start-up tests prepare a Live, change its
 * fakes where needed, call begin() and read back what the fakes recorded: engine calls, buffer
 * tasks, output lines, timers. The endNow() tests take their state from makeListenState() instead,
 * and move the clock by hand with loop.advance() to get through the grace period.
 */
#include "recognition/live_listening.h"

#include <gtest/gtest.h>

#include "main/startup.h"
#include "recognition/start.h"
#include "tests/fakes.h"
#include "turn/end_phrase.h"

namespace px {
namespace {

using testing::FakeProcess;

// A process that has gone through start-up and is about to `start`.
struct Live : FakeProcess {
  Live() {
    process.lastChange = loop.now();
    process.continuers = {"and"};
    process.endPhrase = compileRegex(kEndPhrasePattern, true).value();
  }
  // Kept apart from the constructor so that a test can change the fakes first, such as the
  // engine's startError, which has to be set before start() runs.
  void begin() { start(process, recognizer); }
};

TEST(LiveListening, SetUpOrder) {
  Live live;
  live.engine->format = {44100, 2};
  live.begin();
  // The whole call list is compared, so an extra or repeated call fails just as a wrong order
  // does.
  EXPECT_EQ(live.engine->calls, (std::vector<std::string>{"installTap", "prepare", "start"}));
  EXPECT_EQ(live.engine->tapFrames, 1024u);
  EXPECT_EQ(live.engine->tapFormat.sampleRate, 44100) << "the input's own format is used";
  EXPECT_EQ(live.engine->tapFormat.channels, 2);
  // An assertion that stops the test, because the next line indexes the first task.
  ASSERT_EQ(live.recognizer->bufferTasks.size(), 1u);
  const RequestOptions& options = live.recognizer->bufferTasks[0].request->options;
  EXPECT_TRUE(options.shouldReportPartialResults);
  EXPECT_TRUE(options.requiresOnDeviceRecognition);
  EXPECT_FALSE(options.addsPunctuation) << "this recogniser offers no punctuation";
  EXPECT_EQ(live.lines(), (std::vector<std::string>{R"({"type":"ready"})"}));
  EXPECT_EQ(live.loop.timers(), 1u);
  EXPECT_EQ(live.background.size(), 1u) << "the stdin watcher runs in the background";
}

TEST(LiveListening, PunctuationIsAskedForWhereOffered) {
  Live live;
  live.recognizer->punctuation = true;
  // Both options come out the other way round from SetUpOrder, which shows that they follow the
  // recogniser and are not constants.
  live.recognizer->onDevice = false;
  live.begin();
  const RequestOptions& options = live.recognizer->bufferTasks[0].request->options;
  EXPECT_TRUE(options.addsPunctuation);
  EXPECT_FALSE(options.requiresOnDeviceRecognition);
}

TEST(LiveListening, EngineThatDoesNotStartFails) {
  Live live;
  live.engine->startError = "Connection refused";
  live.begin();
  // Comparing all the output also proves that no ready line came before the error.
  EXPECT_EQ(live.lines(),
            (std::vector<std::string>{
                R"({"type":"error","message":"Microphone could not start: Connection refused"})"}));
  EXPECT_EQ(live.output.exitStatus, 1);
  EXPECT_TRUE(live.recognizer->bufferTasks.empty());
}

TEST(LiveListening, WatcherThatCannotStartFailsBeforeReady) {
  Live live;
  live.backgroundFails = true;
  live.begin();
  // The two raw literals join into one JSON line.
  EXPECT_EQ(live.lines(),
            (std::vector<std::string>{
                R"({"type":"error","message":"No thread could be started for background work: )"
                R"(Resource temporarily unavailable."})"}))
      << "one error line, no ready before it";
  EXPECT_EQ(live.output.exitStatus, 1);
  EXPECT_EQ(live.engine->stops(), 1) << "the microphone is let go";
  EXPECT_TRUE(live.recognizer->bufferTasks.empty()) << "no task is started";
  // No timer may stay behind to act on a turn that has already failed.
  EXPECT_EQ(live.loop.timers(), 0u);
}

TEST(LiveListening, TapFeedsTheCurrentRequestOnly) {
  Live live;
  live.begin();
  live.engine->capture();
  auto& request = *live.recognizer->bufferTasks[0].request;
  std::vector<std::shared_ptr<const AudioBuffer>> taken;
  // take() hands over the waiting buffers and returns whether the audio has ended; here the
  // request is still open, so it is false.
  EXPECT_FALSE(request.take(taken));
  EXPECT_EQ(taken.size(), 1u);
}

TEST(LiveListening, AudioBeforeTheFirstTaskReachesNoTask) {
  Live live;
  // The tap is installed before the engine starts; deliver a buffer as soon
  // as the engine starts, before the first task exists.
  struct EarlyEngine : testing::FakeEngine {
    // The base start() runs first and the buffer is captured before returning, so it goes through
    // the tap while begin() is still under way.
    Status start() override {
      Status result = testing::FakeEngine::start();
      capture();
      return result;
    }
  };
  auto engine = std::make_shared<EarlyEngine>();
  // start() now gets this engine instead of live.engine. The lambda keeps its own share, so the
  // engine outlives the local pointer.
  live.process.services.makeEngine = [engine] { return engine; };
  live.begin();
  std::vector<std::shared_ptr<const AudioBuffer>> taken;
  live.recognizer->bufferTasks[0].request->take(taken);
  EXPECT_TRUE(taken.empty());
  engine->tap = nullptr;
}

using testing::makeListenState;

// An absent text and an empty one differ: nullopt keeps "heard so far", while "" replaces it and
// gives an empty final line.
TEST(LiveListening, EndNowFinishesAfterTheGraceWithTheTextOfThatMoment) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::string finalLine;
  };
  const Case cases[] = {
      {"no text: what was heard", std::nullopt, R"({"type":"final","text":"heard so far"})"},
      {"a given text replaces it", std::string("cut"), R"({"type":"final","text":"cut"})"},
      {"an empty text", std::string(""), R"({"type":"final","text":""})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProcess fake;
    auto state = makeListenState(fake);
    fake.process.lastText = "heard so far";
    // Sets both to 5, so that the later check can tell that endNow() does not count as a change of
    // the text.
    Instant changed = fake.process.lastChange = 5;
    endNow(fake.process, *state, c.text);
    EXPECT_TRUE(state->stopping);
    EXPECT_EQ(fake.engine->stops(), 1);
    std::vector<std::shared_ptr<const AudioBuffer>> ignored;
    EXPECT_TRUE(state->request->currentRequest->take(ignored)) << "the request's audio is ended";
    EXPECT_EQ(fake.process.lastChange, changed);
    EXPECT_TRUE(fake.lines().empty()) << "no partial event for the given text";

    // Whatever happens in the grace period does not change the text.
    fake.process.lastText = "later words";
    // Just short of the 0.4 s grace, then 0.399 + 0.002 = 0.401 s, just past it.
    fake.loop.advance(0.399);
    EXPECT_FALSE(fake.output.exited());
    fake.loop.advance(0.002);
    EXPECT_EQ(fake.lines(), std::vector<std::string>{c.finalLine});
    EXPECT_EQ(fake.output.exitStatus, 0);
  }
}

TEST(LiveListening, ASecondEndNowDoesNothing) {
  FakeProcess fake;
  auto state = makeListenState(fake);
  fake.process.lastText = "first";
  endNow(fake.process, *state, std::nullopt);
  endNow(fake.process, *state, std::string("second"));
  EXPECT_EQ(fake.process.lastText, "first") << "a later call's text is not applied";
  EXPECT_EQ(fake.engine->stops(), 1);
  // One piece of pending work means that the second call did not queue another final line.
  EXPECT_EQ(fake.loop.pending(), 1u);
  fake.loop.advance(1);
  EXPECT_EQ(fake.lines(), std::vector<std::string>{R"({"type":"final","text":"first"})"});
  EXPECT_EQ(fake.output.terminateCalls, 1);
}

}  // namespace
}  // namespace px
