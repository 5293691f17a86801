#include "transcript/event_language_model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>

namespace px {
namespace {

// The fields of one line, split at blanks; `count` is how many there are,
// which may be more than the array holds (the line is then no n-gram).
struct Fields {
  static constexpr size_t kMost = EventLanguageModel::kMaxOrder + 2;
  std::array<std::string_view, kMost> field;
  size_t count = 0;
  std::string_view operator[](size_t i) const { return field[i]; }
  std::string_view back() const { return field[std::min(count, kMost) - 1]; }
};

Fields fieldsOf(std::string_view line) {
  Fields fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) {
      if (fields.count < Fields::kMost) fields.field[fields.count] = line.substr(start, i - start);
      ++fields.count;
    }
  }
  return fields;
}

bool readNumber(std::string_view text, float& out) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  out = static_cast<float>(value);
  return true;
}

}  // namespace

uint64_t EventLanguageModel::key(std::span<const Id> ids) {
  uint64_t out = 0;
  for (Id id : ids) out = (out << 16) | id;
  return out;
}

const EventLanguageModel::Entry* EventLanguageModel::find(std::span<const Id> ids) const {
  const uint64_t wanted = key(ids);
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), wanted,
                                      [](const Entry& entry, uint64_t k) { return entry.key < k; });
  return found == entries_.end() || found->key != wanted ? nullptr : &*found;
}

EventLanguageModel::Id EventLanguageModel::id(std::string_view word) const {
  const auto found = ids_.find(word);
  return found == ids_.end() ? kUnknown : found->second;
}

double EventLanguageModel::score(std::span<const Id> history, Id word) const {
  const size_t keep = order_ > 1 ? static_cast<size_t>(order_ - 1) : 0;
  if (history.size() > keep) history = history.subspan(history.size() - keep);
  // An unknown word in the history cuts it: no n-gram reaches past it.
  for (size_t k = history.size(); k > 0; --k) {
    if (history[k - 1] == kUnknown) {
      history = history.subspan(k);
      break;
    }
  }
  std::array<Id, kMaxOrder> ids{};
  const size_t size = history.size() + 1;
  std::copy(history.begin(), history.end(), ids.begin());
  ids[history.size()] = word;
  double backOff = 0;
  for (size_t from = 0; from < size; ++from) {
    const std::span<const Id> gram(ids.data() + from, size - from);
    if (word != kUnknown) {
      if (const Entry* entry = find(gram)) return backOff + entry->log10Probability;
    }
    if (const Entry* context = find(gram.first(gram.size() - 1))) backOff += context->log10BackOff;
  }
  return backOff + kUnknownWordLog10;
}

StatusOr<EventLanguageModel> EventLanguageModel::parse(std::string_view arpa, const std::string& fileName) {
  EventLanguageModel model;
  int section = -1;  // -1 before \data\, 0 in it, n in the n-grams
  int lineNumber = 0;
  const auto error = [&](const std::string& what) {
    return Status::error(fileName + ":" + std::to_string(lineNumber) + ": " + what);
  };
  bool ended = false;
  std::vector<Id> gram;
  for (size_t start = 0; start < arpa.size() && !ended;) {
    const size_t end = std::min(arpa.find('\n', start), arpa.size());
    const std::string_view line = arpa.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    const Fields fields = fieldsOf(line);
    if (fields.count == 0) continue;
    if (fields[0] == "\\data\\") {
      section = 0;
      continue;
    }
    if (fields[0] == "\\end\\") {
      ended = true;
      continue;
    }
    if (fields[0].starts_with("\\") && fields[0].ends_with("-grams:")) {
      int n = 0;
      const std::string_view digits = fields[0].substr(1, fields[0].size() - 1 - 7);
      const auto [at, bad] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (bad != std::errc() || at != digits.data() + digits.size() || n < 1 || n != section + 1)
        return error("an n-gram section out of order: " + std::string(fields[0]));
      if (n > kMaxOrder) return error("n-grams of more than " + std::to_string(kMaxOrder) + " words");
      section = n;
      model.order_ = n;
      continue;
    }
    if (section < 0) return error("text before \\data\\");
    if (section == 0) {
      // The counts, to make room: the sections say as much again.
      if (fields[0] == "ngram" && fields.count >= 2) {
        const std::string_view count = fields.back().substr(fields.back().find('=') + 1);
        size_t n = 0;
        if (std::from_chars(count.data(), count.data() + count.size(), n).ec == std::errc() && n < (1u << 24))
          model.entries_.reserve(model.entries_.size() + n);
      }
      continue;
    }
    const size_t n = static_cast<size_t>(section);
    if (fields.count != n + 1 && fields.count != n + 2)
      return error("a " + std::to_string(n) + "-gram needs a probability, " + std::to_string(n) +
                   " words and perhaps a back-off weight");
    Entry entry;
    if (!readNumber(fields[0], entry.log10Probability) ||
        (fields.count == n + 2 && !readNumber(fields[n + 1], entry.log10BackOff)))
      return error("not a number in: " + std::string(line));
    std::vector<Id>& ids = gram;
    ids.clear();
    for (size_t k = 1; k <= n; ++k) {
      if (n == 1) {
        if (model.ids_.size() >= kMaxWords) return error("more than " + std::to_string(kMaxWords) + " words");
        const Id next = static_cast<Id>(model.ids_.size() + 1);
        if (!model.ids_.emplace(std::string(fields[k]), next).second)
          return error("a word given twice: " + std::string(fields[k]));
        ids.push_back(next);
      } else {
        const Id known = model.id(fields[k]);
        if (known == kUnknown) return error("a word without a 1-gram: " + std::string(fields[k]));
        ids.push_back(known);
      }
    }
    entry.key = key(ids);
    model.entries_.push_back(entry);
  }
  if (!ended) return Status::error(fileName + ": no \\end\\: the model is cut short.");
  if (model.order_ < 1) return Status::error(fileName + ": no n-grams.");
  // An n-gram given twice counts as it was given last.
  std::vector<Entry>& entries = model.entries_;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (kept > 0 && entries[kept - 1].key == entries[i].key) {
      entries[kept - 1] = entries[i];
    } else {
      entries[kept++] = entries[i];
    }
  }
  entries.resize(kept);
  return model;
}

StatusOr<EventLanguageModel> loadEventLanguageModel(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::error("The punctuation model " + path + " could not be read.");
  std::string text;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    in.read(text.data(), size);
  }
  if (!in || in.gcount() != size) return Status::error("The punctuation model " + path + " could not be read.");
  return EventLanguageModel::parse(text, path);
}

std::string punctuationModelPath(const std::string& dataDirectory, const std::string& localeName) {
  return dataDirectory + "/" + localeName + "/punctuation.arpa";
}

}  // namespace px
