// What the workspace scan leaves alone, and how much it may take: the rules
// over names and bytes that the walk (workspace_scan.h) applies. Pure
// functions and plain values, callable from any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace px {

// How much one scan may cost, whatever the size of the tree. `seconds` is a
// budget of wall-clock time from the scan's start.
struct ScanLimits {
  size_t entries = 400000;          // folder entries looked at
  size_t bytes = 16u << 20;         // bytes read from files, in all
  size_t fileBytes = 256u << 10;    // a larger source file is not read
  size_t depth = 24;                // folders below the workspace
  double seconds = 0.4;
};

// Folders outside a git work tree that no one names: hidden ones, installed
// packages, vendored code and build output ("node_modules", "vendor",
// "build", "dist", "target", "__pycache__", ...).
bool isSkippedFolder(std::string_view name);

// Whether the first bytes of a file say it is not text: a NUL byte among
// them, as git and grep decide.
bool looksBinary(std::string_view head);

// Whether a file or folder name can be used at all: valid UTF-8 without
// control characters. Other names are skipped, and so is what is in them.
bool isUsableName(std::string_view name);

}  // namespace px
