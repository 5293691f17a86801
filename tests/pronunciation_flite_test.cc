// Pronunciations of the words of names, from flite's lexicon and its
// letter-to-sound rules, in the engine's phone set.

#include "workspace/pronunciation.h"

#include <gtest/gtest.h>

#include <sstream>

namespace px {
namespace {

TEST(EnginePhones, FlitePhonesInTheEnginesSet) {
  struct Case {
    std::vector<std::string> flite;
    const char* expected;
  };
  const Case cases[] = {
      {{"hh", "ax0", "l", "ow1"}, "HH AH L OW"},
      {{"pau", "b", "axr0", "d"}, "B ER D"},
      {{"zh", "aa2", "ng"}, "ZH AA NG"},
      {{"q"}, ""},  // no phone of the engine's
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(enginePhones(c.flite), c.expected) << c.expected;
}

TEST(FlitePronouncer, KnownWordsAndLetterToSound) {
  std::unique_ptr<Pronouncer> pronouncer = makePronouncer();
  ASSERT_TRUE(pronouncer);
  EXPECT_EQ(pronouncer->pronounce("hello"), "HH AH L OW");
  // Not in the lexicon: made by the letter-to-sound rules, a few phones
  // starting with the sound of k.
  for (const char* word : {"kwargs", "tokio", "zustand", "fooqux"}) {
    const std::string phones = pronouncer->pronounce(word);
    SCOPED_TRACE(word);
    EXPECT_FALSE(phones.empty());
    std::istringstream in(phones);
    int count = 0;
    for (std::string phone; in >> phone;) ++count;
    EXPECT_GE(count, 3);
  }
  EXPECT_EQ(pronouncer->pronounce("kwargs").substr(0, 2), "K ");
  EXPECT_EQ(pronouncer->pronounce(""), "");
}

}  // namespace
}  // namespace px
