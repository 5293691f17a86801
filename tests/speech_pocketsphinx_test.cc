// The PocketSphinx recogniser with its real model, on real recordings and on
// phrases synthesised with flite.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_util.h"
#include "recognizer/audio_file.h"
#include "recognizer/decoder.h"
#include "recognizer/speech_recognizer.h"
#include "platform/text.h"

namespace px {
namespace {

using namespace std::chrono_literals;

const std::string kData = "/usr/share/pocketsphinx/test/data/";

// Where these tests' recognisers hand a failure that escaped their thread.
void failTest(const Status& status) { ADD_FAILURE() << status.message(); }
const std::string kLibrivox = kData + "librivox/sense_and_sensibility_01_austen_64kb-";

// Everything a task delivered, in order, and on which thread.
class TaskCalls {
 public:
  struct Call {
    std::optional<RecognitionResult> result;
    std::optional<RecognitionError> error;
    std::thread::id thread;
  };

  ResultHandler handler() {
    return [this](std::optional<RecognitionResult> result, std::optional<RecognitionError> error) {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back({std::move(result), std::move(error), std::this_thread::get_id()});
      changed_.notify_all();
    };
  }

  // Waits until the task has delivered its last call (a final result or an
  // error); false on timeout.
  bool waitForEnd(std::chrono::seconds timeout = 60s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return endedLocked(); });
  }
  bool ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return endedLocked();
  }
  // Waits until a result's transcription satisfies `test`; false on timeout.
  bool waitFor(const std::function<bool(const std::string&)>& test,
               std::chrono::seconds timeout = 60s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      return std::any_of(calls_.begin(), calls_.end(), [&](const Call& c) {
        return c.result && test(c.result->bestTranscription);
      });
    });
  }

  std::vector<Call> all() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // The final transcription, or a note of what came instead.
  std::string finalText() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (calls_.empty()) return "<nothing>";
    const Call& last = calls_.back();
    if (last.error) return "<error: " + last.error->status.message() + ">";
    if (!last.result || !last.result->isFinal) return "<not final>";
    return last.result->bestTranscription;
  }

 private:
  bool endedLocked() const {
    return std::any_of(calls_.begin(), calls_.end(), [](const Call& c) {
      return c.error || (c.result && c.result->isFinal);
    });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

// Whether each of `words` is a word of `text`, whatever its case (the text
// comes formatted: "He was not").
bool containsWords(const std::string& text, const std::vector<std::string>& words) {
  std::string padded = " " + text + " ";
  for (char& c : padded) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return std::all_of(words.begin(), words.end(), [&](const std::string& w) {
    return padded.find(" " + w + " ") != std::string::npos;
  });
}

std::vector<float> samplesOf(const std::string& path, int rate = 16000) {
  std::vector<float> samples;
  const Status read = readAudioFile(path, rate, [&](std::span<const float> s) {
    samples.insert(samples.end(), s.begin(), s.end());
    return true;
  });
  EXPECT_TRUE(read.ok()) << read.message();
  return samples;
}

// Hands `samples` (mono at `rate`) to the request in 100 ms buffers of
// `channels` identical channels.
void appendAudio(AudioBufferRequest& request, const std::vector<float>& samples, int rate = 16000,
                 int channels = 1) {
  const size_t step = rate / 10;
  for (size_t at = 0; at < samples.size(); at += step) {
    auto buffer = std::make_shared<AudioBuffer>();
    buffer->sampleRate = rate;
    buffer->channels = channels;
    for (size_t i = at; i < std::min(samples.size(), at + step); ++i) {
      for (int c = 0; c < channels; ++c) buffer->samples.push_back(samples[i]);
    }
    request.append(std::move(buffer));
  }
}

std::vector<float> silence(double seconds, int rate = 16000) {
  return std::vector<float>(static_cast<size_t>(seconds * rate), 0.0f);
}

std::vector<float> operator+(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One recogniser for the suite: loading the model takes most of a second.
class SpeechPocketSphinxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    recognizer_ = makeSpeechRecognizer(makeLocale("en-US"), defaultModelDirectory(), failTest);
    folder_ = new test::ScratchDir;
  }
  static void TearDownTestSuite() {
    recognizer_.reset();
    delete folder_;
    folder_ = nullptr;
    firstHeard_.clear();
  }

  static std::string file(const std::string& name) { return folder_->file(name); }

  // A phrase spoken by flite's 16 kHz voice. (Its default voice speaks at
  // 8 kHz, which the wideband model hears poorly.)
  static std::string speak(const std::string& text) {
    std::string name = text;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    std::string path = file("say-" + name.substr(0, 60) + ".wav");
    if (::access(path.c_str(), F_OK) != 0) {
      EXPECT_TRUE(test::runShell("flite -voice kal16 -t '" + text + "' -o '" + path + "'")) << text;
    }
    return path;
  }

  std::string transcribe(const std::string& path) {
    TaskCalls calls;
    recognizer_->startTask(std::make_shared<FileRequest>(path), calls.handler());
    EXPECT_TRUE(calls.waitForEnd());
    auto all = calls.all();
    EXPECT_EQ(all.size(), 1u) << path;
    firstHeard_.emplace(path, calls.finalText());
    return calls.finalText();
  }

  // What `path` came out as when it was first transcribed in this suite, by
  // whichever case; transcribed now if none did.
  std::string firstTranscript(const std::string& path) {
    auto heard = firstHeard_.find(path);
    return heard != firstHeard_.end() ? heard->second : transcribe(path);
  }

  static std::shared_ptr<SpeechRecognizer> recognizer_;
  static test::ScratchDir* folder_;
  static std::map<std::string, std::string> firstHeard_;
};

