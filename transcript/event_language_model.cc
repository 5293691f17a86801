/*
 * Turns ARPA text or the compact binary form into one sorted table of n-grams, and scores words
 * against it. Both readers number the words from 1 and pack an n-gram's ids into a 64-bit key; the
 * text reader sorts the entries by that key, while the binary reader refuses entries not already
 * in order. Scoring relies on this, as it looks up ever shorter n-grams by binary search. The
 * loader picks the reader by the first bytes, and the binary writer stores the words in id order
 * so that reading them back gives the same ids.
 */
#include "transcript/event_language_model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fstream>

namespace px {
namespace {

// The fields of one line, split at blanks; `count` is how many there are,
// which may be more than the array holds (the line is then no n-gram).
struct Fields {
  // The longest line that can be an n-gram: a probability, `kMaxOrder` words and a back-off
  // weight, so 6 fields for 4 words.
  static constexpr size_t kMost = EventLanguageModel::kMaxOrder + 2;
  std::array<std::string_view, kMost> field;
  size_t count = 0;
  std::string_view operator[](size_t i) const { return field[i]; }
  // Needs at least one field: with a count of 0 the index would wrap round.
  std::string_view back() const { return field[std::min(count, kMost) - 1]; }
};

// The fields are views into `line`, so they last only as long as the text behind it. A carriage
// return counts as a blank, which lets files with CRLF line ends parse alike.
Fields fieldsOf(std::string_view line) {
  Fields fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) {
      if (fields.count < Fields::kMost) fields.field[fields.count] = line.substr(start, i - start);
      // Counted even when there is no room to store it, so that an overlong line fails the field
      // count check in `parse`.
      ++fields.count;
    }
  }
  return fields;
}

// The whole text must be a number: "-1.5x" is refused because the conversion stops before the end.
// `out` is left alone on failure.
bool readNumber(std::string_view text, float& out) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  out = static_cast<float>(value);
  return true;
}

// The compact form's header, after the magic: its fields in this order.
struct BinaryHeader {
  // `binary` writes this struct as one block and `fromBinary` reads it field by field. The two
  // agree because the fields fill 4 + 4 + 8 + 8 = 24 bytes with no padding between them; a new
  // field must keep it so.
  uint32_t order = 0;
  uint32_t words = 0;
  uint64_t wordBytes = 0;  // the words, each ended by a NUL
  uint64_t entries = 0;
};

// Copies the value's bytes as they lie in memory, so it suits only plain types without pointers.
template <typename T>
void append(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads a T at `at` and moves past it; false when the bytes end first.
template <typename T>
bool take(std::string_view bytes, size_t& at, T& value) {
  // Needs `at` to be no greater than the size, or the unsigned difference would wrap. The copy
  // below goes through memcpy because the position need not be aligned for T.
  if (bytes.size() - at < sizeof value) return false;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  at += sizeof value;
  return true;
}

}  // namespace

// The oldest word ends up in the highest bits: ids 1 and 2 give (1 << 16) | 2 = 65538. Four ids
// fill the 64 bits, and a fifth would push the first out. No ids give 0, which no stored n-gram
// has.
uint64_t EventLanguageModel::key(std::span<const Id> ids) {
  uint64_t out = 0;
  for (Id id : ids) out = (out << 16) | id;
  return out;
}

// Relies on `entries_` being sorted by key. An empty span looks for key 0 and so gives null.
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

// Tries the longest n-gram first and drops the oldest word each turn. For history a b and word c
// it looks for "a b c", then "b c", then "c", adding the back-off weight of "a b" and then of "b"
// on the way. If "a b c" is missing, "a b" backs off by -0.3 and "b c" holds -1.2, the result is
// -1.5.
double EventLanguageModel::score(std::span<const Id> history, Id word) const {
  // Besides dropping words that cannot matter, this bounds the array below: an order of 4 keeps 3
  // words, and the scored word makes 4.
  const size_t keep = order_ > 1 ? static_cast<size_t>(order_ - 1) : 0;
  if (history.size() > keep) history = history.subspan(history.size() - keep);
  // An unknown word in the history cuts it: no n-gram reaches past it.
  for (size_t k = history.size(); k > 0; --k) {
    // Searched from the newest word back, so the cut falls after the last unknown one: ids 5, 0, 7
    // leave just 7.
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
    // The context is the n-gram without its last word. A context the model lacks adds nothing, and
    // on the last turn it is empty and is never found.
    if (const Entry* context = find(gram.first(gram.size() - 1))) backOff += context->log10BackOff;
  }
  return backOff + kUnknownWordLog10;
}

