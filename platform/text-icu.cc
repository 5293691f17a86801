// Unicode text services on ICU.
//
// The program keeps text as UTF-8; ICU works on UTF-16. Where results are
// positions (regular-expression matches, grapheme clusters) the text is
// decoded once into UTF-16 together with a table from each UTF-16 index back
// to the UTF-8 byte offset it came from, so that positions map back exactly.
// Bytes that are not valid UTF-8 are read as U+FFFD, one for each maximal
// invalid subsequence, as ICU's own UTF-8 macros do.

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/text.h"

namespace px {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// ICU indexes strings with int32_t; longer texts are not handled.
bool fitsIcu(std::string_view text) {
  return text.size() < static_cast<size_t>(INT32_MAX / 2);
}

// Decodes the code point at `*offset` and advances past it; an invalid
// sequence reads as a negative value.
UChar32 nextCodePoint(std::string_view text, int32_t* offset) {
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), *offset,
          static_cast<int32_t>(text.size()), c);
  return c;
}

// UTF-16 text with, for each UTF-16 index (and one past the end), the byte
// offset in the UTF-8 source of the code point that starts there.
struct Utf16Text {
  icu::UnicodeString units;
  std::vector<size_t> byteOffsets;

  size_t byteOffset(int32_t index) const {
    if (index < 0) return 0;
    if (static_cast<size_t>(index) >= byteOffsets.size()) return byteOffsets.back();
    return byteOffsets[static_cast<size_t>(index)];
  }
};

Utf16Text decodeWithOffsets(std::string_view text) {
  Utf16Text result;
  result.byteOffsets.reserve(text.size() + 1);
  int32_t offset = 0;
  const auto length = static_cast<int32_t>(text.size());
  while (offset < length) {
    const int32_t start = offset;
    UChar32 c = nextCodePoint(text, &offset);
    if (c < 0) c = kReplacement;
    result.units.append(c);
    for (int32_t i = 0; i < U16_LENGTH(c); ++i) {
      result.byteOffsets.push_back(static_cast<size_t>(start));
    }
  }
  result.byteOffsets.push_back(text.size());
  return result;
}

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string asciiLower(std::string s) {
  for (char& ch : s) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return s;
}

bool isTrimmed(UChar32 c) {
  return c == 0x0009 || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR);
}

class IcuRegex final : public Regex {
 public:
  explicit IcuRegex(std::unique_ptr<icu::RegexPattern> pattern) : pattern_(std::move(pattern)) {}

  std::optional<Match> firstMatch(std::string_view text) const override {
    if (!fitsIcu(text)) return std::nullopt;
    const Utf16Text input = decodeWithOffsets(text);
    UErrorCode status = U_ZERO_ERROR;
    // A matcher holds the search state, so each call has its own; the
    // pattern itself is shared and immutable.
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input.units, status));
    if (U_FAILURE(status) || !matcher) return std::nullopt;
    if (!matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    const int32_t begin = matcher->start(status);
    const int32_t end = matcher->end(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Match{input.byteOffset(begin), input.byteOffset(end)};
  }

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

}  // namespace

StatusOr<std::unique_ptr<Regex>> compileRegex(std::string_view pattern, bool caseInsensitive) {
  if (!fitsIcu(pattern)) return Status::error("The pattern is too long.");
  UParseError parseError{};
  UErrorCode status = U_ZERO_ERROR;
  const uint32_t flags = caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(),
                                                    static_cast<int32_t>(pattern.size()))),
      flags, parseError, status));
  if (U_FAILURE(status) || !compiled) {
    return Status::error("The pattern could not be compiled (" + std::string(u_errorName(status)) +
                         " at line " + std::to_string(parseError.line) + ", offset " +
                         std::to_string(parseError.offset) + ").");
  }
  return std::unique_ptr<Regex>(std::make_unique<IcuRegex>(std::move(compiled)));
}

std::string toLowerCase(std::string_view text) {
  if (!fitsIcu(text)) return std::string(text);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  return toUtf8(s);
}

