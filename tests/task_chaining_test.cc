/*
 * Checks how one turn is put together from several recognition tasks: what a result reports, when
 * a task's text is committed, when another task begins and what ends the turn. Most tests hand
 * results or errors to the newest task's handler from another thread, run the fake loop so that
 * they take effect, and then compare the printed lines, the listen state and the number of tasks.
 * One test sends audio buffers through a decoding recogniser instead, to check the time rules
 * along with the chaining.
 */
#include "recognition/task_chaining.h"

#include <gtest/gtest.h>

#include <thread>

#include "main/options.h"
#include "recognition/live_listening.h"
#include "recognition/start.h"
#include "tests/fakes.h"
#include "tests/test_util.h"
#include "turn/end_phrase.h"
#include "turn/silence_timer.h"

namespace px {
namespace {

using testing::FakeProcess;

// The text goes in unescaped, so it must hold nothing that JSON would escape, such as a quote or a
// backslash.
std::string partial(const std::string& text) {
  return R"({"type":"partial","text":")" + text + R"("})";
}
using test::finalLine;

// A running turn whose first task has started. Results are delivered the way
// the service delivers them: from another thread, then the main queue runs.
struct Turn : FakeProcess {
  Turn() {
    process.endPhrase = compileRegex(kEndPhrasePattern, true).value();
    state = testing::makeListenState(*this);
    beginTask(process, state);
  }
  void deliver(std::optional<RecognitionResult> result,
               std::optional<RecognitionError> error = std::nullopt) {
    // The handler is copied first, because handling a result can add a task to the list it comes
    // from. The join comes before loop.run(), so what the handler queued is there to be run and
    // the captured references stay valid.
    ResultHandler handler = recognizer->bufferTasks.back().handler;
    std::thread([&] { handler(result, error); }).join();
    loop.run();
  }
  void say(const std::string& text, bool isFinal = false) {
    deliver(RecognitionResult{text, isFinal});
  }
  void failTask() { deliver(std::nullopt, RecognitionError{Status::error("No speech.")}); }
  size_t tasks() const { return recognizer->bufferTasks.size(); }