// Reads the text in one pass, with `section` saying how a line is to be taken. The 1-grams have to
// come first because they give the words their ids; longer n-grams only look ids up. Sorting and
// the removal of repeats wait until all lines are in.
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
    // Without a further newline `find` gives the largest size_t, which the minimum turns into the
    // end of the text, so an unended last line is still read.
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
      // Takes off the leading backslash and the 7 characters of "-grams:", so "\2-grams:" leaves
      // "2".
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
        // "ngram 1=5" gives "5". When the last field has no '=', the failed search plus one wraps
        // to 0 and the whole field is taken, so "ngram 1 = 5" works as well.
        const std::string_view count = fields.back().substr(fields.back().find('=') + 1);
        size_t n = 0;
        // The count is only a hint for memory: a malformed one is ignored, and one of 2^24 or more
        // is not reserved for, so a wrong header cannot ask for a huge block.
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
    // A missing back-off weight stays 0, which in log10 changes nothing in a score.
    if (!readNumber(fields[0], entry.log10Probability) ||
        (fields.count == n + 2 && !readNumber(fields[n + 1], entry.log10BackOff)))
      return error("not a number in: " + std::string(line));
    std::vector<Id>& ids = gram;
    ids.clear();
    for (size_t k = 1; k <= n; ++k) {
      if (n == 1) {
        // Tested before the word is added, so the last id given is 65535, the largest that fits
        // the 16 bits a key has for it.
        if (model.ids_.size() >= kMaxWords) return error("more than " + std::to_string(kMaxWords) + " words");
        // One more than the words so far, which keeps 0 free for `kUnknown`.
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
  // Stable, so that entries with the same key stay in the order of the file and the last of them
  // is the one given last.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  // Compacts in place: `kept` never passes `i`, so no entry is overwritten before it has been
  // read.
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

std::string EventLanguageModel::binary() const {
  // The ids run from 1 to the number of words without gaps, so each word has its own slot at id -
  // 1. The views point at the map's keys.
  std::vector<std::string_view> words(ids_.size());
  for (const auto& [word, id] : ids_) words[id - 1] = word;
  std::string wordBytes;
  for (std::string_view word : words) {
    wordBytes += word;
    wordBytes += '\0';
  }
  std::string out(kBinaryMagic);
  append(out, BinaryHeader{static_cast<uint32_t>(order_), static_cast<uint32_t>(words.size()),
                           wordBytes.size(), entries_.size()});
  out += wordBytes;
  // Written field by field, 8 + 4 + 4 = 16 bytes an entry, to match `kEntryBytes` in `fromBinary`.
  for (const Entry& entry : entries_) {
    append(out, entry.key);
    append(out, entry.log10Probability);
    append(out, entry.log10BackOff);
  }
  return out;
}

// Checks the header against the real size before anything is allocated from its counts, then reads
// the words and the entries, and checks the entries last.
StatusOr<EventLanguageModel> EventLanguageModel::fromBinary(std::string_view bytes, const std::string& fileName) {
  const auto error = [&](const std::string& what) { return Status::error(fileName + ": " + what); };
  if (!bytes.starts_with(kBinaryMagic)) return error("not a punctuation model of this program.");
  size_t at = kBinaryMagic.size();
  BinaryHeader header;
  if (!take(bytes, at, header.order) || !take(bytes, at, header.words) || !take(bytes, at, header.wordBytes) ||
      !take(bytes, at, header.entries))
    return error("the model is cut short.");
  if (header.order < 1 || header.order > kMaxOrder)
    return error("n-grams of " + std::to_string(header.order) + " words");
  if (header.words > kMaxWords) return error("more than " + std::to_string(kMaxWords) + " words");
  constexpr size_t kEntryBytes = sizeof(uint64_t) + 2 * sizeof(float);
  // The order of the tests keeps the arithmetic from wrapping: the word bytes must fit before they
  // are subtracted, and the entries are bounded by a division before they are multiplied. With 100
  // bytes left and 20 of them words, exactly 80 / 16 = 5 entries pass.
  if (header.wordBytes > bytes.size() - at || header.entries > (bytes.size() - at - header.wordBytes) / kEntryBytes ||
      bytes.size() - at - header.wordBytes != header.entries * kEntryBytes)
    return error("the model's size is not what its header says.");

  EventLanguageModel model;
  model.order_ = static_cast<int>(header.order);
  std::string_view words = bytes.substr(at, header.wordBytes);
  at += header.wordBytes;
  model.ids_.reserve(header.words);
  // The ids come from the position alone, which is why `binary` writes the words in id order.
  for (uint32_t n = 0; n < header.words; ++n) {
    const size_t end = words.find('\0');
    if (end == std::string_view::npos) return error("the model's words are cut short.");
    if (!model.ids_.emplace(std::string(words.substr(0, end)), n + 1).second)
      return error("a word given twice: " + std::string(words.substr(0, end)));
    words.remove_prefix(end + 1);
  }
  if (!words.empty()) return error("more words than the header says.");

  // Sorted by key, each n-gram once, of known words and of no more words than
  // the order: what `find` needs to be right.
  model.entries_.resize(header.entries);
  for (Entry& entry : model.entries_) {
    // The results can be ignored, as the size check above has made sure that the bytes are there.
    take(bytes, at, entry.key);
    take(bytes, at, entry.log10Probability);
    take(bytes, at, entry.log10BackOff);
  }
  uint64_t previous = 0;
  for (const Entry& entry : model.entries_) {
    // Strictly rising keys rule out repeats too, and starting from 0 refuses an empty n-gram.
    if (entry.key <= previous) return error("n-grams out of order.");
    previous = entry.key;
    uint64_t rest = entry.key;
    // Unpacks the key from the newest word back, 16 bits at a time, so a zero id below a used one
    // is caught as `kUnknown`. With an order of 2, a key that still has bits left on the third
    // turn is refused.
    for (int n = 0; rest != 0; ++n, rest >>= 16) {
      const uint64_t id = rest & 0xffff;
      if (n >= model.order_ || id == kUnknown || id > header.words) return error("an n-gram of unknown words.");
    }
  }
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
  // Also catches a failed `tellg`: its size of -1 skips the read and cannot equal the count of 0.
  // An empty file passes here and is refused by `parse` for having no \end\.
  if (!in || in.gcount() != size) return Status::error("The punctuation model " + path + " could not be read.");
  if (std::string_view(text).starts_with(EventLanguageModel::kBinaryMagic))
    return EventLanguageModel::fromBinary(text, path);
  return EventLanguageModel::parse(text, path);
}

std::string punctuationModelPath(const std::string& dataDirectory, const std::string& localeName) {
  return dataDirectory + "/" + localeName + "/punctuation.lm";
}

}  // namespace px
