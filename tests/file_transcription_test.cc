/*
 * Checks how a file is transcribed, over a fake recogniser that keeps the request and handler it
 * is given. One test reads the request that transcribeFile made; the other plays back scripted
 * handler calls and compares the output lines and exit status that follow. A final result or an
 * error ends the run, while partials alone write nothing.
 */
#include "recognition/file_transcription.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/fakes.h"

namespace px {
namespace {

using testing::FakeProcess;

// One call of the handler. The two fields are independent: both may be set, or neither, and the
// cases below cover each combination.
struct Call {
  std::optional<RecognitionResult> result;
  std::optional<RecognitionError> error;
};

TEST(FileTranscription, RequestIsForTheWholeFileWithoutPartials) {
  for (bool onDevice : {true, false}) {
    SCOPED_TRACE(onDevice ? "on device" : "not on device");
    FakeProcess fake;
    fake.recognizer->onDevice = onDevice;
    fake.process.filePath = "rel/a.wav";
    transcribeFile(fake.process, fake.recognizer);
    // Stops the test here on failure, since the next line indexes the first task.
    ASSERT_EQ(fake.recognizer->fileTasks.size(), 1u);
    const FileRequest& request = *fake.recognizer->fileTasks[0].request;
    EXPECT_EQ(request.path, "rel/a.wav");
    EXPECT_FALSE(request.options.shouldReportPartialResults);
    EXPECT_EQ(request.options.requiresOnDeviceRecognition, onDevice);
    EXPECT_FALSE(request.options.addsPunctuation);
  }
}

TEST(FileTranscription, ResultsAndErrors) {
  struct Case {
    const char* name;
    std::vector<Call> calls;
    std::vector<std::string> lines;
    // Empty when the calls must leave the run unfinished, with no exit status set.
    std::optional<int> status;
  };
  // When a result and an error come together, a final result wins and the error is dropped, but a
  // partial one gives way to the error.
  const Case cases[] = {
      {"final result", {{RecognitionResult{"hello world", true}, {}}},
       {R"({"type":"final","text":"hello world"})"}, 0},
      {"empty final", {{RecognitionResult{"", true}, {}}}, {R"({"type":"final","text":""})"}, 0},
      {"partials only", {{RecognitionResult{"hel", false}, {}}, {RecognitionResult{"hello", false}, {}}},
       {}, std::nullopt},
      {"error after partials",
       {{RecognitionResult{"hel", false}, {}},
        {{}, RecognitionError{Status::error("The file is broken.")}}},
       {R"({"type":"error","message":"The file is broken."})"}, 1},
      {"final with an error",
       {{RecognitionResult{"done", true}, RecognitionError{Status::error("ignored")}}},
       {R"({"type":"final","text":"done"})"}, 0},
      {"partial with an error",
       {{RecognitionResult{"x", false}, RecognitionError{Status::error("Failed.")}}},
       {R"({"type":"error","message":"Failed."})"}, 1},
      {"neither", {{{}, {}}}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProcess fake;
    fake.process.filePath = "a.wav";
    transcribeFile(fake.process, fake.recognizer);
    // The service calls the handler on its own thread.
    std::thread([&] {
      for (const Call& call : c.calls) fake.recognizer->fileTasks[0].handler(call.result, call.error);
    }).join();
    // Read only after the join, so every scripted call has returned by now.
    EXPECT_EQ(fake.lines(), c.lines);
    EXPECT_EQ(fake.output.exitStatus, c.status);
  }
}

}  // namespace
}  // namespace px
