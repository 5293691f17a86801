/*
 * Checks which input lines count as a stop and what a stop does to a live turn. Each turn test
 * gives the watcher a fixed list of lines and drives a fake loop by hand. The watcher's work waits
 * in background until watch() runs it, and the stop it queues takes effect when the loop next runs
 * or advances, so a test can put recognition results before the stop or leave them out.
 */
#include "turn/stop_command.h"

#include <gtest/gtest.h>

#include "recognition/start.h"
#include "tests/fakes.h"
#include "turn/end_phrase.h"

namespace px {
namespace {

using testing::FakeProcess;

TEST(StopCommand, WhichLinesStop) {
  struct Case {
    std::string line;  // as the reader delivers it: without its terminator
    bool stops;
  };
  const Case cases[] = {
      {"stop", true},
      {"stop\r", false},  // the reader removes "\r\n"; a lone CR is not trimmed
      {"  stop\t", true},
      {"\tstop", true},
      {"\u00A0stop", true},
      {"stop\u3000", true},
      {"STOP", false},
      {"Stop", false},
      {"stop.", false},
      {"stop now", false},
      {"s top", false},
      {"", false},
      {"   ", false},
      {"stop\n", false},
      {"\u2028stop", false},
      {"\xffstop", false},
      {"sto\xff", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(isStopLine(c.line), c.stops);
  }
}

// A live turn whose stdin watcher reads `lines`.
struct Watched : FakeProcess {
  explicit Watched(std::vector<std::string> lines) {
    stdinLines = std::move(lines);
    process.endPhrase = compileRegex(kEndPhrasePattern, true).value();
    process.lastChange = loop.now();
    start(process, recognizer);
  }
  // Runs the watcher to the end of its input (it would run on its own thread).
  void watch() {
    for (auto& work : background) work();
  }
};

TEST(StopCommand, StopEndsTheTurnGraceLater) {
  Watched turn({"hello", "stop", "stop"});
  turn.recognizer->deliver(RecognitionResult{"so far", false});
  turn.loop.run();
  turn.watch();
  EXPECT_FALSE(turn.output.exited()) << "the watcher only queues the stop";
  turn.loop.run();
  EXPECT_EQ(turn.engine->stops(), 1);
  // 0.39 s and 0.02 s stand on either side of the grace: nothing has exited 0.39 s after the stop
  // was handled, and at 0.41 s the final line is out.
  turn.loop.advance(0.39);
  EXPECT_FALSE(turn.output.exited());
  turn.loop.advance(0.02);
  EXPECT_EQ(turn.lines().back(), R"({"type":"final","text":"so far"})");
  EXPECT_EQ(turn.output.terminateCalls, 1);
}

TEST(StopCommand, StopBeforeAnythingIsHeardGivesAnEmptyFinal) {
  Watched turn({"stop"});
  turn.watch();
  turn.loop.advance(1);
  EXPECT_EQ(turn.lines().back(), R"({"type":"final","text":""})");
}

TEST(StopCommand, EndOfInputIsNoStop) {
  Watched turn({});
  turn.watch();
  turn.loop.advance(5);
  EXPECT_FALSE(turn.output.exited());
}

TEST(StopCommand, StopAfterAnEndPhraseChangesNothing) {
  Watched turn({"stop"});
  turn.recognizer->deliver(RecognitionResult{"do it over", false});
  turn.loop.run();
  // The end phrase has already stopped the engine when the line is read, so the count stays at 1
  // and the text stays cut before "over".
  turn.watch();
  turn.loop.advance(1);
  EXPECT_EQ(turn.lines().back(), R"({"type":"final","text":"do it"})");
  EXPECT_EQ(turn.engine->stops(), 1);
}

}  // namespace
}  // namespace px