  std::shared_ptr<ListenState> state;
};

TEST(TaskChaining, Full) {
  struct Case {
    const char* committed;
    const char* task;
    const char* expected;
  };
  // A space goes in only between two non-empty parts. A part that is itself one space counts as
  // text, so " " and "" give " ", not two spaces.
  const Case cases[] = {
      {"a", "", "a"}, {"", "b", "b"}, {"", "", ""}, {"a", "b", "a b"}, {" ", "", " "}, {"", " ", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.committed + "' + '" + c.task + "'");
    ListenState state;
    state.committedText = c.committed;
    state.taskText = c.task;
    EXPECT_EQ(full(state), c.expected);
  }
}

TEST(TaskChaining, BeginTaskReplacesTheRequestTheTapFeeds) {
  FakeProcess fake;
  auto state = testing::makeListenState(fake);
  auto placeholder = state->request->currentRequest;
  beginTask(fake.process, state);
  ASSERT_EQ(fake.recognizer->bufferTasks.size(), 1u);
  EXPECT_EQ(state->request->currentRequest, fake.recognizer->bufferTasks[0].request);
  EXPECT_NE(state->request->currentRequest, placeholder);
  std::vector<std::shared_ptr<const AudioBuffer>> ignored;
  EXPECT_FALSE(placeholder->take(ignored)) << "the replaced request is not ended";
}

TEST(TaskChaining, EachChangeIsAPartialAndRestartsThePause) {
  Turn turn;
  turn.loop.setNow(2000);
  turn.say("hello");
  EXPECT_EQ(turn.lines(), std::vector<std::string>{partial("hello")});
  EXPECT_EQ(turn.process.lastText, "hello");
  EXPECT_EQ(turn.process.lastChange, 2000);

  turn.loop.setNow(2001);
  turn.say("hello");
  EXPECT_EQ(turn.lines().size(), 1u) << "the same transcript is no change";
  EXPECT_EQ(turn.process.lastChange, 2000);

  turn.say("café");
  turn.say("cafe\xCC\x81");  // the same text with a combining accent
  EXPECT_EQ(turn.lines().size(), 2u) << "canonically equivalent texts are equal";
}

TEST(TaskChaining, CommitOnFinalAndOnError) {
  struct Case {
    const char* name;
    std::function<void(Turn&)> steps;
    std::vector<std::string> lines;
    std::string committed;
    int64_t segments;
  };
  const Case cases[] = {
      {"final, then the next task",
       [](Turn& t) {
         t.say("hello", true);
         EXPECT_EQ(t.state->committedText, "hello");
         t.say("world");
       },
       {partial("hello"), partial("hello world")}, "hello", 1},
      {"error after a partial keeps its text",
       [](Turn& t) {
         t.say("hello");
         t.failTask();
         t.say("again");
       },
       {partial("hello"), partial("hello again")}, "hello", 1},
      {"error before any result",
       [](Turn& t) { t.failTask(); }, {}, "", 1},
      {"final equal to what was reported",
       [](Turn& t) {
         t.say("hello");
         t.say("hello", true);
       },
       {partial("hello")}, "hello", 1},
      {"a result that comes with an error is a result",
       [](Turn& t) {
         // The result is taken and the error beside it ignored, so the task goes on: nothing is
         // committed and no task is added.
         t.deliver(RecognitionResult{"hi", false}, RecognitionError{Status::error("x")});
       },
       {partial("hi")}, "", 0},
      {"neither result nor error",
       [](Turn& t) { t.deliver(std::nullopt, std::nullopt); }, {}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Turn turn;
    c.steps(turn);
    EXPECT_EQ(turn.lines(), c.lines);
    EXPECT_EQ(turn.state->committedText, c.committed);
    EXPECT_EQ(turn.state->segmentCount, c.segments);
    // The first task plus one for each that ended: a final result or an error gives 2 tasks, while
    // a lone partial or an empty delivery leaves 1.
    EXPECT_EQ(turn.tasks(), static_cast<size_t>(1 + c.segments)) << "one new task per ended task";
    EXPECT_FALSE(turn.state->stopping);
  }
}

TEST(TaskChaining, TheFortiethEndedTaskEndsTheTurn) {
  Turn turn;
  turn.say("words");
  // The first failure commits "words" and the later ones have no text to add. With the first task
  // counted, 38 failures leave 39 tasks, the next one makes it 40, and the one after ends the turn
  // instead of starting another.
  for (int i = 0; i < 38; ++i) turn.failTask();
  EXPECT_EQ(turn.state->segmentCount, 38);
  turn.failTask();  // the 39th still starts another
  EXPECT_EQ(turn.tasks(), 40u);
  EXPECT_FALSE(turn.state->stopping);
  turn.failTask();  // the 40th
  EXPECT_EQ(turn.tasks(), 40u) << "no 41st task";
  EXPECT_TRUE(turn.state->stopping);
  turn.loop.advance(0.5);
  EXPECT_EQ(turn.lines().back(), finalLine("words"));
  EXPECT_EQ(turn.output.exitStatus, 0);
}

// A recogniser that can recognise nothing more: before anything was heard
// (a model that never loaded) the run fails with its message; once words
// were heard the turn ends with them.
TEST(TaskChaining, ARecognizerThatBecomesUnusable) {
  const std::string error =
      R"({"type":"error","message":"The speech recogniser stopped working."})";
  struct Case {
    const char* name;
    std::function<void(Turn&)> before;
    std::vector<std::string> lines;
    int status;
  };
  const Case cases[] = {
      {"nothing heard", [](Turn&) {}, {error}, 1},
      {"words in the running task", [](Turn& t) { t.say("hello"); },
       {partial("hello"), finalLine("hello")}, 0},
      {"words in an ended task", [](Turn& t) { t.say("hello", true); },
       {partial("hello"), finalLine("hello")}, 0},
      {"words taken back to nothing",
       [](Turn& t) {
         t.say("hello");
         t.say("");
       },
       {partial("hello"), partial(""), error}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Turn turn;
    c.before(turn);
    const size_t tasks = turn.tasks();
    // The true marks the error as one that no new task can mend, unlike the one in failTask(). The
    // turn's text decides the outcome: with "hello" standing it exits with 0 and a final line,
    // with nothing heard or the text taken back to empty it exits with 1.
    turn.deliver(std::nullopt,
                 RecognitionError{Status::error("The speech recogniser stopped working."), true});
    turn.loop.advance(1);
    EXPECT_EQ(turn.lines(), c.lines);
    EXPECT_EQ(turn.output.exitStatus, c.status);
    EXPECT_EQ(turn.tasks(), tasks) << "no task after it";
  }
}

// A click that the recogniser first takes for a word and then drops leaves
// nothing behind: the turn goes on as before it, through the real decoding,
// chaining and time rules.
TEST(TaskChaining, AWordTakenBackLeavesNothingInTheTurn) {
  struct Case {
    const char* name;
    // Each word (0.3 s; the click is 1) and the pause after it, in seconds of
    // audio. The recogniser hears them one a second by the loop's clock.
    std::vector<std::pair<int, double>> said;
    std::vector<std::string> lines;
    double endsAfter;  // seconds after listening began: the final line comes within a tick of it
  };
  const Case cases[] = {
      {"the click alone: the turn still waits for speech",
       {{1, 0.7}},
       {R"({"type":"ready"})", partial("one"), partial(""), finalLine("")},
       kNoSpeechTimeout + kEndGrace},
      {"in a later task: the pause ends the turn without it",
       // The first pause after 50 s of audio ends the first task.
       {{2, 50.5}, {3, 0.7}, {1, 0.7}},
       {R"({"type":"ready"})", partial("two"), partial("two three"), partial("two three one"),
        partial("two three"), finalLine("two three")},
       // "two three" stands from 2 s in; two words ask for a pause of 2.2 s + 0.8 s.
       2 + 2.2 + kShortUtteranceBonus + kEndGrace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProcess fake;
    fake.process.continuers = continuerWords();
    fake.process.endPhrase = compileRegex(kEndPhrasePattern, true).value();
    auto recognizer = std::make_shared<testing::DecodingRecognizer>();
    recognizer->decoder.takenBack = 1;
    start(fake.process, recognizer);
    const Instant listenStart = fake.loop.now();
    for (const auto& [word, pause] : c.said) {
      // Counted in samples at 100 a second: 30 are the word, and a pause of 0.7 s adds 70, which
      // makes ten buffers of 10. The 0.5 rounds to the nearest sample, since a product that came
      // out just below a whole number would lose one.
      const size_t spoken = 30, all = spoken + static_cast<size_t>(pause * 100 + 0.5);
      for (size_t at = 0; at < all; at += 10) {  // buffers of 0.1 s
        auto buffer = std::make_shared<AudioBuffer>();
        buffer->sampleRate = testing::ScriptedDecoder::kRate;
        buffer->samples.assign(10, at < spoken ? testing::ScriptedDecoder::sampleOf(word) : 0.0f);
        fake.engine->tap(buffer);
      }
      recognizer->hear();
      // One second passes whatever the audio's length, so even the pause of 50.5 s costs one
      // second of the turn's clock and does not set off the pause rule by itself.
      fake.loop.advance(1);
    }
    fake.loop.advance(30);
    EXPECT_EQ(fake.lines(), c.lines);
    EXPECT_EQ(fake.output.exitStatus, 0);
    // Holds only if the clock stops at the exit: in the second case it would otherwise read 33 s,
    // three words and the 30 s above, and not about 5 s and the grace. The upper bound allows one
    // tick more, and 1e-6 for rounding.
    EXPECT_GT(fake.loop.now() - listenStart, c.endsAfter);
    EXPECT_LE(fake.loop.now() - listenStart, c.endsAfter + kTickInterval + 1e-6);
    recognizer->clear();
  }
}

TEST(TaskChaining, EndPhraseEndsTheTurnWithoutCommitting) {
  struct Case {
    const char* name;
    std::string text;
    bool isFinal;
    std::string finalText;
  };
  // Only a phrase at the end of the text is cut: in "send it now go ahead" the "go ahead" goes and
  // "send it" stays, since more words follow it.
  const Case cases[] = {
      {"partial result", "please rename this function over", false, "please rename this function"},
      {"final result", "send it now go ahead", true, "send it now"},
      {"the phrase alone", "over", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Turn turn;
    turn.say(c.text, c.isFinal);
    EXPECT_EQ(turn.lines(), std::vector<std::string>{partial(c.text)})
        << "the client sees the phrase in the last partial";
    EXPECT_TRUE(turn.state->stopping);
    // The phrase is acted on before a final result would be committed, so even the final cases
    // leave the count at 0 and start no task.
    EXPECT_EQ(turn.state->segmentCount, 0);
    EXPECT_EQ(turn.tasks(), 1u);
    EXPECT_EQ(turn.engine->stops(), 1);
    turn.loop.advance(0.5);
    EXPECT_EQ(turn.lines().back(), finalLine(c.finalText));
  }
}

TEST(TaskChaining, EndPhraseAcrossTasksIsFoundInTheWholeTranscript) {
  Turn turn;
  turn.say("rename the function", true);
  // The final text shows that the match ran over both tasks joined, "rename the function over";
  // matched against this task alone it would leave an empty text.
  turn.say("over");
  EXPECT_TRUE(turn.state->stopping);
  turn.loop.advance(0.5);
  EXPECT_EQ(turn.lines().back(), finalLine("rename the function"));
}

TEST(TaskChaining, ResultsAfterEndNowAreDropped) {
  Turn turn;
  turn.say("hello");
  endNow(turn.process, *turn.state, std::nullopt);
  turn.say("hello world", true);
  turn.failTask();
  EXPECT_EQ(turn.lines(), std::vector<std::string>{partial("hello")});
  EXPECT_EQ(turn.process.lastText, "hello");
  EXPECT_EQ(turn.state->segmentCount, 0);
  EXPECT_EQ(turn.tasks(), 1u);
  turn.loop.advance(0.5);
  EXPECT_EQ(turn.lines().back(), finalLine("hello"));
}

TEST(TaskChaining, ResultsAfterFinishAreDropped) {
  Turn turn;
  // Set by hand without ending the turn, so that this flag alone must keep the result out.
  turn.process.finished = true;
  turn.say("hello");
  EXPECT_TRUE(turn.lines().empty());
}

}  // namespace
}  // namespace px
