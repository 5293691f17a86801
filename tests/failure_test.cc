// Failures injected where no caller can take them back: each run still ends
// with exactly one terminal line (the last line written) and its status.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <thread>

#include "main/startup.h"
#include "platform/background.h"
#include "recognizer/speech_worker.h"
#include "recognition/start.h"
#include "tests/fakes.h"
#include "turn/stop_command.h"

namespace px {
namespace {

using testing::FakeProcess;

// Breaks one thing at a time and checks how the run ends. The first test is a table: each case
// injects its failure into a fake process, starts the program up, drives it on by hand and then
// reads the lines written and the exit status. The other two use real threads, so they wait for
// the outcome with a limit of ten seconds instead of driving it.
TEST(Failures, EveryInjectedFailureEndsInOneTerminalLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(FakeProcess&)> inject;
    std::function<void(FakeProcess&)> drive;  // after start-up
    std::vector<std::string> types;           // the "type" of every line written
    std::string message;                      // part of the error's message
  };
  // Speech is answered before the microphone, and the loop runs after each answer so that the work
  // it queued is done before the next handler is looked for. A handler that was never set is
  // skipped, which lets cases share this even when a permission is not asked for.
  const auto grantAll = [](FakeProcess& fake) {
    if (fake.consent.speechHandler) fake.consent.speechHandler(kSpeechAuthorized);
    fake.loop.run();
    if (fake.consent.microphoneHandler) fake.consent.microphoneHandler(1);
    fake.loop.run();
  };
  const Case cases[] = {
      {"the speech permission cannot be asked for",
       {"px-listen"},
       [](FakeProcess& f) { f.consent.speechRequestFails = true; },
       [](FakeProcess&) {},
       {"error"},
       "The speech request could not be made."},
      {"the microphone permission cannot be asked for",
       {"px-listen"},
       [](FakeProcess& f) { f.consent.microphoneRequestFails = true; },
       grantAll,
       {"error"},
       "The microphone request could not be made."},
      {"a handler on the main thread throws",
       {"px-listen"},
       [](FakeProcess& f) {
         f.engine->stopThrows = true;
         f.stdinLines = {"stop"};
       },
       [grantAll](FakeProcess& f) {
         grantAll(f);
         // The watcher reads "stop"; the stop task's endNow stops the engine, which throws.
         for (auto& work : f.background) work();
         // Lets a second of the loop's time pass, so that the stop task can run on the main thread
         // and reach the engine.
         f.loop.advance(1.0);
       },
       {"ready", "error"},
       "the engine would not stop"},
      {"the recogniser's error names a file in another encoding",
       {"px-listen", "--file", "\xe9t\xe9.wav"},
       [](FakeProcess&) {},
       [grantAll](FakeProcess& f) {
         grantAll(f);
         // The path holds the byte E9 twice, which is not valid UTF-8 where it stands. Each one
         // must come out as U+FFFD, with the rest of the message kept.
         f.recognizer->fileTasks.at(0).handler(
             std::nullopt,
             RecognitionError{Status::error("The audio file \"" +
                                            f.recognizer->fileTasks[0].request->path +
                                            "\" could not be read: it does not exist.")});
       },
       {"error"},
       "The audio file \"\uFFFDt\uFFFD.wav\" could not be read"},
      {"a transcript in another encoding",
       {"px-listen", "--file", "a.wav"},
       [](FakeProcess&) {},
       [grantAll](FakeProcess& f) {
         grantAll(f);
         // The byte EF opens a longer UTF-8 sequence that "v" cannot continue, so the text needs
         // repair, yet the run must still end as a success.
         f.recognizer->fileTasks.at(0).handler(RecognitionResult{"na\xefve", true}, std::nullopt);
       },
       {"final"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProcess fake;
    // Comes before startUp, because start-up itself may already ask for the permission that is set
    // to fail.
    c.inject(fake);
    startUp(fake.process, c.args);
    c.drive(fake);
    ASSERT_TRUE(fake.output.exitStatus.has_value()) << "the run must end";
    std::vector<std::string> types;
    for (const std::string& line : fake.lines()) {
      // With exceptions turned off, a line that is not JSON gives a discarded value, which the
      // next check reports along with the line.
      nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
      ASSERT_TRUE(event.is_object()) << line;
      types.push_back(event.value("type", "?"));
      if (types.back() == "error") {
        EXPECT_NE(event.value("message", "").find(c.message), std::string::npos) << line;
      }
    }
    // The whole list is compared, so a second terminal line, or one written after it, fails the
    // case.
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(*fake.output.exitStatus, types.back() == "final" ? 0 : 1);
  }
}

// Work on the background thread that fails is reported, not dropped.
TEST(Failures, BackgroundWorkThatThrowsIsReported) {
  std::mutex mutex;
  std::condition_variable reported;
  std::optional<Status> seen;
  // The returned status tells only whether the work was started. What the work throws arrives
  // later, through the second function.
  const Status started = runInBackground([] { throw std::runtime_error("no more memory"); },
                                         [&](const Status& status) {
                                           std::lock_guard<std::mutex> lock(mutex);
                                           seen = status;
                                           reported.notify_all();
                                         });
  ASSERT_TRUE(started.ok()) << started.message();
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate is checked before waiting, so a report that came before this point is not
  // missed.
  ASSERT_TRUE(reported.wait_for(lock, std::chrono::seconds(10), [&] { return seen.has_value(); }));
  EXPECT_EQ(seen->message(), "The program failed unexpectedly in background work: no more memory.");
}

// A failure on the recogniser's thread (out of memory while the model loads
// or while decoding) ends the run with one error, as on any other thread.
TEST(Failures, TheRecognizersThreadThatThrowsEndsTheRunWithOneError) {
  struct Case {
    const char* name;
    bool loadThrows, decodeThrows;
  };
  const Case cases[] = {
      {"while the model loads", true, false},
      {"while decoding live audio", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProcess fake;
    {
      // The first function makes the decoder on the worker's thread, and the last one receives a
      // failure that belongs to no single task. It ends the fake run, which is what the loop below
      // waits for.
      SpeechWorker worker(
          [&c]() -> StatusOr<std::unique_ptr<Decoder>> {
            if (c.loadThrows) throw std::bad_alloc();
            auto decoder = std::make_unique<testing::ScriptedDecoder>();
            decoder->processThrows = c.decodeThrows;
            return std::unique_ptr<Decoder>(std::move(decoder));
          },
          "The model could not be loaded.",
          [&fake](const Status& status) { fail(fake.process, status.message()); });
      auto request = std::make_shared<AudioBufferRequest>();
      // The last two arguments are null, so the error can come out only through the worker's own
      // failure function.
      worker.startTask(request, nullptr, nullptr);
      auto buffer = std::make_shared<AudioBuffer>();
      buffer->sampleRate = testing::ScriptedDecoder::kRate;
      buffer->samples.assign(10, testing::ScriptedDecoder::sampleOf(1));
      // The audio is never ended, so in the second case the error has to come from decoding this
      // buffer.
      request->append(buffer);
      for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
           !fake.output.exited() && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }  // the worker stops: its thread has ended
    // The text carries the exception's own words and not "The model could not be loaded.", even
    // when loading is what threw.
    ASSERT_EQ(fake.lines().size(), 1u);
    EXPECT_EQ(fake.lines()[0],
              R"({"type":"error","message":"The program failed unexpectedly in the speech )"
              R"(recogniser: std::bad_alloc."})");
    EXPECT_EQ(fake.output.exitStatus, 1);
  }
}

}  // namespace
}  // namespace px
