// The names a workspace offers, tallied from its scan and ranked: file and
// folder names and the identifiers that its source files declare, each
// scored by how often it occurs and how recently a file that holds it
// changed, so that the few thousand kept are the ones people are likely to
// say.
//
// Plain values and pure functions; a tally belongs to the thread that fills
// it (the scan's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "workspace/workspace_scan.h"

namespace px {

// kTestIdentifier: declared in a test source (`isTestSource`).
enum NameKind : uint8_t { kFileName = 1, kFolderName = 2, kIdentifier = 4, kTestIdentifier = 8 };

// Whether the file at `path` (relative, '/'-separated) holds tests: it lies
// in a folder named test, tests or __tests__, or its name says so
// (test_x.py, x_test.go, x.test.ts, XTest.java, XTests.cs).
bool isTestSource(std::string_view path);

struct NameStats {
  uint32_t count = 0;
  Instant newest = 0;  // the last change of a file that holds the name
  uint8_t kinds = 0;   // NameKind bits
};

struct NameTally {
  std::unordered_map<std::string, NameStats> names;
  // Distinct names kept at most: beyond it, only names already seen count.
  size_t capacity = 50000;
};

// Adds what one scanned entry names: a file's name with and without its
// extension, a folder's name, and the names its text declares.
void tallyEntry(NameTally& tally, const ScannedEntry& entry);

struct WorkspaceName {
  std::string text;
  uint8_t kinds = 0;
  double score = 0;
};

// The `keep` best names, best first (ties by text, so the order is the same
// on every run): a name counts more the more often it occurs, and more again
// when a file that holds it changed lately (`now` against its newest change).
// A name declared only in test sources is left out unless it names a test
// ("test_parse", "TestParse"): a large tree's tests declare hundreds of
// helpers that no one names ("readAll", "stopAfter"), and each is one more
// name in the place of ordinary words (bench/trials/HISTORY.md).
std::vector<WorkspaceName> rankedNames(const NameTally& tally, Instant now, size_t keep);

}  // namespace px
