// End-to-end runs of the real px-listen binary in live mode, with the real
// recogniser, listening to a private audio server whose microphone the test
// feeds at real-time pace. Every test runs once on each kind of server:
// classic PulseAudio and PipeWire with its PulseAudio server.
// The timing allowed is in tests/live_timing.h.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "main/options.h"
#include "tests/audio_server.h"
#include "tests/child_process.h"
#include "tests/live_timing.h"
#include "tests/speech_synthesis.h"
#include "turn/silence_timer.h"

namespace px {
namespace {

using test::Clock;
using namespace std::chrono_literals;

using test::kEarly;
using test::kGrace;
using test::kLate;
using test::kSettleSlack;
using test::seconds;
using test::transcript;
const std::string kLibrivoxFolder = "/usr/share/pocketsphinx/test/data/librivox/";
const std::string kShortClip = kLibrivoxFolder + "sense_and_sensibility_01_austen_64kb-0880.wav";  // 3 s
const std::string kLongClip = kLibrivoxFolder + "sense_and_sensibility_01_austen_64kb-0870.wav";  // 7 s

// One stdout line of px-listen with its arrival time, parsed.
struct Event {
  std::string text;
  Clock::time_point at;
  nlohmann::json json;  // discarded (not an object) when the line is not JSON

  std::string field(const char* name) const {
    if (!json.is_object() || !json.contains(name) || !json[name].is_string()) return "";
    return json[name].get<std::string>();
  }
  std::string type() const { return field("type"); }
  bool has(const char* name) const { return json.is_object() && json.contains(name); }
};

std::vector<Event> eventsOf(const test::ChildProcess& child) {
  std::vector<Event> events;
  for (const auto& line : child.lines()) {
    events.push_back(Event{line.text, line.at, nlohmann::json::parse(line.text, nullptr, false)});
  }
  return events;
}

// Waits until a line satisfies `match`; absent on timeout or when the
// child's output ended first.
std::optional<Event> waitForEvent(const test::ChildProcess& child,
                                  const std::function<bool(const Event&)>& match,
                                  std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    for (const auto& event : eventsOf(child)) {
      if (match(event)) return event;
    }
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

// The environment changes for a child: every PULSE_* variable of this
// process removed, then `settings` ("NAME=VALUE") set.
std::map<std::string, std::string> audioEnvironment(const std::vector<std::string>& settings) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("PULSE_", 0) == 0) env[entry.substr(0, entry.find('='))] = "";
  }
  for (const auto& setting : settings) {
    size_t eq = setting.find('=');
    env[setting.substr(0, eq)] = setting.substr(eq + 1);
  }
  return env;
}

// ---------------------------------------------------------------------------

class LiveE2ETest : public ::testing::TestWithParam<test::ServerKind> {
 protected:
  LiveE2ETest() : server_(GetParam()) {}
  void SetUp() override { ASSERT_TRUE(server_.ok()) << server_.error(); }

  // Starts px-listen on the private server and waits for its ready line.
  std::unique_ptr<test::ChildProcess> launch(std::vector<std::string> args,
                                             test::StdinKind stdinKind = test::StdinKind::kPipe) {
    args.insert(args.begin(), PX_LISTEN_BINARY);
    auto child = std::make_unique<test::ChildProcess>(
        args, audioEnvironment(server_.clientEnvironment()), /*keepStdinOpen=*/true, stdinKind);
    ready_ = waitForEvent(*child, [](const Event& e) { return e.type() == "ready"; }, 15s);
    EXPECT_TRUE(ready_.has_value()) << "no ready line; output:\n" << transcript(*child);
    return child;
  }

  // Speech after a moment of silence, then a silent room for as long as the
  // run lasts.
  void speak(const std::vector<int16_t>& samples) {
    ASSERT_FALSE(samples.empty());
    server_.feedSilence(0.3);
    server_.feed(samples);
    server_.setSilenceWhenIdle(true);
  }

  // The checks every finished turn passes: ready first, then partial lines
  // that each change the text, then exactly one final as the last line;
  // status 0; nothing on stderr. Returns the events.
  std::vector<Event> expectWellFormedTurn(const test::ChildProcess& child,
                                          std::optional<int> status) {
    std::vector<Event> events = eventsOf(child);
    std::string context = "output:\n" + transcript(child);
    EXPECT_EQ(status, std::optional<int>(0)) << context;
    EXPECT_EQ(child.stderrText(), "");
    EXPECT_GE(events.size(), 2u) << context;
    if (events.size() < 2) return events;
    EXPECT_EQ(events.front().type(), "ready") << context;
    EXPECT_EQ(events.back().type(), "final") << context;
    EXPECT_TRUE(events.back().has("text")) << context;
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i) + ": " + events[i].text);
      EXPECT_EQ(events[i].type(), "partial");
      EXPECT_TRUE(events[i].has("text"));
      if (i > 1) {
        EXPECT_NE(events[i].field("text"), events[i - 1].field("text")) << "unchanged";
      }
    }
    return events;
  }

  static std::optional<Event> lastPartial(const std::vector<Event>& events) {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->type() == "partial") return *it;
    }
    return std::nullopt;
  }

  static bool isPartial(const Event& e) { return e.type() == "partial"; }

  test::AudioServer server_;
  std::optional<Event> ready_;
};

