// Tests of end phrases: a table of transcripts, and a comparison of the
// pattern against a plain step-by-step procedure on many generated texts.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/end_phrase_reference.h"
#include "tests/test_util.h"
#include "turn/end_phrase.h"

namespace px {
namespace {

using test::escaped;
using test::kPhrases;
using test::referenceStrip;

std::string shown(const std::optional<std::string>& result) {
  if (!result) return "absent";
  // Built by appending: GCC 12 warns wrongly (-Wrestrict) on "..." + string.
  std::string text = "\"";
  text += escaped(*result);
  text += '"';
  return text;
}

class EndPhraseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StatusOr<std::unique_ptr<Regex>> compiled =
        compileRegex(kEndPhrasePattern, /*caseInsensitive=*/true);
    ASSERT_TRUE(compiled.ok()) << compiled.status().message();
    regex_ = std::move(compiled).value();
  }
  std::optional<std::string> strip(std::string_view text) const {
    return stripEndPhrase(*regex_, text);
  }
  std::unique_ptr<Regex> regex_;
};

struct Case {
  std::string text;
  std::optional<std::string> expected;
};

TEST_F(EndPhraseTest, Table) {
  const std::optional<std::string> absent;
  const std::vector<Case> cases = {
      {"Do it. Over.", "Do it"},
      {"please rename this function over", "please rename this function"},
      {"OK, that's it!", "OK"},
      {"go ahead, send it.", "go ahead"},
      {"you can start now", "you can"},
      {"send it over", "send it"},
      {"over, over", "over"},
      {"Do it? Over", "Do it?"},
      {"  and then over", "and then"},
      {"Over.", ""},
      {"That is all.", ""},
      {"Okay Pellix", ""},
      {"take over\n", "take"},
      {"\nhello over", "\nhello"},
      {"Turn it over and save", absent},
      {"Moreover", absent},
      {"hangover", absent},
      {"game over", "game"},
      {"Is that it?", absent},
      {"over...", absent},
      {"over!!", absent},
      {"over !", absent},
      {"okay, pellix", absent},
      {"done  pellix", absent},
      {"that\xE2\x80\x99s it", absent},
      {"", absent},
      // A digit or a low line before the phrase joins it to a word.
      {"route 9over", absent},
      {"snake_over", absent},
      {"9 over", "9"},
      {"_ over", "_"},
      // Mixed case.
      {"fine, SeNd It", "fine"},
      {"yes THAT'S ALL!", "yes"},
      {"Go Ahead", ""},
      {"then DONE PELLIX.", "then"},
      // Trailing white space of every kind after the phrase.
      {"done over\t\t", "done"},
      {"done over\n\n", "done"},
      {"done over\r\n", "done"},
      {"done over\xE2\x80\xA8", "done"},
      {"done over.\t\n \xE2\x80\xA8", "done"},
      {"done over\xE3\x80\x80", "done"},
      // Commas, full stops and white space before the phrase go with it.
      {"stop. , .over", "stop"},
      {"stop\t,\n over", "stop"},
      {"\t a b, \t", absent},
      {"\xC2\xA0\tstart now", ""},
      // A phrase directly after a negation is part of the request.
      {"please don't send it", absent},
      {"do not send it", absent},
      {"dont send it", absent},
      {"never send it", absent},
      {"it is not over", absent},
      {"Don't go ahead.", absent},
      {"I do NOT send it", absent},
      {"never  \t send it", absent},
      {"don\xE2\x80\x99t send it", absent},
      {"never\xC2\xA0that's all", absent},
      {"please don't over", absent},
      // A flag counts by its last part: "dash dash never send it".
      {"--never send it", absent},
      {"run it --do-not over", absent},
      {"-NOT over", absent},
      {"--never-mind send it", "--never-mind"},
      {"--notify send it", "--notify"},
      {"never- send it", "never-"},
      {"- over", "-"},
      // ... and only directly after one, as a whole word.
      {"don't, send it", "don't"},
      {"Never. Over.", "Never"},
      {"do not change it, send it", "do not change it"},
      {"don't touch it send it", "don't touch it"},
      {"knot over", "knot"},
      {"cannot over", "cannot"},
      {"nevermind send it", "nevermind"},
      {"not_ over", "not_"},
      {"\x86\x86not over", "\x86\x86not"},  // bad bytes make the word longer
      {"x\xE2\x80\x80not over", absent},       // U+2000 EN QUAD before it
      {"please send it", "please"},
      {"rename it and send it", "rename it and"},
      // An adverb between them leaves the negation's hold ("don't just
      // send it"); only one, directly after it, and a plain word.
      {"don't just send it", absent},
      {"please do not even start now", absent},
      {"Never ever go ahead.", absent},
      {"--never really over", absent},
      {"don't\tACTUALLY send it", absent},
      {"don't, just send it", "don't, just"},
      {"don't. Just send it", "don't. Just"},
      {"don't touch it, just send it", "don't touch it, just"},
      {"just send it", "just"},
      {"ok just send it", "ok just"},
      {"don't just really send it", "don't just really"},
      {"don't --just send it", "don't --just"},
      {"don't justly send it", "don't justly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + escaped(c.text) + "\"");
    EXPECT_EQ(shown(strip(c.text)), shown(c.expected));
  }
}

