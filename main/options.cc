#include "main/options.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace px {

std::optional<std::string> arg(const std::vector<std::string>& args, std::string_view name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != name) continue;
    if (i + 1 < args.size()) return args[i + 1];
    return std::nullopt;
  }
  return std::nullopt;
}

Question questionIn(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help") return Question::kHelp;
    if (a == "--version") return Question::kVersion;
  }
  return Question::kNone;
}

std::string usageText() {
  return "usage: px-listen [--file AUDIO] [--silence SECONDS] [--locale ID] [--workspace DIR]\n"
         "       px-listen --help | --version\n"
         "\n"
         "Listens to the microphone, recognises speech on the device and writes the turn\n"
         "as JSON lines on standard output.\n"
         "\n"
         "  --file AUDIO       transcribe one audio file instead of listening\n"
         "  --silence SECONDS  the pause that ends a turn (default 2.2)\n"
         "  --locale ID        the recognition language (default en-US)\n"
         "  --workspace DIR    learn the file names and identifiers of the project in DIR\n"
         "  --help             print this text and exit\n"
         "  --version          print the version and exit\n"
         "\n"
         "The manual: man px-listen";
}

std::string versionText(std::string_view version) { return "px-listen " + std::string(version); }

namespace {

// A "C" locale object, made once, so that conversion does not depend on the
// user's locale (a comma as the decimal separator, for instance).
locale_t cLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<double> parseSeconds(std::string_view text) {
  if (text.empty() || isSpace(text.front())) return std::nullopt;
  // strtod stops at a NUL; a value with an embedded NUL has leftovers.
  std::string copy(text);
  if (copy.size() != std::char_traits<char>::length(copy.c_str())) return std::nullopt;
  char* end = nullptr;
  double value = strtod_l(copy.c_str(), &end, cLocale());
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

double silenceFrom(const std::optional<std::string>& value) {
  return parseSeconds(value.value_or("2.2")).value_or(kDefaultSilence);
}

std::unordered_set<std::string> continuerWords() {
  return {"and",  "or",   "but",   "so",   "because", "the",  "a",     "an",
          "to",   "with", "of",    "for",  "in",      "on",   "that",  "which",
          "then", "um",   "uh",    "like", "also",    "if",   "when",  "where",
          "my",   "your", "this",  "is",   "are",     "should", "will", "can"};
}

}  // namespace px