// Speech gives ready, then partials, then one final, which ends the turn
// the required pause (plus the grace) after the last partial.
TEST_P(LiveE2ETest, PauseEndsTheTurnAfterTheRequiredPausePlusGrace) {
  struct Case {
    const char* name;
    std::function<std::vector<int16_t>()> audio;
    double silence;
    std::string start, holds;  // what the final text starts with and holds
  };
  const Case cases[] = {
      // The recogniser hears this clip ("he was not an ill disposed young
      // man") as "he was not an illness those young man"; its start and its
      // last words are stable.
      {"recording, 8 words", [] { return test::readAudioFile(kShortClip); }, 1.0, "He was not",
       "young man"},
      // Fewer than four words: the short-utterance bonus applies.
      {"synthesised, 2 words", [] { return test::synthesizeSpeech("hello there"); }, 0.6, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.setSilenceWhenIdle(false);
    auto child = launch({"--silence", std::to_string(c.silence)});
    ASSERT_TRUE(ready_);
    speak(c.audio());
    auto events = expectWellFormedTurn(*child, child->wait(20s));
    auto partial = lastPartial(events);
    ASSERT_TRUE(partial) << transcript(*child);
    // Partials come formatted, as the final does: each begins with a
    // capital (early ones vary in their words: "You", then "He was").
    for (const Event& event : events) {
      const std::string text = event.field("text");
      if (isPartial(event) && !text.empty()) {
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text[0]))) << text;
      }
    }
    const Event& final = events.back();
    EXPECT_EQ(final.field("text"), partial->field("text"));
    const std::string text = final.field("text");
    EXPECT_EQ(text.substr(0, c.start.size()), c.start) << transcript(*child);
    EXPECT_NE(text.find(c.holds), std::string::npos) << transcript(*child);
    double expected = requiredPause(final.field("text"), c.silence, continuerWords()) + kGrace;
    double took = seconds(final.at - partial->at);
    RecordProperty(std::string("pause_") + (c.silence < 1 ? "short" : "long"),
                   std::to_string(took - expected));
    EXPECT_GE(took, expected - kEarly) << "expected " << expected << "\n" << transcript(*child);
    EXPECT_LE(took, expected + kLate) << "expected " << expected << "\n" << transcript(*child);
  }
}

// A dictated request of three sentences, the second a question, with a
// dictating pause after each: the final comes punctuated, and the end phrase
// after the punctuation still ends the turn and is cut.
TEST_P(LiveE2ETest, SpokenEndPhraseEndsTheTurnAndIsCut) {
  // A long --silence: only the end phrase can end this turn early.
  auto child = launch({"--silence", "10"});
  ASSERT_TRUE(ready_);
  std::vector<int16_t> speech = test::synthesizeSpeech("please open the settings file");
  for (const char* sentence : {"why does the build fail", "please run the tests over"}) {
    const std::vector<int16_t> pause = test::silenceSamples(0.8), said = test::synthesizeSpeech(sentence);
    ASSERT_FALSE(said.empty());
    speech.insert(speech.end(), pause.begin(), pause.end());
    speech.insert(speech.end(), said.begin(), said.end());
  }
  speak(speech);
  auto events = expectWellFormedTurn(*child, child->wait(25s));
  ASSERT_GE(events.size(), 2u);
  const Event& final = events.back();
  // "Please open the settings file. Why does the build fail? Please run the
  // tests", whatever words the recogniser makes of the sentences' middles
  // (it hears "why does that build fail").
  const std::string text = final.field("text");
  EXPECT_EQ(text.substr(0, 16), "Please open the ") << transcript(*child);
  EXPECT_NE(text.find(". Why does "), std::string::npos) << transcript(*child);
  const std::string last = " fail? Please run the tests";
  EXPECT_TRUE(text.size() >= last.size() && text.substr(text.size() - last.size()) == last) << transcript(*child);

  // The final follows the partial that first ended in the phrase once the
  // recogniser has settled the phrase, at the pause after it: promptly, but
  // not at once.
  std::optional<Event> withPhrase;
  for (const auto& event : events) {
    const std::string text = event.field("text");
    // Punctuated, the phrase ends in a full stop once settled ("Please run
    // the tests, over.").
    std::string end = text.size() >= 5 && text.back() == '.' ? text.substr(0, text.size() - 1) : text;
    if (isPartial(event) && end.size() >= 4 &&
        (end.substr(end.size() - 4) == "over" || end.substr(end.size() - 4) == "Over")) {
      withPhrase = event;
      break;
    }
  }
  ASSERT_TRUE(withPhrase) << transcript(*child);
  double took = seconds(final.at - withPhrase->at);
  RecordProperty("end_phrase_delay", std::to_string(took));
  EXPECT_GE(took, kGrace - kEarly) << transcript(*child);
  // The phrase's first guess comes while it is being said, up to a second
  // before its last sound (PipeWire delivers in larger pieces), and the
  // final is due at most 1.5 s after that sound: still far sooner than the
  // 10 s pause that would otherwise end the turn.
  EXPECT_LE(took, 1.0 + 1.5 + kLate + kSettleSlack) << transcript(*child);
}

