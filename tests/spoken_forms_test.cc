// How names are said (name -> ways), over a small dictionary and lexicon.

#include "workspace/spoken_forms.h"

#include <gtest/gtest.h>

#include <set>

namespace px {
namespace {

// `words` is static because both the returned context and its `isWord` closure outlive this call,
// and `std::less<>` lets a string_view be looked up without building a string. "url" is in the
// dictionary and also has term ways, so it shows that the term's ways win.
SpeechContext smallContext() {
  static const std::set<std::string, std::less<>> words = {
      "user", "profile", "service", "fetch", "avatar", "url", "load", "client", "parse", "retry",
      "header", "max", "retries", "main", "config", "id", "get", "a", "test", "utils", "source",
      "open", "rename", "to", "the", "in", "and", "file", "dot"};
  SpeechContext context;
  context.isWord = [](std::string_view word) { return words.count(word) != 0; };
  context.termWays = [](std::string_view term) -> std::vector<std::string> {
    if (term == "json") return {"jason", "j s o n"};
    if (term == "url") return {"u r l", "earl"};
    return {};
  };
  return context;
}

TEST(SpokenForms, NamePartsSplitWhereProgrammersHearWords) {
  struct Case {
    const char* name;
    std::vector<std::string> parts;
  };
  // Parts keep their case. "_" and "-" vanish, while "." and "/" stay as parts because they are
  // spoken. In a run of capitals the last one opens the next word: IOError gives IO, Error.
  const Case cases[] = {
      {"fetchAvatarUrl", {"fetch", "Avatar", "Url"}},
      {"HTTPClient", {"HTTP", "Client"}},
      {"parse_retry_header", {"parse", "retry", "header"}},
      {"MAX_RETRIES", {"MAX", "RETRIES"}},
      {"UserProfileService.ts", {"User", "Profile", "Service", ".", "ts"}},
      {"base64Encode", {"base", "64", "Encode"}},
      {"v2", {"v", "2"}},
      {"src/main.cc", {"src", "/", "main", ".", "cc"}},
      {"kebab-case-name", {"kebab", "case", "name"}},
      {"__init__", {"init"}},
      {"getID", {"get", "ID"}},
      {"IOError", {"IO", "Error"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(nameParts(c.name), c.parts) << c.name;
}

TEST(SpokenForms, WaysANameIsSaid) {
  struct Case {
    const char* name;
    std::vector<std::string> ways;
  };
  // The order of ways is compared too. "max" is a dictionary word, yet in capitals it is also
  // spelled out. 42 is read as a number, then digit by digit; 01, with its leading zero, only by
  // digits.
  const Case cases[] = {
      {"fetchAvatarUrl", {"fetch avatar u r l", "fetch avatar earl"}},
      {"HTTPClient", {"h t t p client"}},
      {"UserProfileService.ts", {"user profile service dot t s"}},
      {"parse_retry_header", {"parse retry header"}},
      {"MAX_RETRIES", {"max retries", "m a x retries"}},
      {"cfg", {"c f g"}},
      {"getID", {"get i d"}},
      {"config.json", {"config dot jason", "config dot j s o n"}},
      {"kwargs", {"kwargs"}},
      {"ast", {"a s t", "ast"}},
      {"v2", {"v two"}},
      {"test_42", {"test forty two", "test four two"}},
      {"http2_01", {"h t t p two oh one", "h t t p two zero one"}},
      {"src/main.cc", {"s r c slash main dot c c"}},
      {"café", {}},
      {"___", {}},
  };
  const SpeechContext context = smallContext();
  for (const Case& c : cases) EXPECT_EQ(spokenForms(c.name, context), c.ways) << c.name;
  // The third argument caps the ways: of the two listed above, the first is kept.
  EXPECT_EQ(spokenForms("fetchAvatarUrl", context, 1), std::vector<std::string>{"fetch avatar u r l"});
}

TEST(SpokenForms, NewWordsAreTheOnesTheDictionaryLacks) {
  const SpeechContext context = smallContext();
  // "kwargs" occurs twice but is reported once, in order of first appearance. The single letters
  // "p" and "y" and the number word "two" are left out although the small dictionary lacks them.
  EXPECT_EQ(newWords({"kwargs dot p y", "parse kwargs", "tokio runtime two"}, context),
            (std::vector<std::string>{"kwargs", "tokio", "runtime"}));
}

}  // namespace
}  // namespace px
