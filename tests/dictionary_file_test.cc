// Pronunciation dictionaries: every word with its phones, or an error naming
// the file; the first word; the words a language model needs no
// pronunciation for.

#include "recognizer/dictionary_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/test_util.h"

namespace px {
namespace {

// Each case gets its own scratch folder, so a file left by one case can't satisfy the next, least
// of all the one that expects no file.
TEST(DictionaryFile, ReadsEveryWordWithItsPhonesOrSaysWhyNot) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    std::vector<std::string> words;      // "word: phones"
    // An empty string marks a case that must succeed; the loop chooses its branch by this field
    // alone.
    std::string error;                   // after the path, when it fails
  };
  const Case cases[] = {
      {"words", "pellix P EH L IH K S\nrepo R IY P OW\n", {"pellix: P EH L IH K S", "repo: R IY P OW"}, ""},
      {"spaces and tabs, blank lines", "\n  pellix\tP  EH L\n\n\nrepo R IY\n", {"pellix: P EH L", "repo: R IY"}, ""},
      {"no final line break", "repo R IY P OW", {"repo: R IY P OW"}, ""},
      {"empty", "", {}, ""},
      {"a word without phones", "repo R IY P OW\npellix\n", {}, " gives the word \"pellix\" no phones."},
      {"no file", std::nullopt, {}, " could not be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    const std::string path = dir.file("extra.dict");
    // Null content skips the write and leaves the path missing, while "" still creates an empty
    // file, which reads as zero words. The temporary stream closes at the end of this statement,
    // so the text is on disk before the read.
    if (c.content) std::ofstream(path) << *c.content;
    StatusOr<std::vector<Pronunciation>> read = readPronunciations(path);
    if (!c.error.empty()) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.status().message(), "The dictionary " + path + c.error);
      continue;
    }
    ASSERT_TRUE(read.ok()) << read.status().message();
    std::vector<std::string> words;
    // Joining both fields checks the spacing too: "P  EH L" after a tab must come back as "P EH
    // L". The vector comparison also fixes the file's order.
    for (const Pronunciation& p : *read) words.push_back(p.word + ": " + p.phones);
    EXPECT_EQ(words, c.words);
  }
}

TEST(DictionaryFile, TheWordsAlone) {
  test::ScratchDir dir;
  const std::string path = dir.file("words.dict");
  // The alternate "read(2)" must fold into "read", so four entries give three words; the leading
  // apostrophe of "'bout" stays.
  std::ofstream(path) << "read R IY D\nread(2) R EH D\n\n \tabout AH B AW T\n'bout\tB AW T\n";
  EXPECT_EQ(dictionaryWords(path), (std::unordered_set<std::string>{"read", "about", "'bout"}));
  EXPECT_TRUE(dictionaryWords(dir.file("missing.dict")).empty());
}

TEST(DictionaryFile, TheFirstWord) {
  struct Case {
    const char* name;
    std::optional<std::string> content;
    // Null stands for both a file without words and a missing file, so the result doesn't tell
    // them apart.
    std::optional<std::string> word;
  };
  const Case cases[] = {
      {"a dictionary", "'bout B AW T\nabout AH B AW T\n", "'bout"},
      {"blank lines first", "\n \t\nabout AH B AW T\n", "about"},
      {"no word", "\n\n", std::nullopt},
      {"no file", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    const std::string path = dir.file("words.dict");
    if (c.content) std::ofstream(path) << *c.content;
    EXPECT_EQ(firstWord(path), c.word);
  }
}

TEST(DictionaryFile, SentenceMarkersAndTheUnknownWordNeedNoPronunciation) {
  for (const char* word : {"<s>", "</s>", "<unk>", "<UNK>"}) EXPECT_FALSE(needsPronunciation(word)) << word;
  // Angle brackets alone don't exempt a word, as "<sil>" shows, nor does a marker's bare name.
  for (const char* word : {"over", "s", "<sil>", "unk", ""}) EXPECT_TRUE(needsPronunciation(word)) << word;
}

}  // namespace
}  // namespace px
