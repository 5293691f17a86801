// `cmake --install` and the manual page: the installed program runs from
// wherever its prefix ends up, with its data and its manual beside it, and
// the manual is clean and says what the program does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/installed_program.h"
#include "tests/test_util.h"
#include "turn/end_phrase.h"

namespace px {
namespace {

namespace fs = std::filesystem;
using test::runTool;
using test::ToolRun;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(InstallTest, InstalledProgramRunsFromAMovedPrefixWithItsDataAndManual) {
  test::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  ToolRun install = runTool({PX_CMAKE_COMMAND, "--install", PX_BINARY_DIR, "--prefix", dir.file("first")});
  ASSERT_EQ(install.status, std::optional<int>(0)) << install.transcript();
  // Moved after installing: nothing may depend on where it was installed.
  const fs::path prefix = dir.file("moved");
  fs::rename(dir.file("first"), prefix);

  struct Expected {
    std::string path;
    bool executable;
  };
  std::vector<Expected> files = {{"bin/px-listen", true},
                                 {"lib/px-listen/px-workspace.so", false},
                                 {"share/man/man1/px-listen.1.gz", false}};
  for (const std::string& data : test::builtDataFiles()) {
    files.push_back({"share/px-listen/" + data, false});
  }
  for (const Expected& file : files) {
    SCOPED_TRACE(file.path);
    struct stat status {};
    ASSERT_EQ(stat((prefix / file.path).c_str(), &status), 0) << "not installed";
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ((status.st_mode & S_IXOTH) != 0, file.executable);
  }
  for (const std::string& data : test::builtDataFiles()) {
    SCOPED_TRACE(data);
    EXPECT_EQ(readFile(prefix / "share/px-listen" / data),
              readFile(fs::path(PX_BINARY_DIR) / "share/px-listen" / data));
  }

  test::expectTranscribesRecording((prefix / "bin/px-listen").string());

  // man finds the page under the prefix and renders it.
  ToolRun man = runTool({"/usr/bin/man", "px-listen"},
                        {{"MANPATH", (prefix / "share/man").string()},
                         {"MANPAGER", "cat"},
                         {"PAGER", "cat"},
                         {"MANWIDTH", "100"},
                         {"MAN_KEEP_FORMATTING", ""},
                         {"LANG", "C.UTF-8"}});
  EXPECT_EQ(man.status, std::optional<int>(0)) << man.transcript();
  const std::string page = man.output();
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "OUTPUT", "TURN ENDING",
                              "EXIT STATUS", "FILES", "EXAMPLES"}) {
    EXPECT_NE(page.find(std::string("\n") + heading + "\n"), std::string::npos)
        << heading << " in:\n" << page;
  }
}

TEST(ManPageTest, IsCleanUnderLint) {
  ToolRun lint = runTool({"/usr/bin/mandoc", "-Tlint", "-W", "style", PX_SOURCE_DIR "/man/px-listen.1"});
  EXPECT_EQ(lint.status, std::optional<int>(0));
  EXPECT_EQ(lint.transcript(), "");
}

// The manual and the README list what a caller relies on; each fails by
// naming the document and the item it lacks.
TEST(ManPageTest, DocumentsNameEveryOptionEventTypeAndEndPhrase) {
  std::vector<std::string> items = {"--file", "--silence", "--locale", "--workspace", "--help",
                                    "--version"};
  for (const char* type : {"ready", "partial", "final", "error"}) {
    items.push_back(std::string("\"type\":\"") + type + "\"");
  }
  // The end phrases, as the program's pattern lists them.
  std::string_view pattern = kEndPhrasePattern;
  size_t open = pattern.find('(');
  size_t close = pattern.find(')', open);
  ASSERT_NE(close, std::string_view::npos);
  std::string_view phrases = pattern.substr(open + 1, close - open - 1);
  for (size_t start = 0;;) {
    size_t bar = phrases.find('|', start);
    items.emplace_back(phrases.substr(start, bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  ASSERT_GT(items.size(), 8u);
  for (const char* document : {"man/px-listen.1", "README.md"}) {
    std::string text = readFile(fs::path(PX_SOURCE_DIR) / document);
    ASSERT_FALSE(text.empty()) << document;
    for (const std::string& item : items) {
      // The manual escapes a leading hyphen as "Fl -file".
      bool found = text.find(item) != std::string::npos ||
                   (item.rfind("--", 0) == 0 && text.find("Fl " + item.substr(1)) != std::string::npos);
      EXPECT_TRUE(found) << document << " does not name \"" << item << "\"";
    }
  }
}

}  // namespace
}  // namespace px
