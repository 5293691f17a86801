// The folder given with --workspace: whether it can be scanned, and if not,
// why not, in words for the user. Callable from any thread; it only looks at
// the folder (opens it, asks what it is, reads its first entries) and writes
// nothing.
#pragma once

#include <string>

#include "platform/status.h"

namespace px {

// Ok when `path` names a folder (a link to one counts) whose entries can be
// read; otherwise an error such as
//   The workspace folder "src/x" could not be read: it does not exist.
Status checkWorkspaceFolder(const std::string& path);

}  // namespace px
