// What a workspace teaches the recogniser: its best names, the ways each is
// said, and the pronunciations of the words among them that the engine's
// dictionary lacks. Learnt once per run, on a thread of its own beside the
// model load; the result is a plain value handed to whoever decodes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "workspace/pronunciation.h"
#include "workspace/spoken_forms.h"
#include "workspace/workspace_names.h"
#include "workspace/workspace_scan.h"

namespace px {

struct WorkspaceVocabulary {
  ScanReport scan;
  // Best first: each name with the ways it is said (never empty).
  std::vector<std::pair<std::string, std::vector<std::string>>> names;
  // New words, each with its phones in the engine's set.
  std::vector<WordPhones> pronunciations;
};

// How many names are kept: enough for a large project's own vocabulary,
// few enough that the decoder's search does not grow with the tree.
inline constexpr size_t kWorkspaceNames = 3000;

// Scans `folder`, ranks its names at `now()`, says each with `context` and
// pronounces the new words with `pronouncer` (none: names with new words are
// left out). `now` also keeps the scan to its time budget.
WorkspaceVocabulary learnWorkspace(const std::string& folder, const ScanLimits& limits,
                                   const std::function<Instant()>& now, const GitTreeOpener& openGit,
                                   const SpeechContext& context, Pronouncer* pronouncer,
                                   size_t keep = kWorkspaceNames);

}  // namespace px
