#include "events/event_stream.h"

#include <gtest/gtest.h>

#include "tests/fakes.h"

namespace px {
namespace {

using testing::FakeProcess;

// Each event is one line of the writer's compact JSON (its escaping, every
// case of it, is in tests/json_test.cc): a line break in the text stays
// escaped inside the line.
TEST(EventStream, EachEventIsOneLineOfCompactJson) {
  FakeProcess fake;
  emit(fake.process, {{"type", "partial"}, {"text", "say \"hi\"\nnow"}});
  EXPECT_EQ(fake.lines(), std::vector<std::string>{R"({"type":"partial","text":"say \"hi\"\nnow"})"});
}

// Text that is not valid UTF-8 (a file name from an old disk, a dictionary in
// another encoding) is repaired, never the reason a line goes missing.
TEST(EventStream, InvalidUtf8IsRepairedInEveryKindOfEvent) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string written;  // the value as it appears in the line
  };
  const Case cases[] = {
      {"lone high byte", "bad \xff byte", "bad \uFFFD byte"},
      {"cut sequence at the end", "caf\xc3", "caf\uFFFD"},
      {"overlong slash", "a\xc0\xaf" "b", "a\uFFFD\uFFFDb"},
      {"surrogate half", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"Latin-1 path", "/music/\xe9t\xe9.wav", "/music/\uFFFDt\uFFFD.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& written = c.written;
    {
      FakeProcess fake;
      emit(fake.process, {{"type", "partial"}, {"text", c.bytes}});
      EXPECT_EQ(fake.lines(), std::vector<std::string>{R"({"type":"partial","text":")" + written + "\"}"});
    }
    {
      FakeProcess fake;
      finish(fake.process, c.bytes);
      EXPECT_EQ(fake.lines(), std::vector<std::string>{R"({"type":"final","text":")" + written + "\"}"});
      EXPECT_EQ(fake.output.exitStatus, 0);
    }
    {
      FakeProcess fake;
      fail(fake.process, "The audio file \"" + c.bytes + "\" could not be read.");
      EXPECT_EQ(fake.lines(),
                std::vector<std::string>{R"({"type":"error","message":"The audio file \")" + written +
                                         R"(\" could not be read."})"});
      EXPECT_EQ(fake.output.exitStatus, 1);
    }
  }
}

TEST(EventStream, FinishWritesOnceAndExitsZero) {
  FakeProcess fake;
  finish(fake.process, "");
  EXPECT_TRUE(fake.process.finished);
  ASSERT_EQ(fake.lines().size(), 1u);
  EXPECT_EQ(fake.lines()[0], R"({"type":"final","text":""})");
  EXPECT_EQ(fake.output.exitStatus, 0);

  finish(fake.process, "again");
  EXPECT_EQ(fake.output.terminateCalls, 1) << "a second finish must do nothing";
}

TEST(EventStream, FailExitsOneWhateverFinishedHolds) {
  for (bool finished : {false, true}) {
    SCOPED_TRACE(finished ? "finished" : "not finished");
    FakeProcess fake;
    fake.process.finished = finished;
    fail(fake.process, "Something broke.");
    ASSERT_EQ(fake.lines().size(), 1u);
    EXPECT_EQ(fake.lines()[0], R"({"type":"error","message":"Something broke."})");
    EXPECT_EQ(fake.output.exitStatus, 1);
    EXPECT_EQ(fake.process.finished, finished);
  }
}

}  // namespace
}  // namespace px
