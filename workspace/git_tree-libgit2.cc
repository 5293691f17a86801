// The git work tree through libgit2: the index for the tracked files, the
// ignore rules (.gitignore files, .git/info/exclude, core.excludesFile) for
// the others.

#include <git2.h>
#include <stdlib.h>

#include <cstring>

#include "workspace/backend_module.h"

namespace px {
namespace {

// The path with links and ".." resolved, or an empty string when it cannot be resolved. Given a
// null buffer, `realpath` allocates the result, so it must be freed here.
std::string realPath(const char* path) {
  char* resolved = ::realpath(path, nullptr);
  if (resolved == nullptr) return {};
  std::string out = resolved;
  ::free(resolved);
  return out;
}

// Owns the repository handle and frees it on destruction. Paths cross this class in two forms:
// git's are relative to the work tree, the caller's to the workspace folder, and `prefix_` is what
// lies between them.
class LibGit2Tree : public GitTree {
 public:
  LibGit2Tree(git_repository* repository, std::string prefix)
      : repository_(repository), prefix_(std::move(prefix)) {}
  ~LibGit2Tree() override { git_repository_free(repository_); }

  std::vector<std::string> trackedFiles() override {
    std::vector<std::string> files;
    git_index* index = nullptr;
    if (git_repository_index(&index, repository_) != 0) return files;
    const size_t count = git_index_entrycount(index);
    for (size_t i = 0; i < count; ++i) {
      const git_index_entry* entry = git_index_get_byindex(index, i);
      if (entry == nullptr || entry->path == nullptr) continue;
      if (entry->mode != GIT_FILEMODE_BLOB && entry->mode != GIT_FILEMODE_BLOB_EXECUTABLE) continue;
      if (GIT_INDEX_ENTRY_STAGE(entry) != 0) continue;  // the other sides of a conflict
      const char* path = entry->path;
      // The prefix ends in '/', so "src/" keeps "src/a.cc" and passes over "src2/a.cc"; an empty
      // prefix keeps both.
      if (std::strncmp(path, prefix_.c_str(), prefix_.size()) != 0) continue;
      // Copied, because the entry's path belongs to the index, which is freed below.
      files.emplace_back(path + prefix_.size());
    }
    git_index_free(index);
    return files;
  }

  bool ignored(const std::string& path, bool isFolder) override {
    int result = 0;
    // The closing slash marks a folder, which a folder-only pattern such as "build/" needs in
    // order to match.
    const std::string full = prefix_ + path + (isFolder ? "/" : "");
    // A failed lookup counts as not ignored.
    if (git_ignore_path_is_ignored(&result, repository_, full.c_str()) != 0) return false;
    return result != 0;
  }

 private:
  git_repository* repository_;
  std::string prefix_;  // the workspace folder relative to the work tree, "" or ending in '/'
};

std::unique_ptr<GitTree> openLibGit2Tree(const std::string& folder) {
  // Runs once per process; a failed start is remembered, and later calls return null too.
  static const bool initialised = git_libgit2_init() > 0;
  if (!initialised) return nullptr;
  // Nothing owns this handle until the tree is made at the end, so an early return after a
  // successful open must free it.
  git_repository* repository = nullptr;
  // Flags of 0 let the search climb from `folder` to its parents.
  if (git_repository_open_ext(&repository, folder.c_str(), 0, nullptr) != 0) return nullptr;
  const char* workdir = git_repository_workdir(repository);
  if (git_repository_is_bare(repository) || workdir == nullptr) {
    git_repository_free(repository);
    return nullptr;
  }
  // Both paths are resolved before comparing, or a link in one of them would spoil the prefix
  // test.
  const std::string root = realPath(workdir);
  const std::string inside = realPath(folder.c_str());
  // The '/' test stops "/w/app2" from passing as inside "/w/app".
  if (root.empty() || inside.empty() ||
      !(inside == root || (inside.compare(0, root.size(), root) == 0 && inside[root.size()] == '/'))) {
    git_repository_free(repository);
    return nullptr;
  }
  std::string prefix = inside.substr(root.size());
  // For root "/w/app" and folder "/w/app/src/ui", "/src/ui" becomes "src/ui/"; for the root itself
  // the prefix stays empty.
  if (!prefix.empty()) prefix = prefix.substr(1) + "/";
  // The repository's own folder is no work tree: a workspace inside .git.
  if (prefix == ".git/" || prefix.compare(0, 5, ".git/") == 0) {
    git_repository_free(repository);
    return nullptr;
  }
  return std::make_unique<LibGit2Tree>(repository, std::move(prefix));
}

}  // namespace
}  // namespace px

px::GitTree* pxWorkspaceOpenGitTree(const char* folder) {
  return folder == nullptr ? nullptr : px::openLibGit2Tree(folder).release();
}
