// Live decoding, task by task, over the scripted decoder: when tasks end,
// what their results carry, and that every captured sample is decoded once,
// in capture order, across task ends.

#include "recognizer/live_decoding.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/fakes.h"

namespace px {
namespace {

using testing::ScriptedDecoder;

// Audio in the scripted decoder's language, as the microphone gives it.
struct Audio {
  std::vector<float> samples;

  // Each word for 0.3 s, one after another without a pause.
  Audio& say(const std::string& words) {
    size_t start = 0;
    while (start < words.size()) {
      size_t end = words.find(' ', start);
      if (end == std::string::npos) end = words.size();
      const std::string word = words.substr(start, end - start);
      int n = 1;
      while (word != ScriptedDecoder::kWords[n]) ++n;
      samples.insert(samples.end(), 30, ScriptedDecoder::sampleOf(n));
      start = end + 1;
    }
    return *this;
  }
  Audio& pause(double seconds) {
    samples.insert(samples.end(), static_cast<size_t>(seconds * ScriptedDecoder::kRate + 0.5), 0.0f);
    return *this;
  }
  // Speech without a pause for `seconds`: two words taking turns.
  Audio& talk(double seconds) {
    for (int i = 0; i * 0.3 < seconds; ++i) say(i % 2 ? "two" : "one");
    return *this;
  }

  // The words of the samples, as the decoder will record them.
  std::vector<int> words() const {
    std::vector<int> result;
    for (float s : samples) result.push_back(static_cast<int>(s * 64.0f + 0.5f));
    return result;
  }

