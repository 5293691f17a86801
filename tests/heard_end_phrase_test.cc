#include "turn/heard_end_phrase.h"

#include <gtest/gtest.h>

#include "main/options.h"
#include "recognition/end_now.h"
#include "recognition/start.h"
#include "tests/fakes.h"
#include "tests/test_util.h"
#include "turn/end_phrase.h"
#include "turn/silence_timer.h"

namespace px {
namespace {

TEST(HeardEndPhrase, JudgedByTheConfidenceInThePhrasesWords) {
  struct Case {
    const char* text;
    std::optional<std::vector<double>> confidence;
    std::optional<std::string> expected;
    std::vector<double> fit = {};
    std::vector<std::vector<WordReading>> readings = {};
  };
  const double low = kEndPhraseConfidence / 2;
  const double worse = kOneWordPhraseFit + 0.01;
  const std::vector<double> sure2 = {0.9, 0.9}, sure4 = {0.9, 0.9, 0.9, 0.9};
  const Case cases[] = {
      // A recogniser that does not say is taken at its word.
      {"please rename this function over", std::nullopt, "please rename this function"},
      // A first guess, not settled yet.
      {"please rename this function over", std::vector<double>{}, std::nullopt},
      {"please rename this function over", std::vector<double>{0.9, 0.9, 0.9, 0.9, low}, std::nullopt},
      // Only the phrase's words count, and only the settled ones are given.
      {"please rename this function over", std::vector<double>{low, 0.9}, "please rename this function"},
      {"hello over", std::vector<double>{kEndPhraseConfidence}, "hello"},
      // A longer phrase is as sure as its words are on the whole: one
      // unsure word does not undo it, all of them unsure do.
      {"OK, that's it!", std::vector<double>{0.9, low, 0.9}, "OK"},
      {"OK, that's it!", std::vector<double>{0.9, 0.9, 0.0}, "OK"},
      {"OK, that's it!", std::vector<double>{0.9, low, low}, std::nullopt},
      {"OK, that's it!", std::vector<double>{low, 0.6, 0.9}, "OK"},
      {"that is all", std::vector<double>{0.0, 0.0, 3 * kEndPhraseConfidence + 0.01}, ""},
      {"that is all", std::vector<double>{0.0, 0.0, 3 * kEndPhraseConfidence - 0.01}, std::nullopt},
      // Fewer settled words than the phrase has: not settled.
      {"that's it", std::vector<double>{0.9}, std::nullopt},
      {"Over.", std::vector<double>{0.99}, ""},
      // No phrase, however sure.
      {"turn it over and save", std::vector<double>{1, 1, 1, 1, 1}, std::nullopt},
      {"turn it over and save", std::nullopt, std::nullopt},
      // A phrase of one word must also fit the sound no worse than the
      // words before it, however sure: "folder" heard as "user over".
      {"store it in the user over", std::vector<double>{0.9, 0.9}, std::nullopt, {1.0, worse}},
      {"store it in the user over", std::vector<double>{0.9, 0.9}, "store it in the user",
       {1.0, kOneWordPhraseFit}},
      {"store it in the user over", std::vector<double>{0.9, 0.9}, "store it in the user", {1.0, 0.6}},
      // Only the phrase's own fit counts, and a recogniser that does not say
      // how the words fit (or says it of other words) is judged by its
      // confidence alone.
      {"store it in the user over", std::vector<double>{0.9, 0.9}, "store it in the user", {worse, 1.0}},
      {"store it in the user over", std::vector<double>{0.9, 0.9}, "store it in the user", {}},
      {"store it in the user over", std::vector<double>{0.9, 0.9}, "store it in the user", {worse}},
      // Nor does fit hold back a phrase of several words, whose words run
      // into each other and fit their frames worse even when said.
      {"OK, that's it!", std::vector<double>{0.9, 0.9, 0.9}, "OK", {1.0, worse, worse}},
      // A phrase the recogniser is unsure of fits in vain.
      {"store it in the user over", std::vector<double>{0.9, low}, std::nullopt, {1.0, 0.5}},
      // A negation held possible at the word before the phrase ("don't"
      // heard as "done") makes the phrase part of the request, whatever the
      // case the recogniser writes it in and however its likelihood is
      // spread over the negations; at the phrase's own words, or at a word
      // further back, it does not.
      {"turn off the linter done send it", sure4, std::nullopt, {},
       {{}, {{"done", 0.5}, {"don't", kNegationReading}}, {}, {}}},
      {"turn off the linter done send it", sure4, std::nullopt, {}, {{}, {{"Never", 0.03}, {"not", 0.03}}, {}, {}}},
      {"turn off the linter done send it", sure4, "turn off the linter done", {},
       {{}, {{"done", 0.9}, {"don't", kNegationReading * 0.9}, {"dawn", 0.2}}, {}, {}}},
      {"turn off the linter done send it", sure4, "turn off the linter done", {},
       {{{"don't", 0.9}}, {{"done", 0.9}}, {{"not", 0.9}}, {}}},
      // A word that sounds like a negation, which the recogniser was sure
      // of, is taken at its word: "send it" after it ends the turn.
      {"scroll the page down over", sure2, "scroll the page down", {}, {{{"down", 0.9}}, {}}},
      {"Scroll the page Down, send it.", std::vector<double>{0.9, 0.9, 0.9}, "Scroll the page Down", {},
       {{{"down", 0.99}}, {}, {}}},
      {"scroll the page downward send it", std::vector<double>{0.9, 0.9, 0.9}, "scroll the page downward", {},
       {{{"downward", 0.99}}, {}, {}}},
      {"write it town send it", std::vector<double>{0.9, 0.9, 0.9}, "write it town", {}, {{{"town", 0.9}}, {}, {}}},
      // Through an adverb ("don't just send it"), the word before the adverb
      // is judged; a negation the recogniser held possible at the adverb
      // itself, or an adverb the text opens with, is no negation.
      {"retry the job down just send it", std::vector<double>{0.9, 0.9, 0.9, 0.9}, "retry the job down just", {},
       {{{"down", 0.9}}, {{"just", 0.9}}, {}, {}}},
      {"retry the job good just send it", std::vector<double>{0.9, 0.9, 0.9, 0.9}, std::nullopt, {},
       {{{"good", 0.9}, {"don't", kNegationReading}}, {{"just", 0.9}}, {}, {}}},
      {"retry the job good, just send it", std::vector<double>{0.9, 0.9, 0.9, 0.9}, std::nullopt, {},
       {{{"good", 0.9}, {"don't", kNegationReading}}, {{"just", 0.9}}, {}, {}}},
      {"retry the job good just send it", std::vector<double>{0.9, 0.9, 0.9, 0.9}, "retry the job good just", {},
       {{{"good", 0.9}}, {{"just", 0.9}, {"don't", 0.9}}, {}, {}}},
      {"retry the job down just send it", std::vector<double>{0.9, 0.9, 0.9}, "retry the job down just", {},
       {{{"just", 0.9}}, {}, {}}},
      {"just send it", std::vector<double>{0.9, 0.9, 0.9}, "just", {}, {{{"just", 0.9}}, {}, {}}},
      // A phrase at the start of the settled words: the word before it is
      // not among them, and nothing is known of it.
      {"down send it", sure2, "down", {}, {{}, {}}},
      // Readings that are not of the settled words say nothing.
      {"turn off the linter done send it", sure4, "turn off the linter done", {}, {{{"don't", 0.9}}, {}}},
      // One unsure word after a settled phrase of several words is cut with
      // it; a sure one is a request that goes on.
      {"sort the imports start now and", std::vector<double>{0.9, 0.99, low}, "sort the imports"},
      {"Sort the imports, start now, and.", std::vector<double>{0.9, 0.99, low}, "Sort the imports"},
      {"start now and", std::vector<double>{0.9, 0.99, low}, ""},
      {"turn off the linter done send it and", std::vector<double>{0.9, 0.9, 0.9, 0.9, low}, std::nullopt, {},
       {{}, {{"done", 0.5}, {"don't", kNegationReading}}, {}, {}, {}}},
      {"turn off the linter down send it and", std::vector<double>{0.9, 0.9, 0.9, 0.9, low}, "turn off the linter down",
       {}, {{}, {{"down", 0.9}}, {}, {}, {}}},
      {"sort the imports start now and", std::vector<double>{0.9, 0.99, kEndPhraseConfidence}, std::nullopt},
      // The phrase before it is judged as ever: unsure on the whole, not
      // settled, taken back by a negation, or made of one word, it ends
      // nothing.
      {"sort the imports start now and", std::vector<double>{low, low, low}, std::nullopt},
      {"sort the imports start now and", std::vector<double>{}, std::nullopt},
      {"sort the imports start now and", std::nullopt, std::nullopt},
      {"please don't send it and", std::vector<double>{0.9, 0.9, 0.9, 0.9, low}, std::nullopt},
      {"it is over with", std::vector<double>{0.9, 0.9, 0.9, low}, std::nullopt},
      // The cut word's fit says nothing about the phrase.
      {"OK that's it you", std::vector<double>{0.9, 0.9, 0.9, low}, "OK", {1.0, 2.0, 2.0, 3.0}},
      // Only one word, and a plain one: the transcript step may write a
      // number or a name for more than one spoken word.
      {"OK that's it you are", std::vector<double>{0.9, 0.9, 0.9, low, low}, std::nullopt},
      {"OK that's it 42", std::vector<double>{0.9, 0.9, 0.9, low}, std::nullopt},
      {"OK that's it main.cc", std::vector<double>{0.9, 0.9, 0.9, low}, std::nullopt},
      {"and", std::vector<double>{low}, std::nullopt},
  };
  const std::unique_ptr<Regex> endPhrase = compileRegex(kEndPhrasePattern, true).value();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(heardEndPhrase(*endPhrase, c.text, c.confidence, c.fit, c.readings), c.expected);
  }
}

std::string partialLine(const std::string& text) { return R"({"type":"partial","text":")" + text + R"("})"; }
using test::finalLine;

// Whole turns through the real decoding, chaining and time rules, over the
// scripted decoder's words: "eight" and "six seven" stand for end phrases.
// The words are said with no pause between them, then 5 s of silence; the
// decoder settles them 0.5 s into the silence.
TEST(HeardEndPhrase, ATurnEndsOnAPhraseOnlyWhenTheRecogniserIsSureOfIt) {
  struct Case {
    const char* name;
    std::vector<int> words;  // 0.3 s each
    std::function<void(testing::ScriptedDecoder&)> setUp;
    std::vector<std::string> partials;
    std::string final;
    // Seconds after listening began at which the turn ends: the final line
    // follows after the grace, within a tick and a buffer.
    double endsAt;
  };
  // When the decoder settles words that end 0.3 s a word in: 0.5 s into the
  // silence, in the buffer that starts 0.1 s before then.
  auto settled = [](int words) { return 0.3 * words + 0.5 - 0.1; };
  // The pause rule's moment after a change at `at`, for fewer than four words.
  auto paused = [](double at) { return at + 2.2 + kShortUtteranceBonus; };
  const Case cases[] = {
      {"a confident phrase ends the turn at once, when settled",
       {2, 8}, [](testing::ScriptedDecoder&) {}, {"two", "two eight"}, "two", settled(2)},
      {"a phrase heard with low confidence does not: the pause does, and the phrase is cut",
       {2, 8}, [](testing::ScriptedDecoder& d) { d.confidence["eight"] = kEndPhraseConfidence / 2; }, {"two", "two eight"},
       "two", paused(0.3)},
      {"a phrase in the first guess alone does not",
       {2, 8}, [](testing::ScriptedDecoder& d) { d.takenBack = 8; }, {"two", "two eight", "two"}, "two",
       paused(settled(2))},
      {"a longer phrase whose words are unsure on the whole does not",
       {2, 6, 7},
       [](testing::ScriptedDecoder& d) {
         d.confidence["six"] = kEndPhraseConfidence / 2;
         d.confidence["seven"] = kEndPhraseConfidence / 2;
       },
       {"two", "two six", "two six seven"}, "two", paused(0.6)},
      {"one unsure word of a longer phrase does not hold it back",
       {2, 6, 7}, [](testing::ScriptedDecoder& d) { d.confidence["six"] = 0; },
       {"two", "two six", "two six seven"}, "two", settled(3)},
      {"nor does an unsure word before it",
       {2, 6, 7}, [](testing::ScriptedDecoder& d) { d.confidence["two"] = kEndPhraseConfidence / 2; },
       {"two", "two six", "two six seven"}, "two", settled(3)},
      {"a sure phrase of one word that fits the sound worse than the words before it does not",
       {2, 8}, [](testing::ScriptedDecoder& d) { d.fit["eight"] = kOneWordPhraseFit + 0.1; }, {"two", "two eight"},
       "two", paused(0.3)},
      {"a phrase after a word that may have been a negation does not, and stays in the text",
       {2, 8}, [](testing::ScriptedDecoder& d) { d.readings["two"] = {{"two", 0.6}, {"don't", kNegationReading}}; },
       {"two", "two eight"}, "two eight", paused(0.3)},
      {"nor after one whose negation is spread over its readings",
       {2, 6, 7},
       [](testing::ScriptedDecoder& d) {
         d.readings["two"] = {{"not", kNegationReading / 2}, {"never", kNegationReading / 2}};
       },
       {"two", "two six", "two six seven"}, "two six seven", paused(0.6)},
      {"a negation held less likely than that, or at the phrase's own word, does not hold it back",
       {2, 8},
       [](testing::ScriptedDecoder& d) {
         d.readings["two"] = {{"don't", kNegationReading * 0.9}};
         d.readings["eight"] = {{"not", 0.9}};
       },
       {"two", "two eight"}, "two", settled(2)},
      {"an unsure word after a longer phrase does not hold it back: it is cut with it, at once",
       {2, 6, 7, 5}, [](testing::ScriptedDecoder& d) { d.confidence["five"] = kEndPhraseConfidence / 2; },
       {"two", "two six", "two six seven", "two six seven five"}, "two", settled(4)},
      {"nor after a phrase of one word: the pause ends the turn, with the word",
       {2, 8, 5}, [](testing::ScriptedDecoder& d) { d.confidence["five"] = kEndPhraseConfidence / 2; },
       {"two", "two eight", "two eight five"}, "two eight five", paused(0.6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeProcess fake;
    fake.process.continuers = continuerWords();
    fake.process.endPhrase = compileRegex("[,.\\s]*\\b(eight|six seven)[.!]?\\s*$", true).value();
    auto recognizer = std::make_shared<testing::DecodingRecognizer>();
    c.setUp(recognizer->decoder);
    start(fake.process, recognizer);
    const Instant listenStart = fake.loop.now();
    std::vector<int> audio;  // buffers of 0.1 s, by the word they hold
    for (int word : c.words) audio.insert(audio.end(), 3, word);
    audio.insert(audio.end(), 50, 0);
    std::optional<double> finalAt;
    for (int word : audio) {
      auto buffer = std::make_shared<AudioBuffer>();
      buffer->sampleRate = testing::ScriptedDecoder::kRate;
      buffer->samples.assign(10, testing::ScriptedDecoder::sampleOf(word));
      fake.engine->tap(buffer);
      recognizer->hear();
      fake.loop.advance(0.1);
      if (!finalAt && fake.output.exitStatus) finalAt = fake.loop.now() - listenStart;
    }
    std::vector<std::string> expected = {R"({"type":"ready"})"};
    for (const std::string& p : c.partials) expected.push_back(partialLine(p));
    expected.push_back(finalLine(c.final));
    EXPECT_EQ(fake.lines(), expected);
    ASSERT_TRUE(finalAt.has_value());
    EXPECT_GE(*finalAt, c.endsAt + kEndGrace - 1e-6);
    EXPECT_LE(*finalAt, c.endsAt + kEndGrace + kTickInterval + 0.1 + 1e-6);
    if (c.endsAt == settled(static_cast<int>(c.words.size()))) {
      EXPECT_LE(*finalAt, 0.3 * static_cast<double>(c.words.size()) + 1.5) << "prompt after the speech";
    }
    recognizer->clear();
  }
}

}  // namespace
}  // namespace px
