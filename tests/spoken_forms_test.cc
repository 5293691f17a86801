// How names are said (name -> ways), and how what is heard is written back
// as the names (heard words -> text), over a small dictionary and lexicon.

#include "workspace/spoken_forms.h"

#include <gtest/gtest.h>

#include <set>

namespace px {
namespace {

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
  EXPECT_EQ(spokenForms("fetchAvatarUrl", context, 1), std::vector<std::string>{"fetch avatar u r l"});
}

TEST(SpokenForms, NewWordsAreTheOnesTheDictionaryLacks) {
  const SpeechContext context = smallContext();
  EXPECT_EQ(newWords({"kwargs dot p y", "parse kwargs", "tokio runtime two"}, context),
            (std::vector<std::string>{"kwargs", "tokio", "runtime"}));
}

// The table of a few names, best first, each with the ways it is said.
NameTable smallTable() {
  const SpeechContext context = smallContext();
  std::vector<std::pair<std::string, std::vector<std::string>>> names;
  for (const char* name : {"UserProfileService.ts", "UserProfileService", "fetchAvatarUrl", "loadAvatarUrl",
                           "src", "main.cc", "utils", "HTTPClient", "Service", "parse_retry_header",
                           "parseRetryHeader", "kwargs"}) {
    names.emplace_back(name, spokenForms(name, context));
  }
  return makeNameTable(names, context);
}

TEST(SpokenForms, HeardWordsAreWrittenAsTheNames) {
  struct Case {
    const char* heard;
    const char* written;
  };
  const Case cases[] = {
      {"open user profile service dot t s and rename fetch avatar u r l to load avatar u r l",
       "open UserProfileService.ts and rename fetchAvatarUrl to loadAvatarUrl"},
      {"open user profile service", "open UserProfileService"},
      {"the service is down", "the service is down"},  // one dictionary word is no name
      {"Fetch Avatar U R L", "fetchAvatarUrl"},
      {"open utils slash s r c", "open utils/src"},  // a word names a folder in a path
      {"use the h t t p client", "use the HTTPClient"},
      {"parse retry header", "parse_retry_header"},  // the better ranked of two
      {"open s r c slash main dot c c", "open src/main.cc"},
      {"open s r c slash", "open src slash"},
      {"in s r c slash utils", "in src/utils"},
      {"pass kwargs", "pass kwargs"},
      {"", ""},
      {"  spaced   words ", "spaced words"},
  };
  const NameTable table = smallTable();
  for (const Case& c : cases) EXPECT_EQ(writeNames(table, c.heard), c.written) << c.heard;
}

}  // namespace
}  // namespace px
