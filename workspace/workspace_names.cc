/*
 * Tallies names from scanned entries and then ranks them. Each entry passes through tallyEntry,
 * which feeds its names to one shared tally; rankedNames reads that tally once it is filled, drops
 * names seen only as helpers in tests, scores the rest and keeps the best.
 */
#include "workspace/workspace_names.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace px {
namespace {

// Names longer than this are not said; shorter than two letters they are
// no name of the project's own.
constexpr size_t kLongestName = 64;

// Lengths are in bytes. Once the tally is full a new name is dropped, while a known one still
// gains count, time and kind bits.
void add(NameTally& tally, std::string_view name, Instant modified, uint8_t kind) {
  if (name.size() < 2 || name.size() > kLongestName) return;
  auto found = tally.names.find(std::string(name));
  if (found == tally.names.end()) {
    if (tally.names.size() >= tally.capacity) return;
    found = tally.names.emplace(std::string(name), NameStats{}).first;
  }
  NameStats& stats = found->second;
  ++stats.count;
  stats.newest = std::max(stats.newest, modified);
  stats.kinds |= kind;
}

// Whether `text` is `affix` and more, `affix` at its start (or its end).
bool beginsLongerThan(std::string_view text, std::string_view affix) {
  return text.size() > affix.size() && text.starts_with(affix);
}
bool endsLongerThan(std::string_view text, std::string_view affix) {
  return text.size() > affix.size() && text.ends_with(affix);
}

// Whether an identifier names a test case rather than a test's helper.
bool namesATestCase(std::string_view name) {
  return beginsLongerThan(name, "test") || beginsLongerThan(name, "Test");
}

}  // namespace

// Folder parts must match exactly, so "src/tests/a.cc" is a test source at its second part. The
// last part is judged as a file name by its stem up to the first dot, and the affix alone is not
// enough: "_test.go" does not count.
bool isTestSource(std::string_view path) {
  size_t begin = 0;
  while (true) {
    const size_t slash = path.find('/', begin);
    const std::string_view part = path.substr(begin, slash == std::string_view::npos ? path.npos : slash - begin);
    if (slash == std::string_view::npos) {
      const std::string_view stem = part.substr(0, part.find('.'));
      return beginsLongerThan(stem, "test_") || endsLongerThan(stem, "_test") || endsLongerThan(stem, "Test") ||
             endsLongerThan(stem, "Tests") || part.find(".test.") != std::string_view::npos;
    }
    if (part == "test" || part == "tests" || part == "__tests__") return true;
    begin = slash + 1;
  }
}

void tallyEntry(NameTally& tally, const ScannedEntry& entry) {
  std::string_view name = entry.path;
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (entry.folder) {
    add(tally, name, entry.modified, kFolderName);
    return;
  }
  add(tally, name, entry.modified, kFileName);
  const size_t dot = name.find('.');
  // Cut at the first dot, so "x.test.ts" also counts as "x"; a leading dot, as in ".gitignore",
  // gives no second name.
  if (dot != std::string_view::npos && dot > 0) add(tally, name.substr(0, dot), entry.modified, kFileName);
  if (!entry.text.empty()) {
    const uint8_t kind = isTestSource(entry.path) ? kTestIdentifier : kIdentifier;
    for (const std::string& declared : declaredNames(entry.text, entry.language)) {
      add(tally, declared, entry.modified, kind);
    }
  }
}

std::vector<WorkspaceName> rankedNames(const NameTally& tally, Instant now, size_t keep) {
  std::vector<WorkspaceName> all;
  all.reserve(tally.names.size());
  for (const auto& [text, stats] : tally.names) {
    // Equality, not a bit test: a name also seen as a file, a folder or an ordinary identifier
    // stays.
    if (stats.kinds == kTestIdentifier && !namesATestCase(text)) continue;
    // A change time later than `now` counts as age zero.
    const double ageDays = std::max(0.0, now - stats.newest) / 86400.0;
    const double recency = std::exp2(-ageDays / 30.0);  // halves every month
    // Seen 3 times and last changed 30 days ago: log2(4) + 2 * 0.5 = 3, or 4 if it is also a file
    // or folder name. The logarithm keeps very frequent names from drowning recent ones.
    double score = std::log2(1.0 + stats.count) + 2.0 * recency;
    if (stats.kinds & (kFileName | kFolderName)) score += 1.0;
    all.push_back({text, stats.kinds, score});
  }
  // Texts are unique keys of the tally, so this order has no ties left and the hash map's order
  // cannot show through.
  const auto better = [](const WorkspaceName& a, const WorkspaceName& b) {
    return a.score != b.score ? a.score > b.score : a.text < b.text;
  };
  // Only the first `keep` places are sorted; the rest is cut off unsorted.
  if (all.size() > keep) {
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep), all.end(), better);
    all.resize(keep);
  } else {
    std::sort(all.begin(), all.end(), better);
  }
  return all;
}

}  // namespace px