std::shared_ptr<SpeechRecognizer> SpeechPocketSphinxTest::recognizer_;
test::ScratchDir* SpeechPocketSphinxTest::folder_ = nullptr;
std::map<std::string, std::string> SpeechPocketSphinxTest::firstHeard_;

TEST(SpeechPocketSphinxLocaleTest, FindsTheInstalledModelByLanguageAndRegion) {
  struct Case {
    const char* identifier;
    bool supported;
  };
  const Case cases[] = {
      {"en-US", true}, {"en_US", true}, {"en-us", true},  {"EN-us", true},
      {"en", false},   {"en-GB", false}, {"fr-FR", false}, {"", false},
      {"not a locale!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    auto recognizer = makeSpeechRecognizer(makeLocale(c.identifier), defaultModelDirectory(), failTest);
    EXPECT_EQ(recognizer != nullptr, c.supported);
    if (recognizer) {
      EXPECT_TRUE(recognizer->supportsOnDeviceRecognition());
      EXPECT_TRUE(recognizer->supportsPunctuation());
    }
  }
}

TEST_F(SpeechPocketSphinxTest, RecordingsGiveOneFinalResultWithTheirWords) {
  struct Case {
    std::string path;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {kLibrivox + "0880.wav", {"he", "was", "not", "young", "man"}},
      {kLibrivox + "0930.wav", {"he", "might", "even", "have", "been", "made"}},
      {kData + "cards/005.wav", {"eight", "of", "spades", "hearts"}},
      {speak("okay pellix"), {"pellix"}},
      {speak("done pellix"), {"pellix"}},
      {speak("that is all"), {"that", "is", "all"}},
      {speak("send it"), {"send", "it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text = transcribe(c.path);
    EXPECT_TRUE(containsWords(text, c.words)) << text;
  }
}

TEST_F(SpeechPocketSphinxTest, AFileOfSeveralUtterancesGivesThemAllInOrderInOneResult) {
  std::string path = file("three.wav");
  ASSERT_TRUE(test::runShell("sox '" + kLibrivox + "0880.wav' '" + kData + "cards/005.wav' '" +
                  speak("okay pellix") + "' -r 16000 '" + path + "'"));
  std::string text = transcribe(path);
  size_t young = text.find("young man"), spades = text.find("spades"),
         pellix = text.find("pellix");
  ASSERT_NE(young, std::string::npos) << text;
  ASSERT_NE(spades, std::string::npos) << text;
  ASSERT_NE(pellix, std::string::npos) << text;
  EXPECT_LT(young, spades);
  EXPECT_LT(spades, pellix);
  EXPECT_EQ(text.find("  "), std::string::npos) << text;
  EXPECT_EQ(text, text.empty() ? text : text.substr(text.find_first_not_of(' ')));
}

TEST_F(SpeechPocketSphinxTest, AFileComesOutTheSameWhateverWasDecodedBefore) {
  // As the suite first heard it (after other files, when the recordings'
  // case ran before), or heard now.
  const std::string path = kLibrivox + "0930.wav";
  const std::string first = firstTranscript(path);
  transcribe(kData + "cards/001.wav");
  // A live task adapts the decoder to its own audio; files must not see that.
  auto request = std::make_shared<AudioBufferRequest>();
  TaskCalls live;
  recognizer_->startTask(request, live.handler());
  appendAudio(*request, samplesOf(kData + "cards/001.wav"));
  request->endAudio();
  ASSERT_TRUE(live.waitForEnd());
  EXPECT_EQ(transcribe(path), first);
}

// How each format reads is in tests/audio_file_test.cc, to the sample where
// the format keeps samples. Here the recogniser hears a recording through
// the reader at a rate and channel count other than its own, and through the
// lossy formats, whose samples that test cannot compare: a word missing
// says the file was misread.
TEST_F(SpeechPocketSphinxTest, HearsFilesOfOtherRatesChannelsAndLossyFormats) {
  const std::string source = kData + "cards/003.wav";  // heard whole
  struct Case {
    std::string name;
    std::string soxArgs;  // converted with sox, or written as MP3 when empty
  };
  const std::vector<Case> cases = {
      {"a48k.wav", "-r 48000 -c 4 -e floating-point"},
      {"a.ogg", "-r 44100 -c 2"},
      {"a.mp3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name);
    if (!c.soxArgs.empty()) {
      ASSERT_TRUE(test::runShell("sox '" + source + "' " + c.soxArgs + " '" + path + "'"));
    } else {
      // 44.1 kHz stereo, encoded by libsndfile (sox may have no MP3 encoder).
      std::vector<float> mono = samplesOf(source, 44100), stereo;
      for (float s : mono) stereo.insert(stereo.end(), {s, s});
      SF_INFO info{};
      info.samplerate = 44100;
      info.channels = 2;
      info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
      SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
      ASSERT_NE(out, nullptr);
      sf_writef_float(out, stereo.data(), static_cast<sf_count_t>(mono.size()));
      sf_close(out);
    }
    const std::string text = transcribe(path);
    EXPECT_TRUE(containsWords(text, {"seven", "of", "clubs"})) << text;
  }
}

// Why a file cannot be read, in each case, is in tests/audio_file_test.cc.
// Here a task fails once, with the reader's sentence and no result, whether
// the file fails as it opens or after part of it was decoded.
TEST_F(SpeechPocketSphinxTest, ABadFileGivesExactlyOneErrorNamingItAndWhy) {
  std::ifstream whole(kData + "cards/005.wav", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(whole)), {});
  std::ofstream(file("cut.wav"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);

  struct Case {
    std::string path;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {file("missing.wav"), "it does not exist"},
      {file("cut.wav"), "it is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TaskCalls calls;
    recognizer_->startTask(std::make_shared<FileRequest>(c.path), calls.handler());
    ASSERT_TRUE(calls.waitForEnd());
    auto all = calls.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].result);
    ASSERT_TRUE(all[0].error);
    EXPECT_EQ(all[0].error->status.message(),
              "The audio file \"" + c.path + "\" could not be read: " + c.reason + ".");
  }
}

TEST_F(SpeechPocketSphinxTest, AFileWithoutSpeechGivesAnEmptyFinalResult) {
  struct Case {
    std::string name;
    std::string soxArgs;
  };
  const std::vector<Case> cases = {
      {"zeros.wav", "-r 16000 -c 1 -b 16 {} trim 0 2"},
      {"hiss.wav", "-r 16000 -c 1 -b 16 {} synth 2 whitenoise vol 0.002"},
      {"rumble.flac", "-r 44100 -c 2 {} synth 3 brownnoise vol 0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string args = c.soxArgs;
    std::string quoted = "'";  // appended: GCC 12 warns wrongly on "..." + string
    quoted += file(c.name);
    quoted += '\'';
    args.replace(args.find("{}"), 2, quoted);
    ASSERT_TRUE(test::runShell("sox -n " + args));
    TaskCalls calls;
    recognizer_->startTask(std::make_shared<FileRequest>(file(c.name)), calls.handler());
    ASSERT_TRUE(calls.waitForEnd());
    auto all = calls.all();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_TRUE(all[0].result);
    EXPECT_TRUE(all[0].result->isFinal);
    EXPECT_EQ(all[0].result->bestTranscription, "");
  }
}

TEST_F(SpeechPocketSphinxTest, ALiveTaskRunsAcrossPausesUntilItsAudioEnds) {
  auto request = std::make_shared<AudioBufferRequest>();
  TaskCalls calls;
  recognizer_->startTask(request, calls.handler());
  appendAudio(*request, samplesOf(kLibrivox + "0880.wav") + silence(1.5) +
                            samplesOf(speak("okay pellix")) + silence(1.5));
  // Both utterances are heard, and their pauses do not end the task.
  ASSERT_TRUE(calls.waitFor([](const std::string& text) {
    return text.find("pellix") != std::string::npos;
  })) << calls.finalText();
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(calls.ended());
  request->endAudio();
  ASSERT_TRUE(calls.waitForEnd());

  auto all = calls.all();
  ASSERT_GE(all.size(), 3u);
  // Each partial is a change: of the text, or of its end, which the
  // recogniser settles at the pause after it (and is then sure of to some
  // degree, word by word).
  std::string previous;
  bool previousSettled = false;
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    SCOPED_TRACE("partial " + std::to_string(i));
    ASSERT_TRUE(all[i].result);
    EXPECT_FALSE(all[i].result->isFinal);
    EXPECT_FALSE(all[i].error);
    EXPECT_NE(all[i].result->bestTranscription, "");
    ASSERT_TRUE(all[i].result->endConfidence);
    const bool settled = !all[i].result->endConfidence->empty();
    EXPECT_TRUE(all[i].result->bestTranscription != previous || settled != previousSettled);
    for (double c : *all[i].result->endConfidence) {
      EXPECT_GE(c, 0.0);
      EXPECT_LE(c, 1.0);
    }
    // And says how well each settled word fits the sound beside the others.
    EXPECT_EQ(all[i].result->endFit.size(), all[i].result->endConfidence->size());
    for (double f : all[i].result->endFit) EXPECT_TRUE(std::isfinite(f) && f >= 0.0) << f;
    // And what else it held possible at each, the likeliest first.
    EXPECT_EQ(all[i].result->endReadings.size(), all[i].result->endConfidence->size());
    for (const std::vector<WordReading>& at : all[i].result->endReadings) {
      for (size_t k = 0; k < at.size(); ++k) {
        EXPECT_FALSE(at[k].word.empty());
        EXPECT_TRUE(at[k].posterior > 0.0 && at[k].posterior <= 1.0) << at[k].word << " " << at[k].posterior;
        if (k > 0) {
          EXPECT_LE(at[k].posterior, at[k - 1].posterior);
        }
      }
    }
    previous = all[i].result->bestTranscription;
    previousSettled = settled;
  }
  // Each result holds everything the task heard: the first utterance stays
  // in front of the second. ("man" is not checked: after the tests before
  // this one, the live decoder's microphone estimate sometimes hears "men".)
  std::string text = calls.finalText();
  EXPECT_TRUE(containsWords(text, {"young", "pellix"})) << text;
  EXPECT_EQ(text.find_first_of(",.?"), std::string::npos) << "no punctuation unless asked for: " << text;
  EXPECT_LT(text.find("young"), text.find("pellix")) << text;
}

// A live request that asks for punctuation: two sentences, the second a
// question, with a dictating pause between them.
TEST_F(SpeechPocketSphinxTest, ALiveRequestThatAsksForPunctuationIsPunctuated) {
  auto request = std::make_shared<AudioBufferRequest>();
  request->options.addsPunctuation = true;
  TaskCalls calls;
  recognizer_->startTask(request, calls.handler());
  appendAudio(*request, samplesOf(speak("please open the settings file")) + silence(1.0) +
                            samplesOf(speak("why does the build fail")) + silence(1.0));
  request->endAudio();
  ASSERT_TRUE(calls.waitForEnd());
  const std::string text = calls.finalText();
  // "Please open the settings file. Why does the build fail?", whatever
  // words the recogniser makes of flite's voice in between.
  EXPECT_EQ(text.substr(0, 7), "Please ") << text;
  const size_t end = text.find(". Why ");
  EXPECT_NE(end, std::string::npos) << text;
  EXPECT_EQ(text.back(), '?') << text;
  for (const auto& call : calls.all()) {
    if (call.result) {
      EXPECT_TRUE(call.result->utterancePauses.empty()) << "they stay inside the recogniser";
    }
  }
}

// When a live task ends, and what its results carry, is shown over the
// scripted decoder in tests/live_decoding_test.cc. Here the engine hears the
// buffers of a live task at rates and channel counts other than its own,
// and gives an empty final result for silence.
TEST_F(SpeechPocketSphinxTest, EndingTheAudioGivesAFinalResult) {
  struct Case {
    const char* name;
    bool partials;
    int rate;
    int channels;
    bool speech;  // cards/005.wav, or a second of silence
  };
  const Case cases[] = {
      {"44.1k stereo", true, 44100, 2, true},
      {"48k 4 channels, without partials", false, 48000, 4, true},
      {"silence only", true, 16000, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = std::make_shared<AudioBufferRequest>();
    request->options.shouldReportPartialResults = c.partials;
    TaskCalls calls;
    recognizer_->startTask(request, calls.handler());
    // No pause at the end: only the end of the audio ends the task.
    appendAudio(*request, c.speech ? samplesOf(kData + "cards/005.wav", c.rate) : silence(1.0, c.rate),
                c.rate, c.channels);
    request->endAudio();
    ASSERT_TRUE(calls.waitForEnd());
    auto all = calls.all();
    if (!c.partials || !c.speech) {
      EXPECT_EQ(all.size(), 1u);
    }
    std::string text = calls.finalText();
    if (c.speech) {
      EXPECT_TRUE(containsWords(text, {"eight", "spades", "hearts"})) << text;
    } else {
      EXPECT_EQ(text, "");
    }
  }
}

TEST_F(SpeechPocketSphinxTest, TasksRunInTheOrderTheyWereStarted) {
  auto first = std::make_shared<AudioBufferRequest>();
  TaskCalls firstCalls, secondCalls;
  recognizer_->startTask(first, firstCalls.handler());
  recognizer_->startTask(std::make_shared<FileRequest>(kData + "cards/001.wav"),
                         secondCalls.handler());
  // The file waits behind the live task, which waits for its audio.
  EXPECT_FALSE(secondCalls.waitForEnd(2s));
  appendAudio(*first, samplesOf(speak("go ahead")));
  first->endAudio();
  ASSERT_TRUE(firstCalls.waitForEnd());
  ASSERT_TRUE(secondCalls.waitForEnd());
  EXPECT_TRUE(containsWords(firstCalls.finalText(), {"go", "ahead"})) << firstCalls.finalText();
  EXPECT_TRUE(containsWords(secondCalls.finalText(), {"clubs"})) << secondCalls.finalText();
}

TEST_F(SpeechPocketSphinxTest, ResultsComeOnTheServiceThreadNeverInsideStartTask) {
  auto request = std::make_shared<AudioBufferRequest>();
  appendAudio(*request, samplesOf(speak("you can start")));
  request->endAudio();
  std::atomic<bool> starting{false};
  std::atomic<int> duringStart{0};
  TaskCalls calls, fileCalls;
  auto watch = [&](ResultHandler inner) -> ResultHandler {
    return [&, inner](auto result, auto error) {
      if (starting) ++duringStart;
      inner(std::move(result), std::move(error));
    };
  };
  // The recogniser is idle and the audio complete, so the worker could
  // answer at once.
  starting = true;
  recognizer_->startTask(request, watch(calls.handler()));
  recognizer_->startTask(std::make_shared<FileRequest>(file("missing.wav")),
                         watch(fileCalls.handler()));
  starting = false;
  ASSERT_TRUE(calls.waitForEnd());
  ASSERT_TRUE(fileCalls.waitForEnd());
  EXPECT_EQ(duringStart, 0);
  for (const auto& call : calls.all()) EXPECT_NE(call.thread, std::this_thread::get_id());
  for (const auto& call : fileCalls.all()) EXPECT_NE(call.thread, std::this_thread::get_id());
  EXPECT_TRUE(containsWords(calls.finalText(), {"start"})) << calls.finalText();
}

// The program drops its references to the recogniser once its tasks are
// started; the tasks still run to their last result, and then the recogniser
// goes away by itself. Audio appended while the model loads is not lost.
TEST(SpeechPocketSphinxLoadTest, StartedTasksKeepTheirRecognizerUntilTheyEnd) {
  // When the recogniser is dropped: each case waits for its moment itself.
  enum class Moment {
    kModelLoading,     // at once
    kWaitingForAudio,  // the live task has heard all its audio so far
    kDecodingAFile,    // the first task, a file, has ended: the second, a file, runs
  };
  struct Case {
    const char* name;
    Moment moment;
    const char* recording;  // the first task's audio
    std::vector<std::string> words;  // in the first task's transcript
  };
  const Case cases[] = {
      // Its audio, appended at once, is all appended while the model loads.
      {"while the model loads", Moment::kModelLoading, "cards/005.wav", {"eight", "of", "spades"}},
      {"while waiting for audio", Moment::kWaitingForAudio, "cards/001.wav", {}},
      {"while decoding a file", Moment::kDecodingAFile, "cards/001.wav", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto recognizer = makeSpeechRecognizer(makeLocale("en-US"), defaultModelDirectory(), failTest);
    ASSERT_TRUE(recognizer);
    std::weak_ptr<SpeechRecognizer> weak = recognizer;
    auto request = std::make_shared<AudioBufferRequest>();
    auto first = std::make_shared<TaskCalls>();
    auto second = std::make_shared<TaskCalls>();
    if (c.moment == Moment::kDecodingAFile) {
      recognizer->startTask(std::make_shared<FileRequest>(kData + c.recording), first->handler());
    } else {
      recognizer->startTask(request, first->handler());
      appendAudio(*request, samplesOf(kData + c.recording));
    }
    recognizer->startTask(std::make_shared<FileRequest>(kData + "cards/003.wav"),
                          second->handler());
    if (c.moment == Moment::kWaitingForAudio) {
      // The audio counts as unheard from its append until the worker,
      // with its model loaded, has decoded it.
      auto deadline = std::chrono::steady_clock::now() + 60s;
      while (recognizer->unheardSeconds() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
      ASSERT_EQ(recognizer->unheardSeconds(), 0.0);
      EXPECT_FALSE(first->ended());
    } else if (c.moment == Moment::kDecodingAFile) {
      ASSERT_TRUE(first->waitForEnd());
    }
    recognizer.reset();
    // Audio may keep coming from the audio thread after the program let go.
    appendAudio(*request, silence(0.5));
    request->endAudio();
    ASSERT_TRUE(first->waitForEnd());
    ASSERT_TRUE(second->waitForEnd());
    for (TaskCalls* calls : {first.get(), second.get()}) {
      std::string text = calls->finalText();
      EXPECT_TRUE(!text.empty() && text[0] != '<') << "a real transcript: " << text;
    }
    EXPECT_TRUE(containsWords(first->finalText(), c.words)) << first->finalText();
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!weak.expired() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(weak.expired()) << "the recogniser outlived its last task";
  }
}

TEST(SpeechPocketSphinxLoadTest, WritesNothingToStandardError) {
  test::ScratchDir folder;
  std::string captured = folder.file("stderr.txt");
  int saved = ::dup(2);
  int sink = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(sink, 0);
  ::dup2(sink, 2);
  ::close(sink);
  {
    auto recognizer = makeSpeechRecognizer(makeLocale("en-US"), defaultModelDirectory(), failTest);
    TaskCalls calls;
    recognizer->startTask(std::make_shared<FileRequest>(kData + "cards/002.wav"), calls.handler());
    calls.waitForEnd();
    TaskCalls missing;
    recognizer->startTask(std::make_shared<FileRequest>(folder.file("none.wav")),
                          missing.handler());
    missing.waitForEnd();
  }
  ::dup2(saved, 2);
  ::close(saved);
  std::ifstream in(captured);
  std::string written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(written, "");
}

}  // namespace
}  // namespace px
