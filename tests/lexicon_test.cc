// The coding lexicon's file: good lines, malformed ones named by their line,
// and the shipped file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "transcript/lexicon.h"
#include "tests/test_util.h"
#include "turn/end_phrase.h"

namespace px {
namespace {

// Seven lines go in and four terms come out: the comment, the empty line and the line of blanks
// give none. The rows between them cover a CRLF ending, two kinds, two spoken ways, and a last
// line without a line feed.
TEST(Lexicon, ParsesTermsSkippingCommentsAndBlankLines) {
  StatusOr<Lexicon> lexicon = parseLexicon(
      "# a comment\n"
      "\n"
      "   \t\n"
      "typescript\tTypeScript\tlanguage\ttype script\r\n"
      "json\tJSON\tformat,ext\tjay son | J S O N\n"
      "cplusplus\tC++\tlanguage\tc plus plus | see plus plus\n"
      "ds_store\t.DS_Store\tfile\tD S store",
      "en-us.tsv", kEndPhrases);
  ASSERT_TRUE(lexicon.ok()) << lexicon.status().message();
  ASSERT_EQ(lexicon->terms.size(), 4u);
  // Letters and words in one way.
  EXPECT_EQ(findTerm(*lexicon, "ds_store")->spoken, (std::vector<std::string>{"D S store"}));
  // Checked before use because findTerm returns null for a token the lexicon lacks, as the "java"
  // lookup below shows.
  const LexiconTerm* json = findTerm(*lexicon, "json");
  ASSERT_NE(json, nullptr);
  EXPECT_EQ(json->written, "JSON");
  // The third column splits at commas and keeps the order of the file.
  EXPECT_EQ(json->kinds, (std::vector<std::string>{"format", "ext"}));
  // The fourth column splits at the bar, and the blanks around each way are dropped. Single
  // capitals stand for spelled letters, so "J S O N" stays one way.
  EXPECT_EQ(json->spoken, (std::vector<std::string>{"jay son", "J S O N"}));
  // Skipped lines still count: comment 1, empty 2, blanks 3, typescript 4, json 5. Error messages
  // rely on the same numbering to point at the right line.
  EXPECT_EQ(json->line, 5);
  // The "ext" kind decides this, wherever it stands in the list; typescript has only "language"
  // and is not an extension.
  EXPECT_TRUE(isExtension(*json));
  ASSERT_NE(findTerm(*lexicon, "typescript"), nullptr);
  EXPECT_EQ(findTerm(*lexicon, "typescript")->written, "TypeScript");  // without the CR
  EXPECT_FALSE(isExtension(*findTerm(*lexicon, "typescript")));
  EXPECT_EQ(findTerm(*lexicon, "cplusplus")->spoken.size(), 2u);
  EXPECT_EQ(findTerm(*lexicon, "java"), nullptr);
  // Text without terms is a valid, empty lexicon and not an error, which the reserved word test
  // below relies on.
  EXPECT_TRUE(parseLexicon("", "empty.tsv", kEndPhrases).ok());
}

// Each row breaks one rule and expects the file name, the line and the start of the reason. A
// single malformed line fails the whole parse, even when a good line comes before it.
TEST(Lexicon, MalformedLinesAreNamed) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // the error message begins with it
  };
  const std::string good = "json\tJSON\tformat\tjay son\n";
  // "one" and "dot" are refused as tokens although they are in none of the end phrases, so the
  // reserved words go beyond protectedWords. For spoken ways, "D S Store" fails where "D S store"
  // passed above: a capital is allowed only as a letter standing alone.
  const Case cases[] = {
      {"three columns", good + "sql\tSQL\tacronym\n", "f.tsv:2: expected 4 TAB-separated"},
      {"five columns", "sql\tSQL\tacronym\tsequel\tmore\n", "f.tsv:1: expected 4"},
      {"spaces, not tabs", "# c\nsql SQL acronym sequel\n", "f.tsv:2: expected 4"},
      {"capital token", "SQL\tSQL\tacronym\tsequel\n", "f.tsv:1: the token \"SQL\" is not"},
      {"token with a dash", "c-sharp\tC#\tlanguage\tsee sharp\n", "f.tsv:1: the token"},
      {"token starting with a digit", "3d\t3D\tword\tthree d\n", "f.tsv:1: the token"},
      {"empty token", "\tSQL\tacronym\tsequel\n", "f.tsv:1: the token"},
      {"end phrase word", "over\tOVER\tword\tover\n", "f.tsv:1: the token \"over\" is a word"},
      {"end phrase word okay", "okay\tOK\tword\tokay\n", "f.tsv:1: the token \"okay\" is a word"},
      {"number word", "one\tOne\tword\tone\n", "f.tsv:1: the token \"one\" is a word"},
      {"dot", "dot\t.\tword\tdot\n", "f.tsv:1: the token \"dot\" is a word"},
      {"empty written", "sql\t\tacronym\tsequel\n", "f.tsv:1: the written form"},
      {"written with a space at the end", "sql\tSQL \tacronym\tsequel\n", "f.tsv:1: the written form"},
      {"written not UTF-8", "sql\tS\xffL\tacronym\tsequel\n", "f.tsv:1: the written form"},
      {"written too long", "js\tJavaScript\tlanguage\tjay ess\n", "f.tsv:1: the written form of \"js\" is more"},
      {"unknown kind", "sql\tSQL\tdatabase\tsequel\n", "f.tsv:1: unknown kind \"database\""},
      {"empty kinds", "sql\tSQL\t\tsequel\n", "f.tsv:1: unknown kind \"\""},
      {"mixed spoken way", "sql\tSQL\tacronym\tS q L\n", "f.tsv:1: the spoken way \"S q L\""},
      {"a spelling beside a word in capitals", "ds_store\t.DS_Store\tfile\tD S Store\n",
       "f.tsv:1: the spoken way \"D S Store\""},
      {"empty spoken way", "sql\tSQL\tacronym\tsequel | \n", "f.tsv:1: the spoken way \"\""},
      {"double space", "sql\tSQL\tacronym\tse  quel\n", "f.tsv:1: the spoken way"},
      {"digits in a spoken way", "sql\tSQL\tacronym\tsequel 2\n", "f.tsv:1: the spoken way"},
      {"an end phrase word said", "goahead\tgo-ahead\tword\tgo ahead\n",
       "f.tsv:1: the spoken way \"go ahead\" holds a word of an end phrase"},
      {"a way said twice", "npm\tnpm\ttool\tN P M | N P M\n", "f.tsv:1: the spoken way \"N P M\" of \"npm\" is listed twice"},
      {"twice", good + "# c\n" + good, "f.tsv:3: the token \"json\" was given already on line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusOr<Lexicon> lexicon = parseLexicon(c.text, "f.tsv", kEndPhrases);
    ASSERT_FALSE(lexicon.ok());
    // Only the beginning is compared, so the rest of a message can be reworded without touching
    // the table.
    EXPECT_EQ(lexicon.status().message().substr(0, c.message.size()), c.message)
        << lexicon.status().message();
  }
}

// No token can be a word of an end phrase: formatting would change what the
// end-phrase rule looks for. The words come from the one list of phrases.
TEST(Lexicon, EndPhraseWordsAreReserved) {
  // Empty text is enough here, since protectedWords is filled from the phrases passed in and not
  // from the terms.
  StatusOr<Lexicon> lexicon = parseLexicon("", "empty.tsv", kEndPhrases);
  ASSERT_TRUE(lexicon.ok());
  // The words come out sorted and each once, and "that's" stays whole beside "that". A new word in
  // an end phrase has to be added to this list too.
  EXPECT_EQ(lexicon->protectedWords,
            (std::vector<std::string>{"ahead", "all", "can", "done", "go", "is", "it", "now", "okay",
                                      "over", "pellix", "send", "start", "that", "that's", "you"}));
  for (const std::string& word : lexicon->protectedWords) {
    EXPECT_TRUE(isReservedWord(*lexicon, word)) << word;
    EXPECT_FALSE(parseLexicon(word + "\tX\tword\tx\n", "f.tsv", kEndPhrases).ok()) << word;
  }
  // A list without the phrase leaves its words free.
  const std::string_view others[] = {"over"};
  // "send" is in the protected list above, so its acceptance here shows that the set follows the
  // argument and is not built in.
  EXPECT_TRUE(parseLexicon("send\tSend\tword\tsend\n", "f.tsv", others).ok());
}

TEST(Lexicon, LoadsAFileAndNamesOneItCannotRead) {
  test::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // loadLexicon opens it.
  std::ofstream(dir.file("good.tsv")) << "npm\tnpm\ttool\tN P M\n";
  std::ofstream(dir.file("bad.tsv")) << "# c\nnpm npm tool\n";
  StatusOr<Lexicon> good = loadLexicon(dir.file("good.tsv"), kEndPhrases);
  ASSERT_TRUE(good.ok()) << good.status().message();
  EXPECT_EQ(good->terms.size(), 1u);
  StatusOr<Lexicon> bad = loadLexicon(dir.file("bad.tsv"), kEndPhrases);
  ASSERT_FALSE(bad.ok());
  // rfind from position 0 finds the text only at the very start. The message must open with the
  // full path as it was passed, then the line.
  EXPECT_EQ(bad.status().message().rfind(dir.file("bad.tsv") + ":2: ", 0), 0u)
      << bad.status().message();
  StatusOr<Lexicon> missing = loadLexicon(dir.file("missing.tsv"), kEndPhrases);
  ASSERT_FALSE(missing.ok());
  // A file that cannot be opened has no line to report, so only its name is looked for.
  EXPECT_NE(missing.status().message().find("missing.tsv"), std::string::npos);
  EXPECT_EQ(lexiconPath("/usr/share/px-listen", "en-us"), "/usr/share/px-listen/en-us/lexicon.tsv");
}

// The lexicon that is shipped, as the build puts it beside the program: a
// malformed line there would leave its terms unwritten without a word.
TEST(Lexicon, ShippedFileParses) {
  // This reads the copy in the build tree, so the data has to be built before the test runs.
  const std::string built = lexiconPath(PX_BINARY_DIR "/share/px-listen", "en-us");
  StatusOr<Lexicon> lexicon = loadLexicon(built, kEndPhrases);
  ASSERT_TRUE(lexicon.ok()) << lexicon.status().message();
  // An empty file would parse without error, so the check above could not tell that the terms were
  // lost.
  EXPECT_FALSE(lexicon->terms.empty());
}

}  // namespace
}  // namespace px