TEST_P(LiveE2ETest, StopLineEndsTheTurnAfterGrace) {
  auto child = launch({"--silence", "10"});
  ASSERT_TRUE(ready_);
  speak(test::readAudioFile(kLongClip));
  ASSERT_TRUE(waitForEvent(*child, isPartial, 10s)) << transcript(*child);
  std::this_thread::sleep_for(1s);
  child->writeStdin("stop\n");
  auto stopAt = Clock::now();
  auto events = expectWellFormedTurn(*child, child->wait(10s));
  ASSERT_GE(events.size(), 2u);
  const Event& final = events.back();
  double took = seconds(final.at - stopAt);
  RecordProperty("stop_delay", std::to_string(took));
  // The stop line is acted on as it arrives, without waiting for a tick.
  EXPECT_GE(took, kGrace - kEarly) << transcript(*child);
  EXPECT_LE(took, kGrace + 0.35) << transcript(*child);
  EXPECT_FALSE(final.field("text").empty());
}

// "stop" works whatever the parent connected to standard input.
TEST_P(LiveE2ETest, StopWorksOnEveryKindOfStandardInput) {
  struct Case {
    const char* name;
    test::StdinKind kind;
  };
  const Case cases[] = {
      {"non-blocking pipe", test::StdinKind::kNonBlockingPipe},
      {"socket pair", test::StdinKind::kSocket},
      {"non-blocking socket pair", test::StdinKind::kNonBlockingSocket},
  };
  server_.setSilenceWhenIdle(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto child = launch({}, c.kind);
    ASSERT_TRUE(ready_);
    std::this_thread::sleep_for(300ms);  // the watcher is waiting in its read
    child->writeStdin("stop\n");
    auto events = expectWellFormedTurn(*child, child->wait(10s));
    ASSERT_EQ(events.size(), 2u) << transcript(*child);
    EXPECT_EQ(events.back().field("text"), "");
  }
}

TEST_P(LiveE2ETest, SilenceAloneEndsTheTurnAfter15SecondsWithAnEmptyFinal) {
  auto child = launch({});
  ASSERT_TRUE(ready_);
  server_.setSilenceWhenIdle(true);
  auto events = expectWellFormedTurn(*child, child->wait(25s));
  ASSERT_EQ(events.size(), 2u) << "no partial lines\n" << transcript(*child);
  const Event& final = events.back();
  EXPECT_EQ(final.field("text"), "");
  double took = seconds(final.at - ready_->at);
  RecordProperty("no_speech_end", std::to_string(took));
  EXPECT_GE(took, kNoSpeechTimeout - kEarly) << transcript(*child);
  EXPECT_LE(took, kNoSpeechTimeout + kGrace + kLate) << transcript(*child);
}

TEST_P(LiveE2ETest, ServerKilledMidTurnStillGivesOneFinal) {
  auto child = launch({"--silence", "1.0"});
  ASSERT_TRUE(ready_);
  speak(test::readAudioFile(kLongClip));
  ASSERT_TRUE(waitForEvent(*child, isPartial, 10s)) << transcript(*child);
  server_.kill();
  expectWellFormedTurn(*child, child->wait(25s));
}

INSTANTIATE_TEST_SUITE_P(AudioServers, LiveE2ETest,
                         ::testing::Values(test::ServerKind::kPulseAudio, test::ServerKind::kPipeWire),
                         [](const ::testing::TestParamInfo<test::ServerKind>& info) {
                           return test::serverName(info.param);
                         });