  // Hands the audio to `request` in 0.1 s buffers.
  void to(AudioBufferRequest& request) const {
    for (size_t at = 0; at < samples.size(); at += 10) {
      auto buffer = std::make_shared<AudioBuffer>();
      buffer->sampleRate = ScriptedDecoder::kRate;
      buffer->samples.assign(samples.begin() + at,
                             samples.begin() + std::min(samples.size(), at + 10));
      request.append(std::move(buffer));
    }
  }
};

// The calls a task made, written as "one two" (a partial result),
// "final: one two" or "error"; a result whose last words are settled has
// the decoder's confidence in them after it: "one two [1 1]".
struct Calls {
  std::vector<std::string> list;
  ResultHandler handler() {
    return [this](std::optional<RecognitionResult> result, std::optional<RecognitionError> error) {
      if (error) {
        list.push_back("error");
      } else if (result) {
        std::ostringstream call;
        call << (result->isFinal ? "final: " : "") << result->bestTranscription;
        if (result->endConfidence && !result->endConfidence->empty()) {
          const char* gap = " [";
          for (double c : *result->endConfidence) {
            call << gap << c;
            gap = " ";
          }
          call << "]";
        }
        list.push_back(call.str());
      }
    };
  }
};

std::shared_ptr<AudioBufferRequest> request(bool partials = true) {
  auto r = std::make_shared<AudioBufferRequest>();
  r->options.shouldReportPartialResults = partials;
  return r;
}

// For the recogniser's punctuation, each result carries the pauses between
// its words, as the words before each and its seconds: a pause between two
// utterances from where the first was ended (the decoder's half second after
// its last word) to the start of the next one's speech, and one that still
// lasts after a settled end.
TEST(LiveDecoding, ResultsCarryThePausesBetweenUtterances) {
  ScriptedDecoder decoder;
  LiveDecoding live(decoder);
  std::vector<std::string> seen;
  auto r = request();
  Audio().say("one two").pause(1).say("three").pause(1).to(*r);
  r->endAudio();
  live.begin(r, [&](std::optional<RecognitionResult> result, std::optional<RecognitionError>) {
    ASSERT_TRUE(result);
    std::ostringstream call;
    call << result->bestTranscription << " |";
    for (const auto& [words, seconds] : result->utterancePauses) call << " " << words << ":" << seconds;
    seen.push_back(call.str());
  });
  EXPECT_TRUE(live.decodeAvailable());
  EXPECT_EQ(seen, (std::vector<std::string>{"one |", "one two |", "one two | 2:inf", "one two three | 2:0.5",
                                            "one two three | 2:0.5 3:inf", "one two three | 2:0.5 3:inf"}));
}

TEST(LiveDecoding, WhatOneTaskReports) {
  struct Case {
    const char* name;
    Audio audio;
    bool endAudio;
    bool partials;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"pauses do not end a task", Audio().say("one two").pause(1).say("three").pause(1), false,
       true, {"one", "one two", "one two [1 1]", "one two three", "one two three [1]"}},
      {"the end of its audio does", Audio().say("one two").pause(1).say("three").pause(1), true,
       true, {"one", "one two", "one two [1 1]", "one two three", "one two three [1]", "final: one two three [1]"}},
      {"without partial results, only the final one",
       Audio().say("one two").pause(1).say("three"), true, false, {"final: one two three [1]"}},
      {"an end in the middle of a word", Audio().say("one"), true, true, {"one", "final: one [1]"}},
      {"how sure the decoder is of the last utterance's words",
       Audio().say("one five").pause(1).say("four five").pause(1), false, true,
       {"one", "one five", "one five [1 0.25]", "one five four", "one five four five",
        "one five four five [0.5 0.25]"}},
      {"silence only", Audio().pause(3), true, true, {"final: "}},
      {"no audio at all", Audio(), true, true, {"final: "}},
      {"a pause before 50 s of audio goes on",
       Audio().say("one").pause(48).say("two").pause(1).say("three"), false, true,
       {"one", "one [1]", "one two", "one two [1]", "one two three"}},
      {"the first pause after 50 s of audio ends the task",
       Audio().say("one").pause(49.5).say("two").pause(1).say("three"), false, true,
       {"one", "one [1]", "one two", "one two [1]", "final: one two [1]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDecoder decoder;
    decoder.confidence = {{"four", 0.5}, {"five", 0.25}};
    LiveDecoding live(decoder);
    Calls calls;
    auto r = request(c.partials);
    c.audio.to(*r);
    if (c.endAudio) r->endAudio();
    live.begin(r, calls.handler());
    // Everything is there at once: a backlog is decoded in one go.
    const bool ended = live.decodeAvailable();
    EXPECT_EQ(calls.list, c.calls);
    EXPECT_EQ(ended, !calls.list.empty() && calls.list.back().starts_with("final"));
  }
}

// A text taken back to nothing is a change like any other; an empty text
// that nothing came before is not.
TEST(LiveDecoding, ATextTakenBackIsReported) {
  struct Case {
    const char* name;
    Audio audio;
    std::optional<int> takenBack, neverWritten;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"a click taken for a word, then dropped", Audio().pause(0.5).say("one").pause(1), 1, {},
       {"one", "", "final: "}},
      {"dropped after other words", Audio().say("two").pause(1).say("one").pause(1), 1, {},
       {"two", "two [1]", "two one", "two [1]", "final: two [1]"}},
      {"dropped, then speech again", Audio().say("one").pause(1).say("three").pause(1), 1, {},
       {"one", "", "three", "three [1]", "final: three [1]"}},
      {"a cough never written", Audio().say("nine").pause(1), {}, 9, {"final: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDecoder decoder;
    decoder.takenBack = c.takenBack;
    decoder.neverWritten = c.neverWritten;
    LiveDecoding live(decoder);
    Calls calls;
    auto r = request();
    c.audio.to(*r);
    r->endAudio();
    live.begin(r, calls.handler());
    EXPECT_TRUE(live.decodeAvailable());
    EXPECT_EQ(calls.list, c.calls);
  }
}

TEST(LiveDecoding, AudioArrivingBitByBitGivesTheSameResults) {
  ScriptedDecoder decoder;
  LiveDecoding live(decoder);
  Calls calls;
  auto r = request();
  live.begin(r, calls.handler());
  Audio audio;
  audio.say("one two").pause(1).say("three").pause(0.2);
  for (size_t at = 0; at < audio.samples.size(); at += 10) {
    Audio piece;
    piece.samples.assign(audio.samples.begin() + at, audio.samples.begin() + at + 10);
    piece.to(*r);
    EXPECT_FALSE(live.decodeAvailable());
  }
  r->endAudio();
  EXPECT_TRUE(live.decodeAvailable());
  EXPECT_EQ(calls.list, (std::vector<std::string>{"one", "one two", "one two [1 1]", "one two three",
                                                  "final: one two three [1]"}));
  EXPECT_EQ(decoder.decoded, audio.words());
}

TEST(LiveDecoding, ContinuousSpeechIsCutInUtterancesAndTheTaskEndsAt65Seconds) {
  ScriptedDecoder decoder;
  LiveDecoding live(decoder);
  Calls first, second;
  Audio audio;
  audio.talk(70);
  auto a = request(false);
  audio.to(*a);
  live.begin(a, first.handler());
  EXPECT_TRUE(live.decodeAvailable());
  ASSERT_EQ(first.list.size(), 1u);
  // Cut at 30 s and 60 s, ended at 65 s, in the middle of its 217th word.
  EXPECT_EQ(decoder.utterancesStarted, 3);
  EXPECT_EQ(decoder.decoded.size(), 6500u);
  const std::string text = first.list[0].substr(0, first.list[0].find(" ["));
  EXPECT_TRUE(text.starts_with("final: one two")) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 217) << text;

  // The rest goes to the next task; nothing is lost or decoded twice.
  auto b = request(false);
  live.begin(b, second.handler());
  b->endAudio();
  EXPECT_TRUE(live.decodeAvailable());
  ASSERT_EQ(second.list.size(), 1u);
  EXPECT_EQ(decoder.decoded, audio.words());
}

TEST(LiveDecoding, AudioLeftAtATaskEndGoesToTheNextTaskInCaptureOrder) {
  ScriptedDecoder decoder;
  LiveDecoding live(decoder);
  Calls first, second;
  Audio held, late, forwarded, own;
  held.say("one").pause(49.5).say("two").pause(1).say("three").pause(0.2);
  late.say("four");       // reaches the ended request before the next begins
  forwarded.say("five");  // reaches it after the next task has begun
  own.say("six");

  auto a = request();
  held.to(*a);
  live.begin(a, first.handler());
  EXPECT_TRUE(live.decodeAvailable());
  EXPECT_EQ(first.list.back(), "final: one two [1]");
  late.to(*a);

  auto b = request();
  live.begin(b, second.handler());
  forwarded.to(*a);
  own.to(*b);
  b->endAudio();
  EXPECT_TRUE(live.decodeAvailable());
  EXPECT_EQ(second.list.back(), "final: three four five six [1 1 1 1]");

  Audio all;
  for (const Audio* part : {&held, &late, &forwarded, &own})
    all.samples.insert(all.samples.end(), part->samples.begin(), part->samples.end());
  EXPECT_EQ(decoder.decoded, all.words());
}

// What waits to be heard is counted from the moment a request is started
// (with what it already holds) until each buffer is decoded, across a task
// end, audio left in the ended request and audio forwarded from it; nothing
// is counted twice or left over.
TEST(LiveDecoding, UnheardAudioIsWhatWaitsUntilItIsDecoded) {
  ScriptedDecoder decoder;
  auto unheard = std::make_shared<UnheardAudio>();
  LiveDecoding live(decoder, unheard);
  Calls first, second;
  Audio held, late, forwarded, own;
  held.say("one").pause(49.5).say("two").pause(1).say("three").pause(0.2);
  late.say("four");
  forwarded.say("five");
  own.say("six");
  auto seconds = [](const Audio& audio) {
    return static_cast<double>(audio.samples.size()) / ScriptedDecoder::kRate;
  };

  auto a = request();
  held.to(*a);
  EXPECT_EQ(unheard->seconds(), 0) << "not started yet";
  a->countUnheardIn(unheard);
  EXPECT_NEAR(unheard->seconds(), seconds(held), 1e-6);
  live.begin(a, first.handler());
  EXPECT_TRUE(live.decodeAvailable());
  ASSERT_EQ(first.list.back(), "final: one two [1]");
  // The task ended half a second into the pause after "two": the other
  // half, "three" and 0.2 s are still to be heard.
  const double left = 0.5 + 0.3 + 0.2;
  EXPECT_NEAR(unheard->seconds(), left, 1e-6);
  late.to(*a);
  EXPECT_NEAR(unheard->seconds(), left + seconds(late), 1e-6);

  auto b = request();
  b->countUnheardIn(unheard);
  live.begin(b, second.handler());
  forwarded.to(*a);
  own.to(*b);
  EXPECT_NEAR(unheard->seconds(), left + seconds(late) + seconds(forwarded) + seconds(own), 1e-6);
  b->endAudio();
  EXPECT_TRUE(live.decodeAvailable());
  EXPECT_EQ(second.list.back(), "final: three four five six [1 1 1 1]");
  EXPECT_EQ(unheard->seconds(), 0);
}

TEST(LiveDecoding, AnEngineFailureEndsTheTaskAndTheNextDecodesTheRest) {
  ScriptedDecoder decoder;
  decoder.failAfterSamples = 100;  // in the pause after "one"
  LiveDecoding live(decoder);
  Calls first, second;
  Audio audio;
  audio.say("one").pause(1).say("two").pause(1);
  auto a = request();
  audio.to(*a);
  live.begin(a, first.handler());
  EXPECT_TRUE(live.decodeAvailable());
  EXPECT_EQ(first.list, (std::vector<std::string>{"one", "one [1]", "error"}));

  decoder.failAfterSamples.reset();
  auto b = request();
  live.begin(b, second.handler());
  b->endAudio();
  EXPECT_TRUE(live.decodeAvailable());
  EXPECT_EQ(second.list, (std::vector<std::string>{"two", "two [1]", "final: two [1]"}));
  // Only the buffer the engine failed on is gone.
  const std::vector<int> all = audio.words();
  ASSERT_GE(all.size(), 110u);
  std::vector<int> expected(all.begin(), all.begin() + 100);
  expected.insert(expected.end(), all.begin() + 110, all.end());
  EXPECT_EQ(decoder.decoded, expected);
}

TEST(LiveDecoding, NothingIsCarriedPastTheEndOfTheAudio) {
  ScriptedDecoder decoder;
  LiveDecoding live(decoder);
  Calls first, second;
  auto a = request();
  Audio().say("one").to(*a);
  a->endAudio();
  live.begin(a, first.handler());
  EXPECT_TRUE(live.decodeAvailable());
  Audio().say("two").to(*a);  // ignored: its audio has ended

  auto b = request();
  live.begin(b, second.handler());
  b->endAudio();
  EXPECT_TRUE(live.decodeAvailable());
  EXPECT_EQ(second.list, std::vector<std::string>{"final: "});
}

}  // namespace
}  // namespace px
