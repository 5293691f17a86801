// What the speech engine reports, in the program's messages: its log line
// without the level and place, and the sentences made with it.

#include "recognizer/engine_message.h"

#include <gtest/gtest.h>

#include <string>

namespace px {
namespace {

// Pins down the wording of engine reports by comparing whole strings. Table cases go through
// engineReportText, which strips a log line down to its text, and the second test builds full
// sentences from such text with engineFailure and engineStopped.
TEST(EngineMessage, TheTextOfALogLineIsWithoutItsLevelAndPlace) {
  struct Case {
    const char* line;
    const char* text;
  };
  // The prefix goes only when it matches in full: a level, a quoted file name and a line number.
  // "line x" has no number, so that line stays whole. White space is tidied in either case: "
  // two\nlines\t\n" loses both ends and its inner line break becomes a space.
  const Case cases[] = {
      {"ERROR: \"dict.c\", line 275: Failed to open dictionary file '/x.dict' for reading: No such file "
       "or directory\n",
       "Failed to open dictionary file '/x.dict' for reading: No such file or directory"},
      {"FATAL: \"mdef.c\", line 537: Version error: Expecing 0.3, but read not a model\n",
       "Version error: Expecing 0.3, but read not a model"},
      {"ERROR: \"ngram_model_trie.c\", line 456: Wrong magic header size number 6e6f7420: x.lm is not a "
       "dump file\n",
       "Wrong magic header size number 6e6f7420: x.lm is not a dump file"},
      // Not the engine's prefix: kept as it is.
      {"Something failed\n", "Something failed"},
      {"ERROR: no place given", "ERROR: no place given"},
      {"ERROR: \"a.c\", line x: not a number", "ERROR: \"a.c\", line x: not a number"},
      {"  two\nlines\t\n", "two lines"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(engineReportText(c.line), c.text) << c.line;
}

TEST(EngineMessage, AFailureEndsWithWhatTheEngineReported) {
  // The caller passes the sentence without its full stop, since engineFailure adds the ending: a
  // colon and the quoted report, or just the full stop when the report is empty.
  EXPECT_EQ(engineFailure("The acoustic model or the dictionary could not be read", "Failed to open x").message(),
            "The acoustic model or the dictionary could not be read: the speech engine reported \"Failed to "
            "open x\".");
  EXPECT_EQ(engineFailure("The speech engine could not process the audio", "").message(),
            "The speech engine could not process the audio.");
  EXPECT_EQ(engineStopped("Version error").message(), "The speech engine stopped, reporting \"Version error\".");
  EXPECT_EQ(engineStopped("").message(), "The speech engine stopped.");
}

}  // namespace
}  // namespace px
