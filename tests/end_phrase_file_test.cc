// File mode's end phrases: spoken commands to a coding agent, with and
// without an end phrase, in two of flite's voices, each transcribed as a file
// by the program's recogniser. The phrase must come out at the end of the
// transcript; a command without one must not end in one. The commands are
// from the benchmarks' held-out list, so the domain model has never seen
// them. One recogniser hears them all, one file after another, as
// px-listen --file hears each (a file is heard the same whatever was heard
// before it); px-listen's own file runs, their lines and exit status, are
// tests/file_e2e_test.cc's.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "recognizer/model_files.h"
#include "recognizer/speech_recognizer.h"
#include "tests/end_phrase_reference.h"
#include "tests/speech_synthesis.h"
#include "tests/test_util.h"

namespace px {
namespace {

using namespace std::chrono_literals;

// The end phrase `text` ends in, as whole words; empty when none.
std::string endPhraseAtTheEnd(const std::string& text) {
  for (const std::string_view phrase : test::kPhrases) {
    if (text.size() < phrase.size()) continue;
    const size_t start = text.size() - phrase.size();
    if (text.compare(start, phrase.size(), phrase) == 0 && (start == 0 || text[start - 1] == ' ')) {
      return std::string(phrase);
    }
  }
  return "";
}

// What a task has delivered: each call, as "final: <text>", "partial:
// <text>" or "error: <message>".
struct Deliveries {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;
};

// Starts a task on `wav` as px-listen --file does.
std::shared_ptr<Deliveries> startFile(SpeechRecognizer& recognizer, const std::string& wav) {
  auto request = std::make_shared<FileRequest>(wav);
  request->options.requiresOnDeviceRecognition = true;
  request->options.shouldReportPartialResults = false;
  auto deliveries = std::make_shared<Deliveries>();
  recognizer.startTask(request, [deliveries](std::optional<RecognitionResult> result,
                                             std::optional<RecognitionError> error) {
    std::lock_guard<std::mutex> lock(deliveries->mutex);
    if (error) {
      deliveries->calls.push_back("error: " + error->status.message());
    } else if (result) {
      deliveries->calls.push_back((result->isFinal ? "final: " : "partial: ") + result->bestTranscription);
    } else {
      deliveries->calls.push_back("a call with neither");
    }
    deliveries->changed.notify_all();
  });
  return deliveries;
}

// The task's first call, once it has come; empty if none came in time.
std::string firstCall(Deliveries& deliveries) {
  std::unique_lock<std::mutex> lock(deliveries.mutex);
  if (!deliveries.changed.wait_for(lock, 120s, [&] { return !deliveries.calls.empty(); })) return "";
  return deliveries.calls.front();
}

TEST(EndPhraseFileRecognition, ThePhraseComesOutAtTheEndAndOnlyWhenSaid) {
  struct Case {
    const char* voice;
    const char* command;
    const char* phrase;  // empty: none said, none may be heard at the end
  };
  const Case cases[] = {
      {"slt", "rename the helper function to load settings", "over"},
      {"slt", "why is the login page so slow", "done pellix"},
      {"slt", "open the readme and fix the typo", "that's it"},
      {"kal16", "add logging to the upload handler", "go ahead"},
      {"kal16", "create a new branch for the search feature", "that is it"},
      {"kal16", "delete the unused imports in the main file", "you can start"},
      {"slt", "add a comment above this loop", ""},
      {"kal16", "show me where the cache is cleared", ""},
  };
  test::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::shared_ptr<SpeechRecognizer> recognizer = makeSpeechRecognizer(
      makeLocale("en-US"), defaultModelDirectory(), [](const Status& status) { ADD_FAILURE() << status.message(); });
  ASSERT_TRUE(recognizer);
  std::vector<std::shared_ptr<Deliveries>> tasks;
  for (const Case& c : cases) {
    const std::string said = std::string(c.command) + (*c.phrase ? std::string(" ") + c.phrase : "");
    SCOPED_TRACE(std::string(c.voice) + ": " + said);
    const std::string wav = dir.file(std::to_string(tasks.size()) + ".wav");
    ASSERT_EQ(test::runQuietly({"flite", "-voice", c.voice, "-t", said, "-o", wav}), 0);
    tasks.push_back(startFile(*recognizer, wav));
    const std::string heard = firstCall(*tasks.back());
    ASSERT_EQ(heard.rfind("final: ", 0), 0u) << heard;
    const std::string text = heard.substr(7);
    EXPECT_EQ(endPhraseAtTheEnd(text), c.phrase) << "heard: " << text;
  }

  // Tasks run one after another: once a later one has delivered, each before
  // it has made every call it will. Each made one, its final.
  const std::shared_ptr<Deliveries> after = startFile(*recognizer, dir.file("none.wav"));
  EXPECT_EQ(firstCall(*after).rfind("error: ", 0), 0u);
  for (size_t i = 0; i < tasks.size(); ++i) {
    std::lock_guard<std::mutex> lock(tasks[i]->mutex);
    EXPECT_EQ(tasks[i]->calls.size(), 1u) << cases[i].command;
  }
}

}  // namespace
}  // namespace px
