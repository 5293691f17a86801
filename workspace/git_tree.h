// A git work tree as the workspace scan asks about it: which files are
// tracked, and which of the others git ignores. One backend (libgit2);
// tests use it over repositories they make.
//
// Made and used on one thread (the scan's). It reads the repository's
// index, configuration and ignore files; it never writes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace px {

class GitTree {
 public:
  virtual ~GitTree() = default;
  // The tracked regular files under the workspace folder, as paths relative
  // to it ('/'-separated). Links and submodules are left out.
  virtual std::vector<std::string> trackedFiles() = 0;
  // Whether git ignores `path` (relative to the workspace folder; a folder
  // when `isFolder`).
  virtual bool ignored(const std::string& path, bool isFolder) = 0;
};

// The work tree that holds `folder` (the folder itself or one of those
// above it), or null when there is none: outside any repository, a bare
// one, or inside a repository's own .git folder.
std::unique_ptr<GitTree> openGitTree(const std::string& folder);

}  // namespace px
