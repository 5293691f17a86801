// A workspace learnt whole, over a small tree: the names kept and left out,
// and the new words pronounced.

#include "workspace/workspace_vocabulary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "tests/test_util.h"

namespace px {
namespace {

namespace fs = std::filesystem;

// Knows the phones of a few new words and no others.
class TablePronouncer : public Pronouncer {
 public:
  // The empty string stands for no pronunciation known, which is how the made-up word in the
  // helper's name gets no entry. The table's transparent comparison lets `find` take the view
  // without making a string.
  std::string pronounce(std::string_view word) override {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"kwargs", "K W AA R G Z"}, {"ts", "T S"}};
    // Counted before the lookup, so a word the table lacks is counted too.
    ++calls[std::string(word)];
    const auto found = table.find(word);
    return found == table.end() ? std::string() : found->second;
  }
  std::map<std::string, int> calls;
};

TEST(WorkspaceVocabulary, NamesSaidAndPronounced) {
  test::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  fs::create_directories(dir.file("services"));
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the scan reads it. "kwargs" stands in it twice, as a parameter and inside
  // `pass_kwargs`, which gives the count of one below its meaning.
  std::ofstream(dir.file("services/UserProfileService.py"))
      << "class UserProfileService:\n    def fetch_avatar_url(self, **kwargs):\n        pass\n"
         "def status():\n    pass\ndef zzyzxq_helper():\n    pass\ndef pass_kwargs():\n    pass\n";
  const std::set<std::string, std::less<>> words = {"user", "profile", "service", "services", "fetch",
                                                    "avatar", "url", "status", "helper", "pass", "dot",
                                                    "p", "y"};
  SpeechContext context;
  // Holds `words` by reference, so the set has to outlive every use of `context`.
  context.isWord = [&words](std::string_view word) { return words.count(word) != 0; };
  TablePronouncer pronouncer;
  const WorkspaceVocabulary vocabulary =
      learnWorkspace(dir.path(), {}, wallClockNow, nullptr, context, &pronouncer);

  // Indexing this map with a missing name adds an empty entry, so the names expected to be absent
  // are tested with `count`.
  std::map<std::string, std::vector<std::string>> said(vocabulary.names.begin(), vocabulary.names.end());
  EXPECT_EQ(said["UserProfileService.py"], std::vector<std::string>{"user profile service dot p y"});
  EXPECT_EQ(said["fetch_avatar_url"], std::vector<std::string>{"fetch avatar url"});
  EXPECT_EQ(said["pass_kwargs"], std::vector<std::string>{"pass kwargs"});
  EXPECT_EQ(said.count("services"), 1u) << "a folder said as one word still names a path";
  EXPECT_EQ(said.count("status"), 0u) << "an identifier said as one dictionary word is left out";
  EXPECT_EQ(said.count("zzyzxq_helper"), 0u) << "a word with no pronunciation cannot be heard";
  EXPECT_EQ(pronouncer.calls["kwargs"], 1) << "each new word is pronounced once";
  // An assertion that stops the test, since the next check indexes the first element.
  ASSERT_EQ(vocabulary.pronunciations.size(), 1u);
  EXPECT_EQ(vocabulary.pronunciations[0].word, "kwargs");
  EXPECT_EQ(vocabulary.scan.filesRead, 1u);
}

}  // namespace
}  // namespace px
