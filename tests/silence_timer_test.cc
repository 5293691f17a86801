/*
 * Checks when silence ends a turn, one layer at a time. Splitting text into words and working out
 * the pause a text calls for are tested as plain functions. silenceTick is then run by hand at
 * chosen instants against a fake process, and its outcome shows in the listen state's stopping
 * flag. The last test leaves the ticking to the fake loop and measures how long the turn takes to
 * end.
 */
#include "turn/silence_timer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "main/options.h"
#include "recognition/live_listening.h"
#include "recognition/start.h"
#include "tests/fakes.h"
#include "turn/end_phrase.h"

namespace px {
namespace {

using testing::FakeProcess;

// Letters make words, in lower case; digits, hyphens, underscores and emoji only separate them.
// The straight apostrophe counts as a letter, even alone, but U+2019 splits. Combining marks stay
// inside their word.
TEST(SilenceTimer, WordRule) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {"please rename this function and", {"please", "rename", "this", "function", "and"}},
      {"Open the file And.", {"open", "the", "file", "and"}},
      {"version 2", {"version"}},
      {"set the timeout to 30", {"set", "the", "timeout", "to"}},
      {"42", {}},
      {"what's next then", {"what's", "next", "then"}},
      {"don\u2019t", {"don", "t"}},
      {"follow-up", {"follow", "up"}},
      {"a ' b", {"a", "'", "b"}},
      {"東京タワー 大阪", {"東京タワー", "大阪"}},
      {"ÉCOLE Straße", {"école", "straße"}},
      {"İstanbul", {"i\u0307stanbul"}},
      {"cafe\u0301s", {"cafe\u0301s"}},
      {"hello🎤world", {"hello", "world"}},
      {"a_b", {"a", "b"}},
      {"  spaced\tout\n", {"spaced", "out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(words(c.text), c.words);
  }
}

// The pause is the silence setting, doubled when the last word is a continuer, plus 0.8 s when
// there are fewer than four words. "what's next then" gives 2 * 2.2 + 0.8 = 5.2: the bonus is not
// doubled. Digits are not words, so "set the timeout to 30" ends in "to" and gives 4.4.
TEST(SilenceTimer, RequiredPause) {
  const auto continuers = continuerWords();
  struct Case {
    std::string text;
    double silence;
    double pause;
  };
  const Case cases[] = {
      {"please rename this function", 2.2, 2.2},
      {"please rename this function and", 2.2, 4.4},
      {"Open the file And.", 2.2, 4.4},
      {"rename it", 2.2, 3.0},
      {"the", 2.2, 2 * 2.2 + 0.8},
      {"version 2", 2.2, 3.0},
      {"set the timeout to 30", 2.2, 4.4},
      {"42", 2.2, 3.0},
      {"what's next then", 2.2, 5.2},
      {"AND", 2.2, 5.2},
      {"hand", 2.2, 3.0},
      {"one two three four", 0, 0},
      {"one two three", 0, 0.8},
      {"one two three four", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " with silence " + std::to_string(c.silence));
    EXPECT_DOUBLE_EQ(requiredPause(c.text, c.silence, continuers), c.pause);
  }
}

// A turn in which the tick can be run at chosen instants.
struct Tick : FakeProcess {
  Tick() {
    process.continuers = continuerWords();
    state = testing::makeListenState(*this);
    // Instants passed to at() are thus also the seconds listened, which the 15 s and 180 s limits
    // count.
    state->listenStart = 0;
  }
  // Runs one tick at `now`; tells whether it ended the turn.
  bool at(Instant now) {
    silenceTick(process, *state, now);
    return state->stopping;
  }
  std::shared_ptr<ListenState> state;
};

// Three rules can end the turn: the required pause since the last change, if there is text; 15 s
// of listening without text; and 180 s whatever the text. "two words" needs 2.5 + 0.8 = 3.3 s, so
// after a change at 10 the instant 13.25 is too early and 13.3001 is enough.
TEST(SilenceTimer, Rules) {
  struct Case {
    const char* name;
    std::string lastText;
    Instant lastChange;
    double silence;
    Instant now;
    bool ends;
    // Subtracting this whole backlog from the pause would break the case with 0.5: 3 - 0.5 is
    // exactly 2.5, which does not end a turn.
    double unheard = 0;  // audio the recogniser has not heard yet
  };
  // The rules compare strictly: exactly at a threshold does not end the turn.
  // Values are chosen so the arithmetic is exact in binary.
  const Case cases[] = {
      {"pause exactly at the threshold", "one two three four", 10, 2.5, 12.5, false},
      {"pause just above", "one two three four", 10, 2.5, 12.5000001, true},
      {"continuer doubles", "one two three and", 10, 2.5, 14.9, false},
      {"continuer doubled pause passed", "one two three and", 10, 2.5, 15.0001, true},
      {"short utterance bonus", "two words", 10, 2.5, 13.25, false},
      {"short utterance bonus passed", "two words", 10, 2.5, 13.3001, true},
      {"no words but text", "42", 10, 2.5, 13.3001, true},
      {"empty text never ends by silence", "", 0, 2.5, 14.9, false},
      {"no speech exactly at 15 s", "", 0, 2.2, 15, false},
      {"no speech after 15 s", "", 0, 2.2, 15.0001, true},
      {"speech keeps the no-speech limit away", "hi", 14, 2.2, 15.5, false},
      {"hard limit exactly at 180 s", "still talking", 179.9, 2.2, 180, false},
      {"hard limit after 180 s while talking", "still talking", 180, 2.2, 180.0001, true},
      {"silence of zero with four words", "one two three four", 10, 0, 10.0001, true},
      {"silence of zero with three words", "one two three", 0, 0, 0.8, false},
      {"negative silence", "one two three four", 10, -1, 9.5, true},
      {"silence not a number never fires", "one two three four", 0, NAN, 100, false},
      {"infinite silence never fires", "one two three four", 0, INFINITY, 100, false},
      {"clock set back", "one two three four", 10, 2.2, 5, false},
      // A recogniser behind the microphone has not heard all of the pause;
      // half a second behind is keeping up.
      {"pause not all heard yet", "one two three four", 10, 2.5, 13, false, 1},
      {"a recogniser keeping up", "one two three four", 10, 2.5, 13, true, 0.5},
      {"unheard audio at the threshold", "one two three four", 10, 2.5, 13.5, false, 1.5},
      {"no speech limit while behind", "", 0, 2.2, 15.0001, true, 5},
      {"hard limit while behind", "still talking", 179, 2.2, 180.0001, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh turn for each case: a stopping flag set by one would decide the next.
    Tick tick;
    tick.process.lastText = c.lastText;
    tick.process.lastChange = c.lastChange;
    tick.process.silence = c.silence;
    tick.recognizer->unheard = c.unheard;
    EXPECT_EQ(tick.at(c.now), c.ends);
  }
}

TEST(SilenceTimer, NoSpeechLimitLooksOnlyAtTheCurrentText) {
  Tick tick;
  tick.process.lastText = "hello";
  tick.process.lastChange = 20;
  EXPECT_FALSE(tick.at(20.5));
  tick.process.lastText = "";  // an end phrase may leave nothing
  EXPECT_TRUE(tick.at(20.7));
}

TEST(SilenceTimer, TwoRulesInOneTickEndTheTurnOnce) {
  Tick tick;
  tick.process.lastText = "one two three four";
  tick.process.lastChange = 0;
  EXPECT_TRUE(tick.at(200));  // both the pause and the hard limit hold
  EXPECT_EQ(tick.engine->stops(), 1);
  // The one pending task is the finish; a second would mean that both rules had scheduled it.
  EXPECT_EQ(tick.loop.pending(), 1u);
  tick.loop.advance(1);
  EXPECT_EQ(tick.lines(),
            std::vector<std::string>{R"({"type":"final","text":"one two three four"})"});
}

TEST(SilenceTimer, DoesNothingOnceStopping) {
  Tick tick;
  // At 1000 s without text both time limits hold, so only this flag keeps the tick from acting.
  // at() returns true either way, hence the checks on the engine and the loop.
  tick.state->stopping = true;
  tick.process.lastText = "";
  tick.at(1000);
  EXPECT_EQ(tick.engine->stops(), 0);
  EXPECT_EQ(tick.loop.pending(), 0u);
}

TEST(SilenceTimer, TicksEveryFifthOfASecondOnTheLoop) {
  // Through the loop: a pause of 3.0 s (two words) with finish 0.4 s later.
  FakeProcess fake;
  fake.process.continuers = continuerWords();
  fake.process.endPhrase = compileRegex(kEndPhrasePattern, true).value();
  fake.process.lastChange = fake.loop.now();
  // Start listening, say two words, then stay silent.
  start(fake.process, fake.recognizer);
  fake.recognizer->deliver(RecognitionResult{"two words", false});
  fake.loop.run();
  Instant spoke = fake.loop.now();
  fake.loop.advance(10);
  ASSERT_TRUE(fake.output.exited());
  double took = fake.loop.now() - spoke;
  EXPECT_GT(took, 3.0 + 0.4);
  // The first tick past the pause comes up to 0.2 s late; 1e-9 allows for rounding in the summed
  // times.
  EXPECT_LE(took, 3.0 + 0.4 + 0.2 + 1e-9);
}

}  // namespace
}  // namespace px
