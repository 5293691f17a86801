// Learns one workspace as `--workspace` does and prints what it cost and
// what it found, as one JSON object: the scan's report (entries, files,
// folders, files and bytes read, whether a limit cut it short, seconds), the
// whole learning's seconds, the names kept and the new words pronounced,
// and the first names with the ways they are said.
//
//   px-workspace-scan [--names N] DIR
//
// A bench tool: built on request (`cmake --build BUILD --target
// px-workspace-scan`), not installed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "platform/data_directory.h"
#include "recognizer/dictionary_file.h"
#include "recognizer/model_files.h"
#include "workspace/workspace_folder.h"
#include "workspace/workspace_vocabulary.h"

int main(int argc, char** argv) {
  size_t shown = 20;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--names" && i + 1 < argc) {
      shown = std::strtoul(argv[++i], nullptr, 10);
    } else {
      folder = a;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: px-workspace-scan [--names N] DIR\n");
    return 2;
  }
  const px::Status usable = px::checkWorkspaceFolder(folder);
  if (!usable.ok()) {
    std::fprintf(stderr, "%s\n", usable.message().c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::optional<px::ModelFiles> model =
      px::findModel(px::defaultModelDirectory(), px::makeLocale("en-US"));
  const std::optional<std::string> data = px::programDataDirectory();
  const std::unordered_set<std::string> words =
      model && data ? px::dictionaryWords(px::domainModelFiles(*data, model->localeName).wordsDictionary)
                    : std::unordered_set<std::string>();
  const double dictionarySeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  px::SpeechContext context;
  context.isWord = [&words](std::string_view word) { return words.count(std::string(word)) != 0; };
  std::unique_ptr<px::Pronouncer> pronouncer = px::makePronouncer();
  const px::WorkspaceVocabulary vocabulary = px::learnWorkspace(
      folder, px::ScanLimits{}, px::wallClockNow, px::openGitTree, context, pronouncer.get());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  nlohmann::json out;
  const px::ScanReport& scan = vocabulary.scan;
  out["scan"] = {{"git", scan.git},           {"entries", scan.entries},     {"files", scan.files},
                 {"folders", scan.folders},   {"filesRead", scan.filesRead}, {"bytesRead", scan.bytesRead},
                 {"cutShort", scan.cutShort}, {"seconds", scan.seconds}};
  out["dictionarySeconds"] = dictionarySeconds;
  out["seconds"] = seconds;
  out["names"] = vocabulary.names.size();
  out["newWords"] = vocabulary.pronunciations.size();
  nlohmann::json first = nlohmann::json::array();
  for (size_t i = 0; i < vocabulary.names.size() && i < shown; ++i) {
    first.push_back({{"name", vocabulary.names[i].first}, {"said", vocabulary.names[i].second}});
  }
  out["first"] = first;
  std::printf("%s\n", out.dump(1).c_str());
  return 0;
}
