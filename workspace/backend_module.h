// The workspace's backends that need large libraries (libgit2 and flite),
// built as a module of their own (lib/px-listen/px-workspace.so beside the
// program) that the program loads only when it learns a workspace: linked
// into the program, their libraries would be loaded by every run, which
// would start that much later. `openGitTree` and `makePronouncer` load it
// on first use (workspace/backend_module-dlopen.cc); these are its entry
// points. Callable from the thread that learns the workspace; what they
// return belongs to the caller.
#pragma once

#include "workspace/git_tree.h"
#include "workspace/pronunciation.h"

extern "C" {
// The work tree that holds `folder`, or null (openGitTree).
px::GitTree* pxWorkspaceOpenGitTree(const char* folder);
// flite's pronouncer, or null (makePronouncer).
px::Pronouncer* pxWorkspaceMakePronouncer();
}
