// The transcript as users read it: one pass over the spoken words, left to
// right, each step taking one word or a run of them (a number, a file name).
// Numbers are read by spoken_number.h; this pass decides which to write as
// digits.

#include "transcript/transcript_format.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/text.h"
#include "transcript/spoken_number.h"

namespace px {
namespace {

using Words = std::vector<std::string_view>;

template <size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// Words after which a number is a number to read, not a word of the sentence.
constexpr std::array<std::string_view, 28> kNumericPlaces = {
    "line",   "lines",  "port",    "ports",   "version", "versions", "step",    "steps",
    "page",   "pages",  "error",   "errors",  "code",    "issue",    "issues",  "number",
    "item",   "items",  "column",  "columns", "row",     "rows",     "chapter", "section",
    "option", "level",  "phase",   "ticket"};
// Settings whose value, after one of kValueJoiners, is a number to read:
// "a batch size of eight", "the max is three".
constexpr std::array<std::string_view, 17> kSettings = {
    "limit", "limits",  "size",   "timeout", "max",       "maximum",  "min",     "minimum",
    "depth", "width",   "height", "length",  "threshold", "interval", "retries", "concurrency",
    "count"};
constexpr std::array<std::string_view, 4> kValueJoiners = {"to", "of", "at", "is"};
// Words that may follow a count and are measured in it.
constexpr std::array<std::string_view, 15> kUnitsOfMeasure = {
    "seconds", "milliseconds", "microseconds", "nanoseconds", "minutes",
    "hours",   "bytes",        "kilobytes",    "megabytes",   "gigabytes",
    "terabytes", "bits",       "pixels",       "spaces",      "percent"};
// After a numeric place, a small number followed by one of these is still a
// word: "code one more time", "one by one".
constexpr std::array<std::string_view, 3> kStaysAWordBefore = {"more", "another", "by"};
// Between two numbers: the second is read as the first was ("lines 1 to 5").
constexpr std::array<std::string_view, 4> kRangeWords = {"to", "through", "or", "and"};
constexpr std::array<std::string_view, 30> kOrdinals = {
    "first",      "second",     "third",       "fourth",     "fifth",      "sixth",
    "seventh",    "eighth",     "ninth",       "tenth",      "eleventh",   "twelfth",
    "thirteenth", "fourteenth", "fifteenth",   "sixteenth",  "seventeenth", "eighteenth",
    "nineteenth", "twentieth",  "thirtieth",   "fortieth",   "fiftieth",   "sixtieth",
    "seventieth", "eightieth",  "ninetieth",   "hundredth",  "thousandth", "millionth"};
// Words that do not begin a file name: "the dot json file" is not "the.json".
constexpr std::array<std::string_view, 14> kNotAFileName = {
    "a", "an", "the", "to", "in", "on", "of", "and", "or", "with", "for", "from", "at", "into"};
constexpr std::array<std::string_view, 5> kIForms = {"i", "i'm", "i'll", "i've", "i'd"};
// Term kinds whose name, before a small number, makes it a version ("python three").
constexpr std::array<std::string_view, 4> kVersionedKinds = {"language", "runtime", "tool",
                                                             "library"};

enum class Kind { plain, number, term, fileName };

struct Written {
  std::string text;
  Kind kind = Kind::plain;
};

class Formatter {
 public:
  Formatter(const Words& words, const Lexicon& lexicon) : words_(words), lexicon_(lexicon) {
    for (const LexiconTerm& term : lexicon_.terms)
      longestToken_ = std::max(longestToken_, term.token.size());
  }

  std::vector<Written> run() {
    while (i_ < words_.size()) {
      if (fileName() || number() || spelledTerm()) continue;
      const std::string_view w = words_[i_++];
      if (among(kIForms, w)) {
        out_.push_back({"I" + std::string(w.substr(1)), Kind::plain});
      } else if (const LexiconTerm* term = writableTerm(w)) {
        out_.push_back({term->written, Kind::term});
      } else {
        out_.push_back({std::string(w), Kind::plain});
      }
    }
    return std::move(out_);
  }

 private:
  const LexiconTerm* writableTerm(std::string_view w) const {
    const LexiconTerm* term = findTerm(lexicon_, w);
    if (!term || term->written.size() > kMaxWrittenGrowth * term->token.size()) return nullptr;
    return term;
  }
  const LexiconTerm* extension(std::string_view w) const {
    const LexiconTerm* term = writableTerm(w);
    return term && isExtension(*term) ? term : nullptr;
  }

  static bool isLetter(std::string_view w) { return w.size() == 1 && w[0] >= 'a' && w[0] <= 'z'; }

  // The term that the single letters from `at` spell, two or more of them,
  // and how many: the letters joined are its token and, in capitals, one of
  // its spoken ways ("u r l" is "url", said "U R L"). The longest such run.
  std::pair<const LexiconTerm*, size_t> spellingAt(size_t at) const {
    std::pair<const LexiconTerm*, size_t> longest{nullptr, 0};
    std::string token, way;
    for (size_t j = at; j < words_.size() && isLetter(words_[j]) && j - at < longestToken_; ++j) {
      token += words_[j][0];
      if (!way.empty()) way += ' ';
      way += static_cast<char>(words_[j][0] - 'a' + 'A');
      if (j == at) continue;
      const LexiconTerm* term = writableTerm(token);
      if (term && std::find(term->spoken.begin(), term->spoken.end(), way) != term->spoken.end())
        longest = {term, j + 1 - at};
    }
    return longest;
  }

