#include "main/permission_flow.h"

#include <gtest/gtest.h>

#include <thread>

#include "main/startup.h"
#include "tests/fakes.h"

namespace px {
namespace {

using testing::FakeProcess;

const char* kSpeechDenied =
    R"({"type":"error","message":"Speech recognition permission is denied. Allow Pellix in System Settings > Privacy & Security > Speech Recognition."})";
const char* kSpeechNotGranted =
    R"({"type":"error","message":"Speech recognition permission is not granted. Allow Pellix in System Settings > Privacy & Security > Speech Recognition."})";
const char* kMicDenied =
    R"({"type":"error","message":"Microphone permission denied. Allow Pellix in System Settings > Privacy & Security > Microphone."})";

// Answers from another thread, as the consent service does, then runs the
// main queue.
void answer(FakeProcess& fake, const std::function<void(int)>& handler, int value) {
  std::thread([&] { handler(value); }).join();
  EXPECT_TRUE(fake.lines().empty()) << "the handler must only queue the decision";
  fake.loop.run();
}

TEST(PermissionFlow, SpeechRefusals) {
  struct Case {
    int status;
    bool file;
    const char* line;
  };
  const Case cases[] = {
      {0, false, kSpeechNotGranted}, {1, false, kSpeechDenied},   {2, false, kSpeechNotGranted},
      {4, false, kSpeechNotGranted}, {-1, false, kSpeechNotGranted}, {1, true, kSpeechDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("status " + std::to_string(c.status) + (c.file ? " with --file" : ""));
    FakeProcess fake;
    std::vector<std::string> args = {"px-listen"};
    if (c.file) args = {"px-listen", "--file", "a.wav"};
    startUp(fake.process, args);
    answer(fake, fake.consent.speechHandler, c.status);
    ASSERT_EQ(fake.lines().size(), 1u);
    EXPECT_EQ(fake.lines()[0], c.line);
    EXPECT_EQ(fake.output.exitStatus, 1);
    EXPECT_EQ(fake.consent.microphoneRequests, 0);
  }
}

TEST(PermissionFlow, FileModeStartsAtOnceWithoutTheMicrophone) {
  FakeProcess fake;
  startUp(fake.process, {"px-listen", "--file", "a.wav"});
  answer(fake, fake.consent.speechHandler, kSpeechAuthorized);
  EXPECT_EQ(fake.consent.microphoneRequests, 0);
  ASSERT_EQ(fake.recognizer->fileTasks.size(), 1u);
  EXPECT_EQ(fake.recognizer->fileTasks[0].request->path, "a.wav");
  EXPECT_EQ(fake.enginesMade, 0);
  EXPECT_TRUE(fake.lines().empty());
}

TEST(PermissionFlow, MicrophoneAnswers) {
  struct Case {
    int granted;
    bool listens;
  };
  const Case cases[] = {{1, true}, {2, true}, {-7, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("granted " + std::to_string(c.granted));
    FakeProcess fake;
    startUp(fake.process, {"px-listen"});
    answer(fake, fake.consent.speechHandler, kSpeechAuthorized);
    ASSERT_EQ(fake.consent.microphoneRequests, 1);
    EXPECT_TRUE(fake.lines().empty()) << "nothing is written while the microphone answer is awaited";
    answer(fake, fake.consent.microphoneHandler, c.granted);
    if (c.listens) {
      EXPECT_EQ(fake.enginesMade, 1);
      ASSERT_FALSE(fake.lines().empty());
      EXPECT_EQ(fake.lines()[0], R"({"type":"ready"})");
      EXPECT_FALSE(fake.output.exited());
    } else {
      ASSERT_EQ(fake.lines().size(), 1u);
      EXPECT_EQ(fake.lines()[0], kMicDenied);
      EXPECT_EQ(fake.output.exitStatus, 1);
      EXPECT_EQ(fake.enginesMade, 0);
    }
  }
}

}  // namespace
}  // namespace px
