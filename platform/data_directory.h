// The folder of the program's own run-time data (the domain language model
// and its extra pronunciations), and of its modules, found next to the
// running executable.
//
// An installed program looks in `<exe dir>/../share/px-listen`, a program run
// from its build tree in `<exe dir>/share/px-listen`; the first that exists
// is the answer. Absent when neither exists or the executable cannot be
// found. Any thread may call it; it keeps no state. With it, the two file
// system questions the program asks of a path.
#pragma once

#include <optional>
#include <string>

namespace px {

std::optional<std::string> programDataDirectory();

// The same search from a given executable path, for tests.
std::optional<std::string> programDataDirectoryFor(const std::string& executable);

// The folder of the program's own modules, found the same way:
// `<exe dir>/../lib/px-listen` installed, `<exe dir>/lib/px-listen` in the
// build tree.
std::optional<std::string> programModuleDirectory();
std::optional<std::string> programModuleDirectoryFor(const std::string& executable);

// Whether `path` names a folder (following symbolic links).
bool isDirectory(const std::string& path);
// Whether `path` names a regular file (following symbolic links).
bool isRegularFile(const std::string& path);

}  // namespace px