  // A term said letter by letter: "the a p i" The API. When a longer
  // spelling begins at the next letter, or one as long and this letter is a
  // word of its own ("a", "i"), this letter stays as it is: "is it a i d"
  // Is it a ID, with "ai" and "id" both terms.
  bool spelledTerm() {
    const auto [term, length] = spellingAt(i_);
    if (!term) return false;
    const size_t later = spellingAt(i_ + 1).second;
    if (later > length || (later == length && (words_[i_] == "a" || words_[i_] == "i")))
      return false;
    out_.push_back({term->written, Kind::term});
    i_ += length;
    return true;
  }

  static bool isNamePart(std::string_view w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '-';
    });
  }

  // "<word> dot <ext>", or "<word> dot <word> dot ... <ext>": the word just
  // before joined with each "dot <word>" up to the last extension term.
  bool fileName() {
    if (words_[i_] != "dot" || out_.empty()) return false;
    Written& before = out_.back();
    if (before.kind == Kind::number || !isNamePart(before.text) ||
        among(kNotAFileName, before.text) || before.text == "dot") {
      return false;
    }
    size_t last = 0;  // the last extension's index, 0 for none
    for (size_t k = i_; k + 1 < words_.size() && words_[k] == "dot"; k += 2) {
      const std::string_view part = words_[k + 1];
      if (extension(part)) {
        last = k + 1;
      } else if (part == "dot" || !isNamePart(part)) {
        break;
      }
    }
    if (last == 0) return false;
    for (size_t k = i_ + 1; k <= last; k += 2) {
      before.text += '.';
      if (k == last) {
        for (char c : extension(words_[k])->written)
          before.text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      } else {
        before.text += words_[k];
      }
    }
    before.kind = Kind::fileName;
    i_ = last + 1;
    return true;
  }

  // Whether the word before position `at` makes a small number there one
  // to read as digits.
  bool numericPlaceBefore(size_t at, size_t after) const {
    if (at == 0) return false;
    const std::string_view before = words_[at - 1];
    const std::string_view next = after < words_.size() ? words_[after] : std::string_view();
    if (among(kStaysAWordBefore, next)) return false;
    if (among(kNumericPlaces, before)) return true;
    // "the size of one of the files" is a count.
    if (among(kValueJoiners, before) && at >= 2 && among(kSettings, words_[at - 2]) && next != "of")
      return true;
    if (among(kRangeWords, before) && out_.size() >= 2 && out_[out_.size() - 2].kind == Kind::number)
      return true;
    // After a name, "one" is the pronoun ("the python one").
    if (const LexiconTerm* term = writableTerm(before); term && next != "of" && words_[at] != "one") {
      return std::any_of(term->kinds.begin(), term->kinds.end(),
                         [](const std::string& kind) { return among(kVersionedKinds, kind); });
    }
    return false;
  }

  bool number() {
    std::optional<Cardinal> cardinal = readCardinal(words_, i_);
    if (!cardinal) return false;
    size_t end = cardinal->end;
    std::string digits = std::to_string(cardinal->value);
    const bool mayBeAYear =
        cardinal->simple && (cardinal->value == 19 || cardinal->value == 20) && end == i_ + 1;
    if (std::optional<DigitRun> spelled = readOhDigits(words_, i_)) {
      digits = spelled->digits;
      end = spelled->end;
    } else if (mayBeAYear) {  // "nineteen ninety nine", "twenty twenty four"
      std::optional<Cardinal> rest = readCardinal(words_, end);
      if (rest && rest->simple && rest->value >= 10) {
        digits += std::to_string(rest->value);
        end = rest->end;
      }
    }
    const std::string_view next = end < words_.size() ? words_[end] : std::string_view();
    if (among(kOrdinals, next)) return false;
    bool decimals = false;
    while (end + 1 < words_.size() && words_[end] == "point") {
      std::optional<DigitRun> part = readDecimals(words_, end + 1);
      if (!part) break;
      digits += "." + part->digits;
      end = part->end;
      decimals = true;
    }
    const bool small = cardinal->value < 10 && cardinal->end == i_ + 1 && end == cardinal->end;
    const std::string_view after = end < words_.size() ? words_[end] : std::string_view();
    const bool numericPlace = numericPlaceBefore(i_, end);
    if (small && !decimals && !numericPlace && !among(kUnitsOfMeasure, after)) return false;
    // Digits said one by one in a numeric place: "port eight zero eight zero".
    if (small && numericPlace) {
      while (end < words_.size() && unitValue(words_[end]) >= 0) {
        digits += static_cast<char>('0' + unitValue(words_[end]));
        ++end;
      }
    }
    if (end < words_.size() && words_[end] == "percent") {
      digits += '%';
      ++end;
    }
    out_.push_back({digits, Kind::number});
    i_ = end;
    return true;
  }

  const Words& words_;
  const Lexicon& lexicon_;
  std::vector<Written> out_;
  size_t i_ = 0;
  size_t longestToken_ = 0;  // no spelling is longer
};

Words splitWords(std::string_view text) {
  Words words;
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::string formatTranscript(std::string_view spoken, const Lexicon& lexicon) {
  const std::string text = repairUtf8(spoken);
  const Words words = splitWords(text);
  std::vector<Written> written = Formatter(words, lexicon).run();
  std::string result;
  for (const Written& w : written) {
    if (!result.empty()) result += ' ';
    result += w.text;
  }
  if (!written.empty() && written[0].kind == Kind::plain && result[0] >= 'a' && result[0] <= 'z')
    result[0] = static_cast<char>(result[0] - 'a' + 'A');
  return result;
}

}  // namespace px