std::vector<std::string> graphemeClusters(std::string_view text) {
  std::vector<std::string> clusters;
  if (text.empty()) return clusters;
  if (!fitsIcu(text)) return {std::string(text)};
  const Utf16Text input = decodeWithOffsets(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !breaks) {
    // Without break rules, each code point stands alone.
    int32_t offset = 0;
    while (offset < static_cast<int32_t>(text.size())) {
      const int32_t start = offset;
      nextCodePoint(text, &offset);
      clusters.emplace_back(text.substr(static_cast<size_t>(start),
                                        static_cast<size_t>(offset - start)));
    }
    return clusters;
  }
  breaks->setText(input.units);
  int32_t start = breaks->first();
  for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
       start = end, end = breaks->next()) {
    const size_t from = input.byteOffset(start);
    const size_t to = input.byteOffset(end);
    clusters.emplace_back(text.substr(from, to - from));
  }
  return clusters;
}

char32_t firstCodePoint(std::string_view text) {
  if (text.empty()) return kReplacement;
  int32_t offset = 0;
  const UChar32 c = nextCodePoint(text.substr(0, std::min<size_t>(text.size(), 4)), &offset);
  return c < 0 ? kReplacement : static_cast<char32_t>(c);
}

bool isAlphabetic(char32_t c) {
  if (c > 0x10FFFF) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (!fitsIcu(a) || !fitsIcu(b)) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status) || !nfd) return false;
  const auto decode = [](std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  };
  const icu::UnicodeString na = nfd->normalize(decode(a), status);
  const icu::UnicodeString nb = nfd->normalize(decode(b), status);
  return U_SUCCESS(status) && na == nb;
}

std::string trimSpacesAndTabs(std::string_view text) {
  if (!fitsIcu(text)) return std::string(text);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c = 0;
    U8_NEXT(bytes, next, length, c);
    if (!isTrimmed(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(bytes, begin, previous, c);
    if (!isTrimmed(c)) break;
    end = previous;
  }
  return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

std::string repairUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // ICU's offsets are int32_t, so a huge input is repaired in pieces, each
  // ending before a byte that can start a sequence, so that no sequence is cut.
  constexpr size_t kPiece = size_t{1} << 30;
  while (!bytes.empty()) {
    size_t size = std::min(bytes.size(), kPiece);
    for (int back = 0; back < 3 && size < bytes.size() && size > 1 &&
                       (static_cast<uint8_t>(bytes[size]) & 0xC0) == 0x80;
         ++back) {
      --size;
    }
    const std::string_view piece = bytes.substr(0, size);
    int32_t offset = 0;
    while (offset < static_cast<int32_t>(piece.size())) {
      const int32_t start = offset;
      if (nextCodePoint(piece, &offset) < 0) {
        out.append(kReplacementUtf8);
      } else {
        out.append(piece.substr(static_cast<size_t>(start), static_cast<size_t>(offset - start)));
      }
    }
    bytes.remove_prefix(size);
  }
  return out;
}

Locale makeLocale(std::string_view identifier) {
  Locale result;
  result.identifier = std::string(identifier);
  std::string name(identifier);
  // A POSIX code set ("en_US.UTF-8") says nothing about the locale.
  if (const size_t dot = name.find('.'); dot != std::string::npos) {
    name.erase(dot, name.find('@', dot) - dot);
  }
  icu::Locale locale;
  bool read = false;
  if (name.find('-') != std::string::npos && name.find_first_of("_@") == std::string::npos) {
    // A BCP 47 tag ("en-US", "zh-Hant-TW", "de-DE-u-co-phonebk").
    UErrorCode status = U_ZERO_ERROR;
    locale = icu::Locale::forLanguageTag(name, status);
    read = U_SUCCESS(status) && !locale.isBogus() && *locale.getLanguage() != '\0';
  }
  if (!read) {
    // ICU's own form ("en_US"), with hyphens taken as separators too.
    for (char& ch : name) {
      if (ch == '-') ch = '_';
    }
    locale = icu::Locale(name.c_str());
    if (locale.isBogus()) return result;
  }
  result.language = asciiLower(locale.getLanguage());
  result.region = asciiLower(locale.getCountry());
  return result;
}

}  // namespace px
