// A speech model that cannot be loaded ends the run with one error naming
// it, in file and live mode alike: the whole program from start-up, with the
// real recogniser on a model folder the test damages, and fakes for the rest.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "main/startup.h"
#include "recognizer/decoder.h"
#include "recognizer/speech_recognizer.h"
#include "tests/fakes.h"
#include "tests/test_util.h"

namespace px {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kGranted = 3;

// A copy of the installed en-US model (links to its files) with the file
// `damaged` replaced by `content`. A damaged language model makes the engine
// refuse to load; a damaged acoustic model makes it try to exit the process.
std::string damagedModel(const test::ScratchDir& scratch, const std::string& damaged,
                         const std::string& content) {
  const fs::path installed = fs::path(defaultModelDirectory()) / "en-us";
  const fs::path copy = fs::path(scratch.file("model")) / "en-us";
  fs::create_directories(copy / "en-us");
  for (const auto& entry : fs::directory_iterator(installed)) {
    if (entry.is_regular_file()) fs::create_symlink(entry.path(), copy / entry.path().filename());
  }
  for (const auto& entry : fs::directory_iterator(installed / "en-us")) {
    fs::create_symlink(entry.path(), copy / "en-us" / entry.path().filename());
  }
  fs::remove(copy / damaged);
  std::ofstream(copy / damaged) << content;
  return scratch.file("model");
}

TEST(ModelLoadFailure, EndsTheRunWithOneErrorNamingTheModel) {
  struct Case {
    const char* name;
    const char* damaged;  // the file replaced, under the locale's folder
    bool file;
  };
  const Case cases[] = {
      {"unreadable language model, file", "en-us.lm.bin", true},
      {"unreadable language model, live", "en-us.lm.bin", false},
      {"damaged acoustic model, file", "en-us/mdef", true},
      {"damaged acoustic model, live", "en-us/mdef", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir scratch;
    const std::string models = damagedModel(scratch, c.damaged, "not a model\n");
    testing::FakeProcess fake;
    fake.process.services.makeRecognizer = [&](const Locale& locale) {
      return makeSpeechRecognizer(locale, models, [&fake](const Status& status) {
        fail(fake.process, status.message());
      });
    };
    std::vector<std::string> args = {"px-listen"};
    if (c.file) args = {"px-listen", "--file", "/usr/share/pocketsphinx/test/data/cards/001.wav"};
    startUp(fake.process, args);
    std::thread([&] { fake.consent.speechHandler(kGranted); }).join();
    fake.loop.run();
    if (!c.file) {
      std::thread([&] { fake.consent.microphoneHandler(kGranted); }).join();
      fake.loop.run();
    }
    // The model loads on the recogniser's thread; live results come to the
    // main queue, a file's end straight from that thread.
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         !fake.output.exited() && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(20ms);
      fake.loop.run();
    }
    ASSERT_TRUE(fake.output.exited());
    EXPECT_EQ(fake.output.exitStatus, 1);
    // The message names the locale and the folder of the model that failed.
    const std::string error = R"({"type":"error","message":"The speech model for \"en-US\" )"
                              R"(could not be loaded from )" + models + "/en-us";
    EXPECT_EQ(fake.lines().back().substr(0, error.size()), error);
    EXPECT_EQ(std::count_if(fake.lines().begin(), fake.lines().end(),
                            [](const std::string& l) { return l.find("\"partial\"") != std::string::npos; }),
              0);
  }
}

}  // namespace
}  // namespace px