// The pattern made from the list is the one the README and the manual state.
TEST_F(EndPhraseTest, PatternIsMadeFromTheList) {
  EXPECT_EQ(kEndPhrasePattern,
            "[,.\\s]*\\b(over|that's it|that is it|that's all|that is all|go ahead|send it|"
            "you can start|start now|done pellix|okay pellix)[.!]?\\s*$");
}

TEST_F(EndPhraseTest, ReferenceAgreesWithTheTable) {
  // The reference procedure itself on a few of the table's cases, so that a
  // fault in it cannot hide one in the pattern.
  const std::vector<Case> cases = {
      {"Do it. Over.", "Do it"}, {"over, over", "over"}, {"\nhello over", "\nhello"},
      {"Moreover", std::nullopt}, {"over...", std::nullopt}, {"snake_over", std::nullopt},
      {"done over.\t\n \xE2\x80\xA8", "done"},
      {"please don't send it", std::nullopt}, {"Never. Over.", "Never"}, {"knot over", "knot"},
      {"--never send it", std::nullopt}, {"--never-mind send it", "--never-mind"},
      {"don't just send it", std::nullopt}, {"don't, just send it", "don't, just"},
      {"just send it", "just"}, {"don't --just send it", "don't --just"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + escaped(c.text) + "\"");
    EXPECT_EQ(shown(referenceStrip(c.text)), shown(c.expected));
  }
}

