// Unicode text services: regular expressions, case mapping, grapheme
// clusters, character properties, canonical equivalence, trimming, UTF-8
// repair and locales. Text is UTF-8 in std::string throughout the program.
//
// All functions may be called from any thread. A compiled `Regex` is
// immutable; `firstMatch` may be called from several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace px {

struct Match {
  size_t begin = 0;  // byte offsets into the searched UTF-8 text
  size_t end = 0;
};

class Regex {
 public:
  virtual ~Regex() = default;
  // The leftmost match in the whole of `text`, or absent.
  virtual std::optional<Match> firstMatch(std::string_view text) const = 0;
};

// Compiles `pattern` (ICU syntax), or says why it cannot be compiled.
StatusOr<std::unique_ptr<Regex>> compileRegex(std::string_view pattern, bool caseInsensitive);

// Full default lower-case mapping, independent of any locale.
std::string toLowerCase(std::string_view text);

// The extended grapheme clusters of `text`, in order.
std::vector<std::string> graphemeClusters(std::string_view text);

// The first code point of a UTF-8 string (U+FFFD for an empty or bad one).
char32_t firstCodePoint(std::string_view text);

// The Unicode Alphabetic property.
bool isAlphabetic(char32_t c);

// Canonical equivalence: both texts normalise to the same NFD form.
bool canonicallyEqual(std::string_view a, std::string_view b);

// Removes U+0009 and every character of general category Zs from both ends.
std::string trimSpacesAndTabs(std::string_view text);

// Valid UTF-8: every byte sequence that is not valid UTF-8 is replaced by U+FFFD.
std::string repairUtf8(std::string_view bytes);

// A locale made from an identifier. `identifier` is kept as given; language
// and region are the locale service's reading of it, lower case ("en", "us"),
// either possibly empty.
struct Locale {
  std::string identifier;
  std::string language;
  std::string region;
};
Locale makeLocale(std::string_view identifier);

}  // namespace px
