// The transcript as users read it: one pass over the spoken words, left to
// right, each step taking one word or a run of them (a number, a time, a
// date, a name in a case style, a flag, a file name), then one pass that
// joins the parts of paths and names ("lib" "/" "main.ts", "web" "-" "app").
// Numbers are read by spoken_number.h; this pass decides which to write as
// digits. Every step reads a bounded number of words or consumes what it
// reads, so the cost grows linearly with the text.

#include "transcript/transcript_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/text.h"
#include "transcript/spoken_number.h"
#include "transcript/word_list.h"

namespace px {
namespace {

using Words = std::vector<std::string_view>;


// Words after which a number is a number to read, not a word of the sentence.
constexpr std::array<std::string_view, 31> kNumericPlaces = {
    "line",   "lines",  "port",    "ports",   "version", "versions", "step",    "steps",
    "page",   "pages",  "error",   "errors",  "code",    "issue",    "issues",  "number",
    "item",   "items",  "column",  "columns", "row",     "rows",     "chapter", "section",
    "option", "level",  "phase",   "ticket",  "status",  "pid",      "release"};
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
// Words that do not begin a file name or a path: "the dot json file" is not
// "the.json".
constexpr std::array<std::string_view, 14> kNotAFileName = {
    "a", "an", "the", "to", "in", "on", "of", "and", "or", "with", "for", "from", "at", "into"};
// Words that open a request rather than name a file or a folder: "open
// slash etc" is "open /etc", "copy dot env" is "copy .env".
constexpr std::array<std::string_view, 44> kRequestVerbs = {
    "open",   "edit",   "read",    "look",    "check",  "see",     "run",    "put",    "move",
    "copy",   "add",    "remove",  "delete",  "create", "go",      "list",   "source", "import",
    "update", "fix",    "rename",  "use",     "write",  "load",    "save",   "find",   "show",
    "print",  "change", "compile", "build",   "install", "include", "serve", "link",   "pass",
    "set",    "call",   "commit",  "push",    "try",    "make",    "bump",   "cd"};
// Words that end a name said in a case style or the words of a flag: the
// sentence goes on with them ("camel case user name in the model", "dash
// dash dry run and then commit").
constexpr std::array<std::string_view, 30> kNameEnds = {
    "a",    "an",   "the",  "to",    "in",     "on",    "of",    "and",     "or",    "with",
    "for",  "from", "at",   "into",  "as",     "by",    "is",    "are",     "was",   "then",
    "but",  "so",   "if",   "please", "instead", "flag", "flags", "option", "options", "switch"};
// Words before a case style that speak of the style, not of a name in it.
constexpr std::array<std::string_view, 8> kStyleNouns = {"the", "a",  "this", "that",
                                                         "in",  "of", "with", "is"};
// Words after which "dot" and a word name a dotfile: "the dot git folder".
constexpr std::array<std::string_view, 6> kFolderWords = {"folder", "folders", "file",
                                                          "files",  "directory", "dir"};
// Words after which "eleven forty" is a time of day.
constexpr std::array<std::string_view, 8> kTimePlaces = {"at",     "by",    "until", "till",
                                                         "before", "after", "from",  "around"};
// Words after which "may" and "march" are months.
constexpr std::array<std::string_view, 16> kDatePlaces = {
    "in",   "on",   "of",   "since", "by",   "until", "from",  "before",
    "after", "every", "next", "last", "this", "till", "early", "late"};
constexpr std::array<std::string_view, 12> kMonths = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};
constexpr std::array<std::string_view, 7> kDays = {"monday", "tuesday",  "wednesday", "thursday",
                                                   "friday", "saturday", "sunday"};
constexpr std::array<std::string_view, 5> kIForms = {"i", "i'm", "i'll", "i've", "i'd"};
// Term kinds whose name, before a small number, makes it a version ("python
// three"), and before "twenty four oh four" a release (24.04).
constexpr std::array<std::string_view, 4> kVersionedKinds = {"language", "runtime", "tool",
                                                             "library"};
// The C++ standards, written joined to the name: "C++17".
constexpr std::array<std::string_view, 7> kCppStandards = {"98", "11", "14", "17", "20", "23", "26"};

// How the names of dotfiles end, after the tool's name: ".npmrc" ("dot npm
// r c"), ".dockerignore", ".ruby-version", ".tool-versions", ".gitconfig",
// ".tmux.conf".
struct DotfileSuffix {
  std::array<std::string_view, 2> words;  // "" after the last
  std::string_view written;
};
constexpr std::array<DotfileSuffix, 6> kDotfileSuffixes = {{
    {{"r", "c"}, "rc"},
    {{"ignore", ""}, "ignore"},
    {{"config", ""}, "config"},
    {{"version", ""}, "-version"},
    {{"versions", ""}, "-versions"},
    {{"conf", ""}, ".conf"},
}};

enum class Style { camel, pascal, snake, kebab, constant };
struct StylePhrase {
  std::array<std::string_view, 3> words;  // "" after the last
  Style style;
};
constexpr std::array<StylePhrase, 8> kStylePhrases = {{
    {{"screaming", "snake", "case"}, Style::constant},
    {{"screaming", "snake", ""}, Style::constant},
    {{"camel", "case", ""}, Style::camel},
    {{"pascal", "case", ""}, Style::pascal},
    {{"snake", "case", ""}, Style::snake},
    {{"kebab", "case", ""}, Style::kebab},
    {{"constant", "case", ""}, Style::constant},
    {{"all", "caps", ""}, Style::constant},
}};

// What a written piece is, for the rules that look back at it. `slash`,
// `joiner` and `pathStart` are the spoken "slash", "underscore", "dash" and
// "tilde" / "dot" before a slash, joined to their neighbours by the second
// pass.
enum class Kind { plain, number, term, fileName, name, slash, joiner, pathStart };

struct Written {
  std::string text;
  Kind kind = Kind::plain;
  const LexiconTerm* term = nullptr;
  bool isProtected = false;  // a word of an end phrase: never joined to what is before it
  // How many spoken words it and the pieces before it were written from;
  // kInside when the piece after it was written from the same words (a
  // boundary inside a name, a number or a path).
  size_t end = 0;
};
constexpr size_t kInside = SIZE_MAX;

bool isLetter(std::string_view w) { return w.size() == 1 && w[0] >= 'a' && w[0] <= 'z'; }

bool isLowerWord(std::string_view w) {
  return !w.empty() && w[0] >= 'a' && w[0] <= 'z' && std::all_of(w.begin(), w.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

std::string capitalised(std::string_view w) {
  std::string out(w);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

std::string lowerCased(std::string_view w) {
  std::string out;
  for (char c : w) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

int hourValue(std::string_view w) {
  if (const int u = unitValue(w); u >= 1) return u;
  return w == "ten" ? 10 : w == "eleven" ? 11 : w == "twelve" ? 12 : -1;
}

// Which rules may begin at a word: most words begin none and go straight
// to the lexicon, and a number word need not be tried as a flag.
enum Rule : unsigned {
  kNumberRule = 1,  // numbers, times
  kStyleRule = 2,
  kDateRule = 4,
  kFlagRule = 8,
  kDotRule = 16,    // dotfiles, file names
  kPathRule = 32,   // "slash", "tilde", "underscore", "dash"
  kLetterRule = 64  // spellings, "v three", "a hundred"
};

unsigned rulesAt(std::string_view w) {
  static const std::unordered_map<std::string_view, unsigned> kRules = [] {
    std::unordered_map<std::string_view, unsigned> rules;
    for (std::string_view n :
         {"zero",    "one",      "two",      "three",    "four",     "five",    "six",    "seven",
          "eight",   "nine",     "ten",      "eleven",   "twelve",   "thirteen", "fourteen",
          "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen", "twenty", "thirty", "forty",
          "fifty",   "sixty",    "seventy",  "eighty",   "ninety",   "hundred", "thousand",
          "million", "billion",  "trillion"})
      rules[n] |= kNumberRule;
    for (const StylePhrase& phrase : kStylePhrases) rules[phrase.words[0]] |= kStyleRule;
    for (std::string_view month : kMonths) rules[month] |= kDateRule;
    rules["the"] |= kDateRule;
    rules["dash"] |= kFlagRule | kPathRule;
    rules["minus"] |= kFlagRule;
    rules["dot"] |= kDotRule | kPathRule;
    for (std::string_view path : {"slash", "back", "tilde", "underscore"}) rules[path] |= kPathRule;
    return rules;
  }();
  if (isLetter(w)) return kLetterRule;
  const auto found = kRules.find(w);
  return found == kRules.end() ? 0 : found->second;
}

class Formatter {
 public:
  Formatter(const Words& words, const Lexicon& lexicon)
      : words_(words), lexicon_(lexicon), longestToken_(lexicon.longestToken) {}

  std::vector<Written> run() {
    while (i_ < words_.size()) {
      const size_t before = out_.size();
      const size_t backSize = before > 0 ? out_.back().text.size() : 0;
      step();
      // The words this step read end the last piece it wrote or grew;
      // pieces it wrote before that, and one it grew, end inside them.
      if (before > 0 && (out_.size() == before || out_[before - 1].text.size() != backSize))
        out_[before - 1].end = out_.size() == before ? i_ : kInside;
      for (size_t k = before; k < out_.size(); ++k) out_[k].end = k + 1 == out_.size() ? i_ : kInside;
    }
    return joins_ ? joinParts() : std::move(out_);
  }

 private:
  void step() {
    {
      // A name of the project is written as it stands, before any rule
      // reads it, and joins a path as a file name does.
      if (isProjectName(words_[i_])) {
        out_.push_back({std::string(words_[i_++]), Kind::fileName});
        return;
      }
      if (const unsigned rules = rulesAt(words_[i_]);
          rules != 0 && (((rules & kStyleRule) && caseStyle()) || ((rules & kFlagRule) && flag()) ||
                         ((rules & kNumberRule) && clockTime()) || ((rules & kDateRule) && date()) ||
                         ((rules & kDotRule) && (dotfile() || fileName())) ||
                         ((rules & kPathRule) && pathWord()) ||
                         ((rules & (kNumberRule | kLetterRule)) && number()) ||
                         ((rules & kLetterRule) && spelledTerm())))
        return;
      const std::string_view w = words_[i_++];
      if (w[0] == 'i' && among(kIForms, w)) {
        out_.push_back({"I" + std::string(w.substr(1)), Kind::plain});
      } else if (const LexiconTerm* term = writableTerm(w)) {
        out_.push_back({term->written, Kind::term, term});
      } else if (w.ends_with("day") && among(kDays, w)) {
        out_.push_back({capitalised(w), Kind::term});
      } else {
        out_.push_back({std::string(w), Kind::plain, nullptr, isProtectedWord(lexicon_, w)});
      }
    }
  }

  std::string_view at(size_t k) const { return k < words_.size() ? words_[k] : std::string_view(); }

  // The cardinal at `k`, read once: the rules ask for it at the same word
  // several times.
  std::optional<Cardinal> cardinalAt(size_t k) const {
    Remembered& slot = cardinals_[k & 3];
    if (slot.at != k) slot = {k, readCardinal(words_, k)};
    return slot.cardinal;
  }
  bool isProtected(std::string_view w) const { return isProtectedWord(lexicon_, w); }
  // A name that is also a term of the lexicon ("json", "api") is the
  // lexicon's to write, unless it is a part of a path ("src slash api").
  bool isProjectName(std::string_view w) const {
    if (lexicon_.projectNames.empty() || lexicon_.projectNames.count(std::string(w)) == 0 ||
        isProtected(lowerCased(w))) {
      return false;
    }
    return findTerm(lexicon_, w) == nullptr || (i_ > 0 && words_[i_ - 1] == "slash") || at(i_ + 1) == "slash";
  }

  const LexiconTerm* writableTerm(std::string_view w) const {
    const LexiconTerm* term = findTerm(lexicon_, w);
    if (!term || term->written.size() > kMaxWrittenGrowth * term->token.size()) return nullptr;
    return term;
  }
  const LexiconTerm* extension(std::string_view w) const {
    const LexiconTerm* term = writableTerm(w);
    return term && isExtension(*term) ? term : nullptr;
  }
  static bool hasKind(const LexiconTerm& term, std::string_view kind) {
    return std::find(term.kinds.begin(), term.kinds.end(), kind) != term.kinds.end();
  }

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
    out_.push_back({term->written, Kind::term, term});
    i_ += length;
    return true;
  }

  // An extension at `k`, said as a word or letter by letter, the longest
  // spelling first ("c s s" css, "c c" cc, "c"), and the word after it.
  std::pair<const LexiconTerm*, size_t> extensionAt(size_t k) const {
    const auto [spelled, length] = spellingAt(k);
    if (spelled && isExtension(*spelled)) return {spelled, k + length};
    if (const LexiconTerm* term = extension(at(k))) return {term, k + 1};
    if (at(k) == "go") return {&kGoExtension, k + 1};
    return {nullptr, k};
  }
  // Go's extension is a word of an end phrase ("go ahead"), which no term
  // may be; after "dot" it is still the extension. Joined with a full stop,
  // it stays a word for the end-phrase rule.
  static inline const LexiconTerm kGoExtension{"go", "go", {"ext"}, {"go"}, 0};

  static bool isNamePart(std::string_view w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '-' || c == '.' || c == '+' || c == '#';
    });
  }

  // Whether a written piece may be the word before "dot" in a file name.
  bool isFileHead(const Written& w) const {
    if (w.kind == Kind::number || w.kind == Kind::slash || w.kind == Kind::joiner ||
        w.kind == Kind::pathStart)
      return false;
    return isNamePart(headText(w)) && !among(kNotAFileName, w.text) && w.text != "dot";
  }

  // The head of a file name as typed: a term's written form in lower case
  // ("vite.config.ts"), spaces as dashes ("docker-compose.yml"), except for
  // a named file (Dockerfile, README, Cargo).
  static std::string headText(const Written& w) {
    if (!w.term || hasKind(*w.term, "file")) return w.text;
    std::string out = lowerCased(w.text);
    std::replace(out.begin(), out.end(), ' ', '-');
    return out;
  }

  // "<word> dot <ext>", or "<word> dot <word> dot ... <ext>": the word just
  // before joined with each "dot <word>" up to the last extension; after a
  // dotfile (".env") any word: ".env.local".
  bool fileName() {
    if (words_[i_] != "dot" || out_.empty() || !isFileHead(out_.back())) return false;
    Written& before = out_.back();
    const bool dotfile = before.text[0] == '.';
    size_t lastEnd = 0;  // the word after the last extension, 0 for none
    const LexiconTerm* lastExt = nullptr;
    size_t k = i_;
    for (int parts = 0; parts < 8 && k + 1 < words_.size() && words_[k] == "dot"; ++parts) {
      const auto [ext, end] = extensionAt(k + 1);
      if (ext) {
        lastEnd = end;
        lastExt = ext;
        k = end;
      } else if (isLowerWord(words_[k + 1]) && !isProtected(words_[k + 1])) {
        if (dotfile && lastEnd == 0) lastEnd = k + 2;
        k += 2;
      } else {
        break;
      }
    }
    if (lastEnd == 0) return false;
    std::string text = headText(before);
    for (size_t j = i_; j < lastEnd;) {
      const auto [ext, end] = extensionAt(j + 1);
      std::string part = ext && end <= lastEnd ? lowerCased(ext->written) : std::string(words_[j + 1]);
      const size_t next = ext && end <= lastEnd ? end : j + 2;
      // A named file written with its extension already: "CMakeLists.txt".
      const bool doubled = next == lastEnd && ext == lastExt && text.size() > part.size() &&
                           text.compare(text.size() - part.size() - 1, part.size() + 1, "." + part) == 0;
      if (!doubled) text += "." + part;
      j = next;
    }
    before.text = std::move(text);
    before.kind = Kind::fileName;
    before.term = nullptr;
    i_ = lastEnd;
    return true;
  }

  // "dot" where no file name goes before it: a dotfile. A term written as
  // one (".npmrc", ".bash_profile"), any other term in lower case (".github",
  // ".vscode", ".env"), and any word in a path (".config"); any word that is
  // no term also before "folder" or "file" ("the dot git folder") and after
  // "source", the shell's command that reads one (".profile").
  bool dotfile() {
    if (words_[i_] != "dot" || i_ + 1 >= words_.size()) return false;
    const bool afterSlash = !out_.empty() && out_.back().kind == Kind::slash;
    if (!afterSlash && !out_.empty() && isFileHead(out_.back()) &&
        !among(kRequestVerbs, out_.back().text))
      return false;
    const std::string_view next = words_[i_ + 1];
    if (next == "slash" || next == "dot") return false;
    if (dotfileWithSuffix()) return true;
    const auto [spelled, length] = spellingAt(i_ + 1);
    const LexiconTerm* term = spelled ? spelled : writableTerm(next);
    const size_t end = spelled ? i_ + 1 + length : i_ + 2;
    std::string text;
    if (term && term->written[0] == '.') {
      text = term->written;
    } else if (term && (!isExtension(*term) || hasKind(*term, "file"))) {
      text = "." + lowerCased(term->written);
      text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    } else if ((afterSlash || at(i_ + 2) == "slash" ||
                (!term && (among(kFolderWords, at(i_ + 2)) || (i_ > 0 && words_[i_ - 1] == "source")))) &&
               isLowerWord(next) && !isProtected(next) && !among(kNotAFileName, next)) {
      text = "." + std::string(next);
    } else {
      return false;
    }
    out_.push_back({std::move(text), Kind::fileName});
    i_ = end;
    return true;
  }

  // The suffix of a dotfile's name said at `k` (kDotfileSuffixes), and its
  // words, or none.
  std::pair<std::string_view, size_t> dotfileSuffixAt(size_t k) const {
    for (const DotfileSuffix& suffix : kDotfileSuffixes) {
      const size_t length = suffix.words[1].empty() ? 1 : 2;
      if (at(k) == suffix.words[0] && (length == 1 || at(k + 1) == suffix.words[1]))
        return {suffix.written, length};
    }
    return {{}, 0};
  }

  // "dot", a tool's name said as a word or letter by letter, and the suffix
  // its dotfile takes: ".npmrc", ".vimrc" ("dot v i m r c"), ".ruby-version".
  // A term that is a dotfile of its own (".bashrc") is the lexicon's.
  bool dotfileWithSuffix() {
    size_t k = i_ + 1;
    std::string text = ".";
    if (isLetter(at(k))) {
      while (isLetter(at(k)) && !(at(k) == "r" && at(k + 1) == "c" && !isLetter(at(k + 2))) &&
             k - i_ <= longestToken_)
        text += at(k++);
    } else if (isLowerWord(at(k)) && !isProtected(at(k)) && !among(kNotAFileName, at(k))) {
      const LexiconTerm* term = writableTerm(at(k));
      if (term && term->written[0] == '.') return false;
      text += at(k++);
    }
    if (text.size() == 1) return false;
    const auto [suffix, length] = dotfileSuffixAt(k);
    if (length == 0) return false;
    text += suffix;
    out_.push_back({std::move(text), Kind::fileName});
    i_ = k + length;
    return true;
  }

  // The spoken words of paths and names, for the second pass: "slash" and
  // "back slash", "tilde" and "dot" or "dot dot" before "slash",
  // "underscore", and "dash" between two words.
  bool pathWord() {
    const std::string_view w = words_[i_];
    if (w == "slash") {
      out_.push_back({"/", Kind::slash});
      ++i_;
    } else if (w == "back" && at(i_ + 1) == "slash") {
      out_.push_back({"\\", Kind::slash});
      i_ += 2;
    } else if ((w == "tilde" || w == "dot") && at(i_ + 1) == "slash") {
      out_.push_back({w == "tilde" ? "~" : ".", Kind::pathStart});
      ++i_;
    } else if (w == "dot" && at(i_ + 1) == "dot" && at(i_ + 2) == "slash") {
      out_.push_back({"..", Kind::pathStart});
      i_ += 2;
    } else if (w == "underscore") {
      out_.push_back({"_", Kind::joiner});
      ++i_;
    } else if (w == "dash" && !out_.empty() && out_.back().kind != Kind::joiner) {
      out_.push_back({"-", Kind::joiner});
      ++i_;
    } else {
      return false;
    }
    joins_ = true;
    return true;
  }

  // Whether an end phrase begins at `k` and ends the text: its words must
  // stay words for the end-phrase rule. Without the phrases, any word of
  // one might.
  bool endPhraseAt(size_t k) const {
    if (lexicon_.endPhrases.empty()) return isProtected(at(k));
    for (const std::vector<std::string>& phrase : lexicon_.endPhrases) {
      if (k + phrase.size() != words_.size()) continue;
      bool said = true;
      for (size_t j = 0; j < phrase.size() && said; ++j) said = words_[k + j] == phrase[j];
      if (said) return true;
    }
    return false;
  }

  // A word that may be part of a name said in a case style or of a flag: a
  // word of an end phrase too ("dash dash all" --all), but not the phrase
  // that ends the text.
  bool isNameWord(size_t k) const {
    const std::string_view w = at(k);
    return isLowerWord(w) && !(isProtected(w) && endPhraseAt(k)) && !among(kNameEnds, w) &&
           !cardinalAt(k) && w != "dash" && w != "minus" && w != "dot" && w != "slash" &&
           w != "underscore";
  }

  // "camel case user name" userName, and the other styles: the words up to
  // the first that cannot be part of a name, at most six. The style's own
  // words are not written; without a name after them they stay as words.
  bool caseStyle() {
    for (const StylePhrase& phrase : kStylePhrases) {
      size_t k = i_;
      bool said = true;
      for (std::string_view w : phrase.words) {
        if (w.empty()) break;
        if (at(k) != w) {
          said = false;
          break;
        }
        ++k;
      }
      if (!said) continue;
      std::vector<std::string_view> name;
      // A name may open with "is" or "has" ("camel case is enabled"
      // isEnabled), when a word of it follows and the style is not spoken
      // of as a noun ("the camel case is wrong", "camel case is fine").
      if ((at(k) == "is" || at(k) == "has") && isNameWord(k + 1) && i_ > 0 &&
          !among(kStyleNouns, words_[i_ - 1])) {
        name.push_back(words_[k++]);
      }
      while (name.size() < 6 && isNameWord(k)) name.push_back(words_[k++]);
      if (name.empty()) return false;
      std::string text;
      for (size_t n = 0; n < name.size(); ++n) {
        switch (phrase.style) {
          case Style::camel: text += n == 0 ? std::string(name[n]) : capitalised(name[n]); break;
          case Style::pascal: text += capitalised(name[n]); break;
          case Style::snake: text += (n ? "_" : "") + std::string(name[n]); break;
          case Style::kebab: text += (n ? "-" : "") + std::string(name[n]); break;
          case Style::constant:
            if (n) text += '_';
            for (char c : name[n]) text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            break;
        }
      }
      out_.push_back({std::move(text), Kind::name});
      i_ = k;
      return true;
    }
    return false;
  }

  // "dash dash dry run" --dry-run, up to four words that may be a flag's;
  // "dash r f" -rf, up to three letters. "minus" as "dash", but not after a
  // number or a letter, where it is the operator.
  bool flag() {
    const std::string_view w = words_[i_];
    if (w != "dash" && w != "minus") return false;
    if (w == "minus" && i_ > 0 && (isLetter(words_[i_ - 1]) || cardinalAt(i_ - 1)))
      return false;
    const bool isLong = at(i_ + 1) == "dash" || at(i_ + 1) == "minus";
    size_t k = i_ + (isLong ? 2 : 1);
    std::string text = isLong ? "--" : "-";
    const size_t first = k;
    if (isLong) {
      for (; k - first < 4 && isNameWord(k); ++k) text += (k > first ? "-" : "") + std::string(words_[k]);
    } else {
      while (k - first < 3 && isLetter(at(k)) && !isProtected(at(k))) text += words_[k++];
      if (k - first == 1 && isNameWord(k)) return false;  // "dash a b" is no flag
    }
    if (k == first) return false;
    out_.push_back({std::move(text), Kind::name});
    i_ = k;
    return true;
  }

  // "at eleven forty" at 11:40, "nine a m" 9 AM, "three fifteen p m" 3:15 PM:
  // an hour and minutes after a word such as "at", or with "a m" or "p m".
  bool clockTime() {
    const int hour = hourValue(words_[i_]);
    if (hour < 0) return false;
    size_t k = i_ + 1;
    std::string minutes;
    if (at(k) == "oh" && unitValue(at(k + 1)) >= 0) {
      minutes = "0" + std::to_string(unitValue(at(k + 1)));
      k += 2;
    } else if (std::optional<Cardinal> c = cardinalAt(k);
               c && c->simple && c->value >= 10 && c->value <= 59) {
      minutes = std::to_string(c->value);
      k = c->end;
    }
    std::string meridiem;
    if ((at(k) == "a" || at(k) == "p") && at(k + 1) == "m") {
      meridiem = at(k) == "a" ? " AM" : " PM";
      k += 2;
    } else if (at(k) == "am" || at(k) == "pm") {
      meridiem = at(k) == "am" ? " AM" : " PM";
      k += 1;
    }
    const bool place = i_ > 0 && among(kTimePlaces, words_[i_ - 1]);
    if (meridiem.empty() && (minutes.empty() || !place)) return false;
    std::string text = std::to_string(hour);
    if (!minutes.empty()) text += ":" + minutes;
    out_.push_back({text + meridiem, Kind::number});
    i_ = k;
    return true;
  }

  int monthAt(size_t k) const {
    const auto m = std::find(kMonths.begin(), kMonths.end(), at(k));
    if (m == kMonths.end()) return -1;
    const int index = static_cast<int>(m - kMonths.begin());
    if (at(k) != "may" && at(k) != "march") return index;
    // "may" and "march" are also verbs: months only where a date goes.
    const bool place = k > 0 && among(kDatePlaces, words_[k - 1]);
    return place || readOrdinal(words_, k + 1) ? index : -1;
  }

  // "june fifth" June 5, "on the ninth of july" on July 9, "in april" in
  // April; a year that follows is read as a number.
  bool date() {
    if (words_[i_] == "the") {
      const std::optional<Ordinal> day = readOrdinal(words_, i_ + 1);
      if (!day || at(day->end) != "of") return false;
      const int month = monthAt(day->end + 1);
      if (month < 0) return false;
      out_.push_back({capitalised(kMonths[month]) + " " + std::to_string(day->value), Kind::term});
      i_ = day->end + 2;
      return true;
    }
    const int month = monthAt(i_);
    if (month < 0) return false;
    std::string text = capitalised(kMonths[month]);
    size_t k = i_ + 1;
    if (std::optional<Ordinal> day = readOrdinal(words_, k)) {
      text += " " + std::to_string(day->value);
      k = day->end;
    }
    out_.push_back({std::move(text), Kind::term});
    i_ = k;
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
    // A flag's value: "--jobs 4".
    if (!out_.empty() && out_.back().kind == Kind::name && out_.back().text[0] == '-') return true;
    // "the size of one of the files" is a count.
    if (among(kValueJoiners, before) && at >= 2 && among(kSettings, words_[at - 2]) && next != "of")
      return true;
    // "set the port to eighty eighty", "bump the version to three".
    if (before == "to" && at >= 2 && among(kNumericPlaces, words_[at - 2]) && next != "of") return true;
    if (among(kRangeWords, before) && out_.size() >= 2 && out_[out_.size() - 2].kind == Kind::number)
      return true;
    // After a name, "one" is the pronoun ("the python one").
    if (versionedTermBefore(at) && next != "of" && words_[at] != "one") return true;
    return false;
  }
  bool versionedTermBefore(size_t at) const {
    if (at == 0) return false;
    const LexiconTerm* term = writableTerm(words_[at - 1]);
    return term && std::any_of(term->kinds.begin(), term->kinds.end(),
                               [](const std::string& kind) { return among(kVersionedKinds, kind); });
  }

  // The end of the run of digit words ("zero" to "nine", "oh") from `k`;
  // remembered, so that a long run is read once.
  size_t digitRunEnd(size_t k) {
    if (k >= runBegin_ && k < runEnd_) return runEnd_;
    size_t end = k;
    while (end < words_.size() && digitValue(words_[end]) >= 0) ++end;
    runBegin_ = k;
    runEnd_ = end;
    return end;
  }

  // One part of a dotted number: digits said one by one ("one two seven"),
  // groups ("one ninety two"), or a cardinal ("ten").
  std::optional<DigitRun> numberPart(size_t k) {
    if (unitValue(at(k)) >= 0 && digitRunEnd(k) - k >= 2) {
      std::string digits;
      const size_t end = std::min(digitRunEnd(k), k + 3);
      for (size_t j = k; j < end; ++j) digits += static_cast<char>('0' + digitValue(words_[j]));
      return DigitRun{digits, end};
    }
    if (std::optional<Grouped> grouped = readGrouped(words_, k, true); grouped && !grouped->ohGroup)
      return DigitRun{grouped->digits, grouped->end};
    if (std::optional<Cardinal> c = cardinalAt(k)) return DigitRun{std::to_string(c->value), c->end};
    return std::nullopt;
  }

  // "ten dot one dot two dot three" 10.1.2.3, "three dot one dot four"
  // 3.1.4: numbers joined by "dot", at most six.
  std::optional<DigitRun> dottedNumber(size_t k) {
    // A part is at most four words ("one hundred and five"): no "dot" soon
    // after `k`, no dotted number.
    bool dot = false;
    for (size_t j = k + 1; j < std::min(words_.size(), k + 6) && !dot; ++j) dot = words_[j] == "dot";
    if (!dot) return std::nullopt;
    std::optional<DigitRun> first = numberPart(k);
    if (!first) return std::nullopt;
    DigitRun out = *first;
    int parts = 1;
    while (parts < 6 && at(out.end) == "dot") {
      std::optional<DigitRun> next = numberPart(out.end + 1);
      if (!next) break;
      out.digits += "." + next->digits;
      out.end = next->end;
      ++parts;
    }
    if (parts == 1) return std::nullopt;
    return out;
  }

  bool number() {
    // "v three" v3, "v two dot one" v2.1.
    if (words_[i_] == "v" && i_ + 1 < words_.size()) {
      std::optional<DigitRun> version = dottedNumber(i_ + 1);
      if (!version) {
        if (std::optional<Cardinal> c = cardinalAt(i_ + 1))
          version = DigitRun{std::to_string(c->value), c->end};
      }
      if (!version) return false;
      out_.push_back({"v" + version->digits, Kind::number});
      i_ = version->end;
      return true;
    }
    if (std::optional<DigitRun> dotted = dottedNumber(i_)) {
      out_.push_back({dotted->digits, Kind::number});
      i_ = dotted->end;
      return true;
    }
    std::optional<Cardinal> cardinal = cardinalAt(i_);
    // "a hundred and twenty": "a" is one when a number goes on after it.
    size_t begin = i_;
    if (!cardinal && words_[i_] == "a" && (at(i_ + 1) == "hundred" || at(i_ + 1) == "thousand") &&
        (at(i_ + 2) == "and" || cardinalAt(i_ + 2))) {
      std::array<std::string_view, 8> said{"one"};
      size_t n = 1;
      for (size_t j = i_ + 1; j < words_.size() && n < said.size(); ++j) said[n++] = words_[j];
      std::optional<Cardinal> c = readCardinal(std::span<const std::string_view>(said.data(), n), 0);
      if (c && c->end > 2) cardinal = Cardinal{c->value, i_ + c->end, false};
      begin = i_ + 1;
    }
    if (!cardinal) return false;
    size_t end = cardinal->end;
    std::string digits = std::to_string(cardinal->value);
    bool grouped = false;
    const bool place = numericPlaceBefore(begin, end);
    const bool mayBeAYear =
        cardinal->simple && (cardinal->value == 19 || cardinal->value == 20) && end == i_ + 1;
    std::optional<DigitRun> spelled;
    if (i_ >= noOhBefore_) {
      spelled = readOhDigits(words_, i_);
      if (!spelled) noOhBefore_ = digitRunEnd(i_);
    }
    if (spelled) {
      digits = spelled->digits;
      end = spelled->end;
    } else if (std::optional<Grouped> groups = readGrouped(words_, i_, place || mayBeAYear)) {
      digits = groups->digits;
      end = groups->end;
      grouped = true;
      // "twenty four oh four" is a release (24.04), "nineteen oh seven" a year.
      const bool year = mayBeAYear && !versionedTermBefore(i_);
      if (groups->ohGroup && digits.size() == 4 && !year) digits.insert(2, ".");
    }
    const std::string_view next = end < words_.size() ? words_[end] : std::string_view();
    if (!grouped && among(kOrdinals, next)) return false;
    bool decimals = false;
    while (end + 1 < words_.size() && words_[end] == "point") {
      std::optional<DigitRun> part = readDecimals(words_, end + 1);
      if (!part) break;
      digits += "." + part->digits;
      end = part->end;
      decimals = true;
    }
    const bool small = !grouped && cardinal->value < 10 && cardinal->end == i_ + 1 && end == cardinal->end;
    const std::string_view after = end < words_.size() ? words_[end] : std::string_view();
    if (small && !decimals && !place && !among(kUnitsOfMeasure, after)) return false;
    // Digits said one by one in a numeric place: "port eight zero eight
    // zero", "port twenty seven zero one seven".
    if (place && !decimals && (small || grouped || cardinal->simple)) {
      const size_t runEnd = std::min(digitRunEnd(end), end + 8);
      while (end < runEnd && unitValue(words_[end]) >= 0) {
        digits += static_cast<char>('0' + unitValue(words_[end]));
        ++end;
      }
    }
    if (end < words_.size() && words_[end] == "percent") {
      digits += '%';
      ++end;
    }
    // "c plus plus seventeen" C++17.
    if (!out_.empty() && out_.back().text == "C++" && among(kCppStandards, digits)) {
      out_.back().text += digits;
    } else {
      out_.push_back({digits, Kind::number});
    }
    i_ = end;
    return true;
  }

  // Whether a piece may be a part of a path or of a name joined by "_" or "-".
  static bool isPathPart(const Written& w) {
    if (w.kind == Kind::fileName) return true;
    return (w.kind == Kind::plain || w.kind == Kind::term || w.kind == Kind::number ||
            w.kind == Kind::name) &&
           !w.isProtected && isNamePart(w.text) && !among(kNotAFileName, w.text);
  }

  // The second pass: "lib" "/" "main.ts" lib/main.ts, "/" "etc" /etc, "~"
  // "/" "projects" ~/projects, "web" "-" "app" web-app, "load" "_" "config"
  // load_config. A joiner with no part after it stays a word.
  std::vector<Written> joinParts() {
    std::vector<Written> out;
    for (size_t k = 0; k < out_.size(); ++k) {
      Written& w = out_[k];
      const bool nextIsPart = k + 1 < out_.size() && isPathPart(out_[k + 1]);
      const bool nextIsSlash = k + 1 < out_.size() && out_[k + 1].kind == Kind::slash;
      if (w.kind == Kind::pathStart) {
        if (nextIsSlash) {
          out.push_back({w.text, Kind::fileName, nullptr, false, w.end});
          continue;
        }
        w.kind = Kind::plain;
        w.text = w.text == "~" ? "tilde" : w.text == "." ? "dot" : "dot dot";
      }
      if (w.kind == Kind::slash || w.kind == Kind::joiner) {
        const bool slash = w.kind == Kind::slash;
        Written* before = out.empty() ? nullptr : &out.back();
        const bool joinsBefore = before && before->kind == Kind::fileName &&
                                 (before->text.back() == '/' || before->text.back() == '\\' ||
                                  before->text == "~" || before->text == "." || before->text == "..");
        // "open slash etc" is "open /etc", but "load underscore config" load_config.
        const bool beforeIsPart =
            before && (joinsBefore ||
                       (isPathPart(*before) && !(slash && among(kRequestVerbs, before->text))));
        if (nextIsPart && (beforeIsPart || slash)) {
          std::string text = w.text + out_[k + 1].text;
          if (beforeIsPart) {
            before->text += text;
            before->kind = Kind::fileName;
            before->end = out_[k + 1].end;
          } else {
            out.push_back({std::move(text), Kind::fileName, nullptr, false, out_[k + 1].end});
          }
          ++k;
          continue;
        }
        if (slash && beforeIsPart && (before->text == "~" || before->text == "." || before->text == "..")) {
          before->text += w.text;
          before->end = w.end;
          continue;
        }
        out.push_back({slash ? (w.text == "/" ? "slash" : "back slash")
                             : (w.text == "_" ? "underscore" : "dash"),
                       Kind::plain, nullptr, false, w.end});
        continue;
      }
      out.push_back(std::move(w));
    }
    return out;
  }

  const Words& words_;
  const Lexicon& lexicon_;
  std::vector<Written> out_;
  size_t i_ = 0;
  size_t longestToken_ = 0;  // no spelling is longer
  size_t runBegin_ = 0, runEnd_ = 0;  // the last run of digit words read
  size_t noOhBefore_ = 0;  // up to here, no digits said with "oh" begin
  bool joins_ = false;     // a slash, tilde, underscore or dash to join
  struct Remembered {
    size_t at = SIZE_MAX;
    std::optional<Cardinal> cardinal;
  };
  mutable std::array<Remembered, 4> cardinals_;
};

// A term that is also an everyday word when a text begins with it ("log in
// with ...", "lock the file"): an extension and nothing else.
bool hasWordKind(const LexiconTerm& term) {
  return std::all_of(term.kinds.begin(), term.kinds.end(),
                     [](const std::string& kind) { return kind == "ext" || kind == "word"; });
}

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

namespace {

// Whether a sentence that begins with `piece` begins with a capital: a word
// does, a term, a number or a name does not ("npm install", "package.json
// is broken"), except a term that is also a common word ("log in").
bool takesCapital(const Written& piece) {
  return !piece.text.empty() && piece.text[0] >= 'a' && piece.text[0] <= 'z' &&
         (piece.kind == Kind::plain ||
          (piece.kind == Kind::term && piece.term && hasWordKind(*piece.term)));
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
  // The first letter in capitals, unless the text begins with a term, a
  // number or a name ("npm install", "package.json is broken"); a term that
  // is also a common word ("log in") is written as a word first.
  if (!written.empty() && result[0] >= 'a' && result[0] <= 'z' &&
      (written[0].kind == Kind::plain ||
       (written[0].kind == Kind::term && written[0].term && hasWordKind(*written[0].term))))
    result[0] = static_cast<char>(result[0] - 'a' + 'A');
  return result;
}

std::string formatPunctuatedTranscript(std::string_view spoken, std::span<const SpokenPause> pauses,
                                       bool endSettled, const Lexicon& lexicon,
                                       const PunctuationRules& rules, std::vector<Mark>* marksOut) {
  const std::string text = repairUtf8(spoken);
  const Words views = splitWords(text);
  std::vector<Written> written = Formatter(views, lexicon).run();
  const std::vector<std::string> words(views.begin(), views.end());
  std::vector<double> pauseAfter(words.size(), 0.0);
  for (const SpokenPause& pause : pauses)
    if (pause.words > 0 && pause.words <= words.size()) pauseAfter[pause.words - 1] = pause.seconds;
  // A mark may follow the last word of a piece, never a word inside one.
  std::vector<bool> markable(words.size(), false);
  for (const Written& w : written)
    if (w.end != kInside && w.end > 0 && w.end <= words.size()) markable[w.end - 1] = true;
  const std::unique_ptr<bool[]> markableFlags(new bool[words.size() > 0 ? words.size() : 1]);
  for (size_t k = 0; k < words.size(); ++k) markableFlags[k] = markable[k];
  const std::vector<Mark> marks =
      punctuate({words, pauseAfter, std::span<const bool>(markableFlags.get(), words.size()), endSettled},
                rules);
  if (marksOut) *marksOut = marks;

  std::string result;
  bool sentenceStart = true;
  for (const Written& w : written) {
    if (!result.empty()) result += ' ';
    const size_t at = result.size();
    result += w.text;
    if (sentenceStart && takesCapital(w)) result[at] = static_cast<char>(result[at] - 'a' + 'A');
    sentenceStart = false;
    if (w.end == kInside || w.end == 0 || w.end > marks.size()) continue;
    switch (marks[w.end - 1]) {
      case Mark::none: break;
      case Mark::comma: result += ','; break;
      case Mark::fullStop: result += '.'; sentenceStart = true; break;
      case Mark::questionMark: result += '?'; sentenceStart = true; break;
    }
  }
  return result;
}

}  // namespace px
