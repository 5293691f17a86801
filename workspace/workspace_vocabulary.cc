#include "workspace/workspace_vocabulary.h"

#include <unordered_map>

namespace px {

WorkspaceVocabulary learnWorkspace(const std::string& folder, const ScanLimits& limits,
                                   const std::function<Instant()>& now, const GitTreeOpener& openGit,
                                   const SpeechContext& context, Pronouncer* pronouncer, size_t keep) {
  WorkspaceVocabulary vocabulary;
  NameTally tally;
  vocabulary.scan = scanWorkspace(folder, limits, now, openGit,
                                  [&tally](const ScannedEntry& entry) { tallyEntry(tally, entry); });
  std::unordered_map<std::string, std::string> phonesOf;  // new word -> phones ("" for none)
  for (const WorkspaceName& name : rankedNames(tally, now(), keep)) {
    std::vector<std::string> forms = spokenForms(name.text, context);
    if (forms.empty()) continue;
    // An identifier said as one dictionary word ("status", "Decoder") is
    // written as it is heard, or would wrongly change ordinary speech; only
    // as a folder in a path does it count.
    if (!(name.kinds & kFolderName) && forms.size() == 1 && forms[0].find(' ') == std::string::npos &&
        context.isWord && context.isWord(forms[0])) {
      continue;
    }
    // A way of saying it with a word that cannot be pronounced cannot be
    // heard either.
    std::vector<std::string> heard;
    for (std::string& form : forms) {
      bool sayable = true;
      for (const std::string& word : newWords({form}, context)) {
        auto found = phonesOf.find(word);
        if (found == phonesOf.end()) {
          std::string phones = pronouncer != nullptr ? pronouncer->pronounce(word) : std::string();
          if (!phones.empty()) vocabulary.pronunciations.push_back({word, phones});
          found = phonesOf.emplace(word, std::move(phones)).first;
        }
        sayable = sayable && !found->second.empty();
      }
      if (sayable) heard.push_back(std::move(form));
    }
    if (!heard.empty()) vocabulary.names.emplace_back(name.text, std::move(heard));
  }
  return vocabulary;
}

}  // namespace px
