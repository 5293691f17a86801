// The scan of a workspace folder: which of its files and folders people may
// name, and the text of its source files, within fixed limits of entries,
// bytes and time, so that a huge tree costs no more than a small one.
//
// Inside a git work tree the files are the tracked ones and the untracked
// ones that git does not ignore (asked of `GitTree`); elsewhere every file
// outside the folders that `isSkippedFolder` names. Either way the scan
// never follows a link, never leaves the folder's file system, opens
// nothing but folders and regular files (without blocking, so a FIFO or a
// device cannot hold it), reads at most `limits.bytes` in all and writes
// nothing. Folders are taken breadth first, their entries in byte order, so
// that what a limit cuts off is the deepest part of the tree.
//
// Runs on the calling thread; `visit` is called on it, and the text it is
// given lives only during the call.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "workspace/git_tree.h"
#include "workspace/scan_rules.h"
#include "workspace/source_names.h"

namespace px {

struct ScannedEntry {
  std::string path;  // relative to the workspace folder, '/'-separated
  bool folder = false;
  Instant modified = 0;  // the last change of a file; 0 for a folder
  SourceLanguage language = SourceLanguage::kNone;
  std::string_view text;  // a source file's bytes, when it was read and is text
};

struct ScanReport {
  bool git = false;       // the folder is in a git work tree
  size_t entries = 0;     // folder entries looked at
  size_t files = 0;       // files visited
  size_t folders = 0;     // folders visited
  size_t filesRead = 0;
  size_t bytesRead = 0;
  bool cutShort = false;  // a limit ended the scan before the tree did
  double seconds = 0;
};

using GitTreeOpener = std::function<std::unique_ptr<GitTree>(const std::string& folder)>;

// Scans `folder` (which checkWorkspaceFolder accepted). `now` is read to
// keep to `limits.seconds`.
ScanReport scanWorkspace(const std::string& folder, const ScanLimits& limits,
                         const std::function<Instant()>& now, const GitTreeOpener& openGit,
                         const std::function<void(const ScannedEntry&)>& visit);

}  // namespace px
