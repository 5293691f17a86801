// Helpers for the tests of the installed program: running a tool and
// collecting what it wrote, listing the data the build made for the program,
// and checking that a copy of px-listen outside the build tree transcribes a
// recording. Used on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/child_process.h"

namespace px::test {

struct ToolRun {
  std::optional<int> status;  // absent on timeout
  std::vector<std::string> lines;
  std::string stderrText;

  std::string output() const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  }
  // Everything the tool wrote, for failure messages.
  std::string transcript() const { return output() + stderrText; }
};

// Runs `argv` (the program by its full path) with standard input closed.
inline ToolRun runTool(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env = {},
                       std::chrono::seconds timeout = std::chrono::seconds(120)) {
  ChildProcess child(argv, env, /*keepStdinOpen=*/false);
  ToolRun run;
  run.status = child.wait(timeout);
  run.lines = child.texts();
  run.stderrText = child.stderrText();
  return run;
}

// The files that the build wrote for the program to read at run time,
// relative to its data folder (build/share/px-listen), sorted.
inline std::vector<std::string> builtDataFiles() {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(PX_BINARY_DIR) / "share" / "px-listen";
  std::vector<std::string> files;
  std::error_code error;
  if (!fs::is_directory(root, error)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A short recording the recogniser hears reliably ("seven of clubs", 1.5 s),
// and words its transcript holds.
inline const std::string kRecording = "/usr/share/pocketsphinx/test/data/cards/003.wav";

// `program --file kRecording` writes one final line with the expected words
// and exits with 0, writing nothing on standard error.
inline void expectTranscribesRecording(const std::string& program) {
  ToolRun run = runTool({program, "--file", kRecording});
  EXPECT_EQ(run.status, std::optional<int>(0)) << run.transcript();
  EXPECT_EQ(run.stderrText, "");
  ASSERT_EQ(run.lines.size(), 1u) << run.transcript();
  nlohmann::json event = nlohmann::json::parse(run.lines[0], nullptr, false);
  ASSERT_TRUE(event.is_object()) << run.lines[0];
  EXPECT_EQ(event.value("type", ""), "final") << run.lines[0];
  std::string text = event.value("text", "");
  for (const char* words : {"Seven of", "clubs"}) {  // formatted: a capital first
    EXPECT_NE(text.find(words), std::string::npos) << words << " in: " << text;
  }
}

}  // namespace px::test