// A dictation of many short utterances, each followed by a pause too short
// to end the turn but long enough for the recogniser to hear an utterance
// end: the turn goes on until the speaker stops, and keeps every utterance.
// It takes a minute and a half, so it runs on one audio server only.
class LiveDictationTest : public LiveE2ETest {};

TEST_P(LiveDictationTest, ADictationWithManyPausesIsOneTurn) {
  const std::string cards = "/usr/share/pocketsphinx/test/data/cards/";
  // Each clip without its leading and trailing silence, and the word that
  // shows it was heard.
  struct Clip {
    std::vector<int16_t> samples;
    std::string word;
  };
  std::vector<Clip> clips;
  for (const auto& [name, word] : std::vector<std::pair<std::string, std::string>>{
           {"002", "queen"}, {"003", "seven"}, {"004", "five"}}) {
    test::ScratchDir dir;
    const std::string trimmed = dir.file("trimmed.wav");
    ASSERT_EQ(test::runQuietly({"sox", cards + name + ".wav", trimmed, "silence", "1", "0.05", "1%",
                                "reverse", "silence", "1", "0.05", "1%", "reverse"}),
              0);
    clips.push_back({test::readAudioFile(trimmed), word});
    ASSERT_FALSE(clips.back().samples.empty());
  }
  constexpr int kUtterances = 45;
  std::vector<int16_t> dictation;
  std::map<std::string, int> said;
  for (int i = 0; i < kUtterances; ++i) {
    const Clip& clip = clips[i % clips.size()];
    dictation.insert(dictation.end(), clip.samples.begin(), clip.samples.end());
    const auto pause = test::silenceSamples(0.8);
    dictation.insert(dictation.end(), pause.begin(), pause.end());
    said[clip.word] += 1;
  }
  const double spoken = static_cast<double>(dictation.size()) / test::kServerRate;

  auto child = launch({});
  ASSERT_TRUE(ready_);
  const auto start = Clock::now();
  server_.feed(dictation);
  server_.setSilenceWhenIdle(true);
  auto events = expectWellFormedTurn(*child, child->wait(std::chrono::seconds(
                                                 static_cast<int>(spoken) + 30)));
  ASSERT_GE(events.size(), 2u);
  const Event& final = events.back();
  const double took = seconds(final.at - start);
  RecordProperty("dictation_seconds", std::to_string(spoken));
  RecordProperty("dictation_final_at", std::to_string(took));
  EXPECT_GT(took, spoken) << "ended while the speaker was talking\n" << transcript(*child);
  EXPECT_LT(took, spoken + 2.2 + kGrace + 3.0) << transcript(*child);

  // Every utterance is in the final text: the word of each clip as often as
  // the clip was said. Each utterance is a task of its own, whose text
  // begins with a capital ("Seven of clubs"), and the dictation comes
  // punctuated ("Seven of clubs. Five five."): words are counted in lower
  // case, between spaces and marks.
  std::string text = " " + final.field("text") + " ";
  for (char& c : text) {
    c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (c == ',' || c == '.' || c == '?') c = ' ';
  }
  for (const auto& [word, times] : said) {
    int heard = 0;
    for (size_t at = text.find(" " + word + " "); at != std::string::npos;
         at = text.find(" " + word + " ", at + 1)) {
      ++heard;
    }
    EXPECT_EQ(heard, word == "five" ? 2 * times : times) << word << " in: " << text;
  }
}

INSTANTIATE_TEST_SUITE_P(AudioServer, LiveDictationTest,
                         ::testing::Values(test::ServerKind::kPulseAudio),
                         [](const ::testing::TestParamInfo<test::ServerKind>& info) {
                           return test::serverName(info.param);
                         });

TEST(LiveE2ENoServerTest, NoAudioServerGivesAMicrophoneError) {
  test::ScratchDir dir;
  test::ChildProcess child({PX_LISTEN_BINARY},
                          audioEnvironment({"PULSE_SERVER=unix:" + dir.file("no-server-here")}));
  std::optional<int> status = child.wait(15s);
  auto events = eventsOf(child);
  ASSERT_EQ(events.size(), 1u) << transcript(child);
  EXPECT_EQ(events[0].type(), "error") << events[0].text;
  EXPECT_EQ(events[0].field("message"), "Microphone could not start: Connection refused");
  EXPECT_EQ(status, std::optional<int>(1));
  EXPECT_EQ(child.stderrText(), "");
  EXPECT_LT(child.secondsSinceStart(Clock::now()), 5.0);
}

}  // namespace
}  // namespace px