// Pieces the generated texts are made of. The characters whose case folding
// spells part of a phrase (U+017F LONG S, U+212A KELVIN SIGN, the ligatures
// U+FB05 and U+FB06) are covered by CaseFoldingToAscii and by the fuzzer.
const std::vector<std::string> kWords = {
    "hello", "do", "it", "Moreover", "take", "ok", "x", "I", "pellix", "that", "is", "all",
    "don't", "DONT", "not", "Never", "don\xE2\x80\x99t", "knot",
    "caf\xC3\xA9", "na\xC3\xAFve", "\xE6\x97\xA5\xE6\x9C\xAC", "\xD0\x9F\xD1\x80\xD0\xB8",
    "\xCE\xB3\xCE\xB5\xCE\xB9\xCE\xAC", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
    "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80",
    "\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2", "\xC3\x9F", "\xC3\xB8", "\xCA\xBC",
    "\xC4\xB1", "\xC4\xB0",
};
const std::vector<std::string> kPunctuation = {
    ",", ".", "!", "?", "'", "\xE2\x80\x99", "...", "-", ";", ",.", ".!", "!!",
};
const std::vector<std::string> kWhiteSpace = {
    " ", " ", "  ", "\t", "\n", "\r", "\r\n", "\v", "\f", "\xC2\x85", "\xC2\xA0",
    "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};
const std::vector<std::string> kOthers = {
    "\xCC\x81", "\xCC\xA3", "\xE2\x83\x9D", "\xE0\xA4\x83",   // Mn, Mn, Me, Mc
    "\xC2\xAD", "\xE2\x81\xA0", "\xE2\x80\x8B",               // Cf
    "\xE2\x80\x8C", "\xE2\x80\x8D",                           // ZWNJ, ZWJ
    "7", "0", "\xD9\xA3", "_", "\xE2\x80\xBF",                // Nd, Pc
    "\xF0\x9F\x98\x80", "\xE1\xA0\x8E", "",
};

std::string randomCase(std::string_view phrase, std::mt19937& random) {
  std::string out(phrase);
  for (char& ch : out) {
    if (ch >= 'a' && ch <= 'z' && (random() & 1)) ch = static_cast<char>(ch - 'a' + 'A');
  }
  return out;
}

std::string generateText(std::mt19937& random) {
  const auto pick = [&](const std::vector<std::string>& list) -> const std::string& {
    return list[random() % list.size()];
  };
  std::string text;
  const int pieces = static_cast<int>(random() % 9);
  for (int i = 0; i < pieces; ++i) {
    switch (random() % 6) {
      case 0: text += randomCase(kPhrases[random() % kPhrases.size()], random); break;
      case 1: text += pick(kWords); break;
      case 2: text += pick(kPunctuation); break;
      case 3: case 4: text += pick(kWhiteSpace); break;
      default: text += pick(kOthers); break;
    }
  }
  // Most texts end near a phrase, so that the rules about what comes before
  // and after it are exercised often.
  if (random() % 4 != 0) {
    if (random() % 3 == 0) text += pick(kOthers);
    text += randomCase(kPhrases[random() % kPhrases.size()], random);
    const int tail = static_cast<int>(random() % 4);
    for (int i = 0; i < tail; ++i) {
      switch (random() % 3) {
        case 0: text += pick(kPunctuation); break;
        case 1: text += pick(kWhiteSpace); break;
        default: text += pick(kOthers); break;
      }
    }
  }
  return text;
}

TEST_F(EndPhraseTest, AgreesWithTheReferenceOnGeneratedTexts) {
  std::mt19937 random(20240611);
  int disagreements = 0;
  int present = 0;
  constexpr int kTexts = 30000;
  for (int i = 0; i < kTexts; ++i) {
    const std::string text = generateText(random);
    const std::optional<std::string> got = strip(text);
    const std::optional<std::string> expected = referenceStrip(text);
    if (expected) ++present;
    if (got != expected && ++disagreements <= 20) {
      ADD_FAILURE() << "text \"" << escaped(text) << "\": stripEndPhrase gives " << shown(got)
                    << ", the reference gives " << shown(expected);
    }
  }
  EXPECT_EQ(disagreements, 0);
  // The generator must reach both outcomes often, or the comparison says little.
  EXPECT_GT(present, kTexts / 10);
  EXPECT_LT(present, kTexts * 9 / 10);
}

// Case-insensitive matching is Unicode case folding, not ASCII only: the
// characters that fold to ASCII letters of a phrase make it match.
TEST_F(EndPhraseTest, CaseFoldingToAscii) {
  const std::vector<Case> cases = {
      {"go o\xE2\x84\xAA" "ay pellix", "go"},          // KELVIN SIGN for k
      {"fine, that'\xC5\xBF it", "fine"},               // LONG S for s
      {"\xC5\xBF" "END IT", ""},                         // LONG S for S
      {"you can \xEF\xAC\x86" "art", ""},               // ligature st
      {"\xEF\xAC\x85" "art now", ""},                   // ligature long s t
      // Folding that does not give the phrase's letters does not match.
      {"that is \xC4\xB0t", std::nullopt},              // I with dot above: i + U+0307
      {"that is \xC4\xB1t", std::nullopt},              // dotless i
      {"\xEF\xBD\x8F\xEF\xBD\x96\xEF\xBD\x85\xEF\xBD\x92", std::nullopt},  // fullwidth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + escaped(c.text) + "\"");
    EXPECT_EQ(shown(strip(c.text)), shown(c.expected));
    EXPECT_EQ(shown(referenceStrip(c.text)), shown(c.expected)) << "the reference";
  }
}

}  // namespace
}  // namespace px
