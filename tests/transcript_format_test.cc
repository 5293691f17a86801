// The transcript as users read it: spoken texts and their written forms, with
// a small lexicon of its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "transcript/lexicon.h"
#include "transcript/transcript_format.h"
#include "turn/end_phrase.h"
#include "tests/test_util.h"

namespace px {
namespace {

const Lexicon& testLexicon() {
  static const Lexicon lexicon = parseLexicon(
                                     "json\tJSON\tformat,ext\tjay son\n"
                                     "yaml\tYAML\tformat,ext\tyam el\n"
                                     "ts\tts\text\tT S\n"
                                     "cpp\tcpp\text\tC P P\n"
                                     "md\tmd\text\tM D\n"
                                     "readme\tREADME\tfile\tread me\n"
                                     "npm\tnpm\ttool\tN P M\n"
                                     "cplusplus\tC++\tlanguage\tc plus plus\n"
                                     "typescript\tTypeScript\tlanguage\ttype script\n"
                                     "python\tPython\tlanguage\tpython\n"
                                     "github\tGitHub\ttool\tgit hub\n"
                                     "id\tID\tacronym\tI D\n"
                                     "url\tURL\tweb,acronym\tU R L\n"
                                     "api\tAPI\tweb,acronym\tA P I\n"
                                     "ai\tAI\tacronym\tA I\n"
                                     "dns\tDNS\tprotocol,acronym\tD N S\n"
                                     "http\tHTTP\tprotocol,acronym\tH T T P\n"
                                     "https\tHTTPS\tprotocol,acronym\tH T T P S\n",
                                     "test.tsv", px::kEndPhrases)
                                     .value();
  return lexicon;
}

TEST(TranscriptFormat, SpokenTextsAsUsersReadThem) {
  struct Case {
    const char* name;
    std::string spoken;
    std::string written;
  };
  const Case cases[] = {
      // numbers from ten up
      {"two words", "go to line forty two", "Go to line 42"},
      {"teen", "nineteen", "19"},
      {"hundred and", "add one hundred and twenty tests", "Add 120 tests"},
      {"thousand and", "use port eight thousand and eighty", "Use port 8080"},
      {"scales", "two million three hundred thousand and five rows", "2300005 rows"},
      {"ten alone", "wait ten minutes", "Wait 10 minutes"},
      {"year", "the twenty twenty four release", "The 2024 release"},
      {"two numbers side by side", "forty two forty", "42 40"},
      // decimals and percent
      {"decimal", "three point one", "3.1"},
      {"version", "update to version two point zero", "Update to version 2.0"},
      {"three parts", "version one point two point three", "Version 1.2.3"},
      {"digits after point", "pi is three point one four", "Pi is 3.14"},
      {"percent", "fifty percent of the tests", "50% of the tests"},
      {"small percent", "five percent", "5%"},
      {"point without a number", "go to the point one more time", "Go to the point one more time"},
      // digits said one by one with "oh" for zero
      {"oh in a run", "return a four oh four", "Return a 404"},
      {"oh run before a numeric place", "a five oh three error", "A 503 error"},
      {"oh run ending in oh", "port eight oh eight oh", "Port 8080"},
      {"oh after point", "two point oh", "2.0"},
      {"oh after point in a version", "version one point oh", "Version 1.0"},
      {"oh first stays a word", "oh four oh four", "Oh 404"},
      {"oh no", "oh no", "Oh no"},
      {"oh i see", "oh i see", "Oh I see"},
      {"two words with oh", "one oh", "One oh"},
      {"a run without oh", "return a four zero four", "Return a four zero four"},
      {"point oh without a number", "that is the point oh well", "That is the point oh well"},
      // small numbers in numeric places
      {"after line", "go to line one", "Go to line 1"},
      {"after error code", "exit code zero", "Exit code 0"},
      {"before a unit", "wait five seconds", "Wait 5 seconds"},
      {"indent", "indent with four spaces", "Indent with 4 spaces"},
      {"range", "lines one to five", "Lines 1 to 5"},
      {"step and step", "do step one and two", "Do step 1 and 2"},
      {"digits one by one", "use port eight zero eight zero", "Use port 8080"},
      {"after a language", "use python three", "Use Python 3"},
      {"a setting's value after to", "set the retry limit to five", "Set the retry limit to 5"},
      {"a setting's value after of", "a batch size of eight", "A batch size of 8"},
      {"a setting's value after is", "the max is three", "The max is 3"},
      {"a setting's value after at", "cap the concurrency at four", "Cap the concurrency at 4"},
      {"a setting's range", "set the timeout to five or six", "Set the timeout to 5 or 6"},
      {"the python one", "use the python one", "Use the Python one"},
      // small numbers that stay words
      {"one of", "one of the tests fails", "One of the tests fails"},
      {"in one of", "it fails in one of the tests", "It fails in one of the tests"},
      {"counts of things", "run three replicas on two files", "Run three replicas on two files"},
      {"to without a setting", "set it to five", "Set it to five"},
      {"a setting's count of things", "the size of one of the files", "The size of one of the files"},
      {"a setting without its joiner", "raise the limit three times", "Raise the limit three times"},
      {"no one", "no one calls it", "No one calls it"},
      {"at once", "run them at once", "Run them at once"},
      {"a one line change", "make a one line change", "Make a one line change"},
      {"one by one", "fix them one by one", "Fix them one by one"},
      {"this one", "rename this one", "Rename this one"},
      {"the first one", "the first one is wrong", "The first one is wrong"},
      {"times", "I tried three times", "I tried three times"},
      {"one more after code", "write the code one more time", "Write the code one more time"},
      {"ordinal", "the twenty first test", "The twenty first test"},
      {"singular unit", "wait one second", "Wait one second"},
      {"bare hundred", "a hundred times", "A hundred times"},
      // I and the first letter
      {"i", "can i do that", "Can I do that"},
      {"i forms", "i'm sure i'll see what i've done and i'd say so", "I'm sure I'll see what I've done and I'd say so"},
      {"a term first is not capitalised", "npm install", "npm install"},
      {"a file name first", "package dot json is broken", "package.json is broken"},
      {"a number first", "forty two tests", "42 tests"},
      // terms and file names
      {"terms", "convert the json to typescript with cplusplus on github by id",
       "Convert the JSON to TypeScript with C++ on GitHub by ID"},
      {"file names", "open main dot cpp and index dot ts", "Open main.cpp and index.ts"},
      {"the word just before dot", "edit docker compose dot yaml", "Edit docker compose.yaml"},
      {"dotted chain", "open app dot test dot ts", "Open app.test.ts"},
      {"term before dot", "read the readme dot md first", "Read the README.md first"},
      {"dot elsewhere", "add a dot after the name", "Add a dot after the name"},
      {"not after an article", "the dot json file", "The dot JSON file"},
      {"dot at the end", "main dot", "Main dot"},
      // terms spelled letter by letter
      {"spelled", "move the database u r l", "Move the database URL"},
      {"spelled after the", "the a p i", "The API"},
      {"spelled first is not capitalised", "a p i keys expire", "API keys expire"},
      {"i in a spelling", "look it up by i d", "Look it up by ID"},
      {"the longest spelling", "h t t p s only", "HTTPS only"},
      {"the article before a spelling", "paste a u r l here", "Paste a URL here"},
      {"a word gives way to a spelling as long", "is it a i d or a name", "Is it a ID or a name"},
      {"a longer spelling a letter later", "i d n s", "I DNS"},
      {"letters that spell nothing", "say a b c", "Say a b c"},
      {"i after letters that spell nothing", "plan b i think", "Plan b I think"},
      {"a token not said letter by letter", "convert the j s o n", "Convert the j s o n"},
      {"one letter", "press u to undo", "Press u to undo"},
      // end phrases pass through
      {"over", "go to line forty two over", "Go to line 42 over"},
      {"that's it", "that's it", "That's it"},
      {"send it", "open package dot json send it", "Open package.json send it"},
      {"okay pellix", "fifty percent okay pellix", "50% okay pellix"},
      {"go ahead", "go ahead", "Go ahead"},
      {"you can start", "i'm ready you can start", "I'm ready you can start"},
      {"done pellix", "that is all done pellix", "That is all done pellix"},
      // odd input
      {"empty", "", ""},
      {"spaces", "   \t ", ""},
      {"spaces between", "  go   to\tline  one ", "Go to line 1"},
      {"non-ASCII", "ça marche über alles", "ça marche über alles"},
      {"bad bytes", "one\xff two", "One\xEF\xBF\xBD two"},
      {"written already", "Go to line 42 in package.json", "Go to line 42 in package.json"},
      {"huge number", "nine hundred ninety nine trillion nine hundred ninety nine trillion",
       "999000000000999 trillion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = formatTranscript(c.spoken, testLexicon());
    EXPECT_EQ(got, c.written) << "spoken: " << test::escaped(c.spoken);
    EXPECT_LE(got.size(), maxFormattedSize(c.spoken.size()));
    EXPECT_EQ(repairUtf8(got), got);
  }
}

// With no terms (a lexicon is installed data: a missing or malformed file is
// an error before anything is heard), numbers, I and the first letter are
// still written.
TEST(TranscriptFormat, WithoutTerms) {
  EXPECT_EQ(formatTranscript("i open main dot cpp on line forty two", Lexicon{}),
            "I open main dot cpp on line 42");
}

}  // namespace
}  // namespace px
