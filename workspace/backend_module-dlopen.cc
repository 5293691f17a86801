// openGitTree and makePronouncer through the workspace's backend module
// (backend_module.h), loaded once, on first use, and kept to the end of the
// process: what it made is destroyed by its own code.

#include <dlfcn.h>

#include "platform/data_directory.h"
#include "workspace/backend_module.h"

namespace px {
namespace {

struct Module {
  GitTree* (*openGitTree)(const char*) = nullptr;
  Pronouncer* (*makePronouncer)() = nullptr;
};

Module load() {
  Module module;
  const std::optional<std::string> folder = programModuleDirectory();
  if (!folder) return module;
  const std::string path = *folder + "/px-workspace.so";
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return module;
  module.openGitTree = reinterpret_cast<GitTree* (*)(const char*)>(::dlsym(handle, "pxWorkspaceOpenGitTree"));
  module.makePronouncer = reinterpret_cast<Pronouncer* (*)()>(::dlsym(handle, "pxWorkspaceMakePronouncer"));
  return module;
}

// Without the module there is no git view of a tree (the plain walk serves)
// and no pronunciation for a new word (names that need one are left out).
const Module& module() {
  static const Module loaded = load();
  return loaded;
}

}  // namespace

std::unique_ptr<GitTree> openGitTree(const std::string& folder) {
  const Module& m = module();
  return std::unique_ptr<GitTree>(m.openGitTree != nullptr ? m.openGitTree(folder.c_str()) : nullptr);
}

std::unique_ptr<Pronouncer> makePronouncer() {
  const Module& m = module();
  return std::unique_ptr<Pronouncer>(m.makePronouncer != nullptr ? m.makePronouncer() : nullptr);
}

}  // namespace px
