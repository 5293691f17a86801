// End to end in file mode: spoken commands to a coding agent, with and
// without an end phrase, in two of flite's voices. The phrase must come out
// at the end of the transcript; a command without one must not end in one.
// The commands are from the benchmarks' held-out list, so the domain model
// has never seen them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <nlohmann/json.hpp>

#include "tests/child_process.h"
#include "tests/end_phrase_reference.h"
#include "tests/speech_synthesis.h"
#include "tests/test_util.h"

namespace px {
namespace {

using namespace std::chrono_literals;

// The end phrase `text` ends in, as whole words; empty when none.
std::string endPhraseAtTheEnd(const std::string& text) {
  for (const std::string_view phrase : test::kPhrases) {
    if (text.size() < phrase.size()) continue;
    const size_t start = text.size() - phrase.size();
    if (text.compare(start, phrase.size(), phrase) == 0 && (start == 0 || text[start - 1] == ' ')) {
      return std::string(phrase);
    }
  }
  return "";
}

std::string transcribe(const std::string& voice, const std::string& text, const test::ScratchDir& dir) {
  const std::string wav = dir.file(voice + ".wav");
  EXPECT_EQ(test::runQuietly({"flite", "-voice", voice, "-t", text, "-o", wav}), 0);
  test::ChildProcess child({PX_LISTEN_BINARY, "--file", wav});
  child.closeStdin();
  EXPECT_EQ(child.wait(120s), std::optional<int>(0));
  auto lines = child.texts();
  EXPECT_EQ(lines.size(), 1u);
  if (lines.empty()) return "";
  auto event = nlohmann::json::parse(lines[0], nullptr, false);
  EXPECT_EQ(event.is_object() ? event.value("type", "") : "", "final") << lines[0];
  return event.is_object() ? event.value("text", "") : "";
}

TEST(EndPhraseFileEndToEnd, ThePhraseComesOutAtTheEndAndOnlyWhenSaid) {
  struct Case {
    const char* voice;
    const char* command;
    const char* phrase;  // empty: none said, none may be heard at the end
  };
  const Case cases[] = {
      {"slt", "rename the helper function to load settings", "over"},
      {"slt", "why is the login page so slow", "done pellix"},
      {"slt", "open the readme and fix the typo", "that's it"},
      {"kal16", "add logging to the upload handler", "go ahead"},
      {"kal16", "create a new branch for the search feature", "that is it"},
      {"kal16", "delete the unused imports in the main file", "you can start"},
      {"slt", "add a comment above this loop", ""},
      {"kal16", "show me where the cache is cleared", ""},
  };
  test::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  for (const Case& c : cases) {
    const std::string said = std::string(c.command) + (*c.phrase ? std::string(" ") + c.phrase : "");
    SCOPED_TRACE(std::string(c.voice) + ": " + said);
    const std::string text = transcribe(c.voice, said, dir);
    EXPECT_EQ(endPhraseAtTheEnd(text), c.phrase) << "heard: " << text;
  }
}

}  // namespace
}  // namespace px
