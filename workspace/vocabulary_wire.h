// A workspace's vocabulary as bytes, and back: how it travels from the copy
// of the process that learns it (so that a tree that holds the learning up,
// or the memory it takes, stays out of the program) to the program.
// Lines of tab-separated fields; names, phrases and phones hold neither tabs
// nor line breaks (the scan takes no name with a control character).
//
// Pure functions, callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "workspace/workspace_vocabulary.h"

namespace px {

std::string encodeVocabulary(const WorkspaceVocabulary& vocabulary);

// The vocabulary `bytes` hold, or nothing when they are not what
// encodeVocabulary writes (a copy cut short, say).
std::optional<WorkspaceVocabulary> decodeVocabulary(std::string_view bytes);

}  // namespace px
