// A language model over words and punctuation events: an n-gram model with
// back-off, read from the ARPA text the build writes of the punctuation
// training text (resources/corpus/punctuated.py), in which a comma is the
// token ",COMMA" and a sentence end ".PERIOD" between the words.
//
// The build parses that text once and writes the model's own compact form
// (`binary`), which the program reads at start-up without parsing: a header,
// the words in id order, then the n-grams as they are held in memory, in the
// byte order of the machine that built it.
//
// `score` gives log10 P(word | history) as the standard back-off rule does:
// the longest n-gram the model holds, after the back-off weights of the
// longer histories it lacks. A word the model does not know scores
// `kUnknownWordLog10` after the back-offs, as if it were one more word of the
// vocabulary; histories that hold it back off past it.
//
// Plain value: parsed once (on the recogniser's worker, beside the lexicon),
// then read from any thread; nothing in it changes after parsing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/status.h"

namespace px {

inline constexpr std::string_view kCommaEvent = ",COMMA";
inline constexpr std::string_view kSentenceEndEvent = ".PERIOD";
inline constexpr double kUnknownWordLog10 = -6.0;

class EventLanguageModel {
 public:
  using Id = uint32_t;
  static constexpr Id kUnknown = 0;

  // The id of `word`, kUnknown when the model does not know it.
  Id id(std::string_view word) const;
  // log10 P(word | history), history oldest first; only its last
  // `order() - 1` ids count.
  double score(std::span<const Id> history, Id word) const;
  int order() const { return order_; }
  size_t ngrams() const { return entries_.size(); }

  // The largest model it holds: n-grams of up to 4 words, of up to 65535
  // words.
  static constexpr int kMaxOrder = 4;
  static constexpr size_t kMaxWords = 65535;

  // Parses ARPA text; an error names `fileName` and the line, or says that
  // the model is larger than it holds.
  static StatusOr<EventLanguageModel> parse(std::string_view arpa, const std::string& fileName);

  // The model's compact form, and the model read back from it: an error
  // names `fileName` when the bytes are cut short, not of this form, or not
  // a model (n-grams out of order, words unknown or given twice).
  std::string binary() const;
  static StatusOr<EventLanguageModel> fromBinary(std::string_view bytes, const std::string& fileName);
  // What the compact form begins with.
  static constexpr std::string_view kBinaryMagic{"PXEVLM1\n", 8};

 private:
  struct Entry {
    uint64_t key = 0;
    float log10Probability = 0;
    float log10BackOff = 0;
  };
  // Looks words up by string_view, with no string made for the lookup.
  struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view word) const { return std::hash<std::string_view>()(word); }
  };
  // An n-gram's ids packed into one number, 16 bits each: ids start at 1,
  // so n-grams of different lengths never share a key.
  static uint64_t key(std::span<const Id> ids);
  const Entry* find(std::span<const Id> ids) const;

  int order_ = 0;
  std::unordered_map<std::string, Id, WordHash, std::equal_to<>> ids_;
  // Sorted by key: one block for the few hundred thousand n-grams of a
  // model, read by binary search.
  std::vector<Entry> entries_;
};

// Reads the model at `path`, in its compact form or as ARPA text (told apart
// by how the file begins); an error when it cannot be read or is malformed.
StatusOr<EventLanguageModel> loadEventLanguageModel(const std::string& path);

// Where a locale's punctuation model is installed, under the program's data
// folder (platform/data_directory.h); `localeName` is the engine's ("en-us").
std::string punctuationModelPath(const std::string& dataDirectory, const std::string& localeName);

}  // namespace px
