// Tests of the ICU text services: regular expressions and their byte
// offsets, case mapping, grapheme clusters, properties, canonical
// equivalence, trimming, UTF-8 repair and locales.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/test_util.h"
#include "platform/text.h"

namespace px {
namespace {

using test::escaped;

// Offsets are UTF-8 byte positions, begin included and end not. For "x" after the emoji the answer
// is 4 to 5, because the emoji takes four bytes, although it is two units in UTF-16.
struct RegexCase {
  const char* name;
  std::string pattern;
  bool caseInsensitive;
  std::string text;
  std::optional<Match> expected;
};

TEST(TextIcuRegex, FirstMatchGivesUtf8ByteOffsets) {
  // Some literals are split before a letter such as b, because a hex escape takes every hex digit
  // that follows it and b is one.
  const std::vector<RegexCase> cases = {
      {"ascii", "b+", false, "abbc", Match{1, 3}},
      {"after two-byte letters", "b+", false, "\xC3\xA4\xC3\xB6" "bb", Match{4, 6}},
      {"after a surrogate pair", "x", false, "\xF0\x9F\x98\x80x", Match{4, 5}},
      {"match is non-ascii", "\xC3\xA9+", false, "a\xC3\xA9\xC3\xA9z", Match{1, 5}},
      {"match spans an emoji", "a.b", false, "za\xF0\x9F\x98\x80" "b", Match{1, 7}},
      {"leftmost of several", "a", false, "xaxa", Match{1, 2}},
      {"empty match at start", "x*", false, "abc", Match{0, 0}},
      {"match at the very end", "c$", false, "abc", Match{2, 3}},
      {"no match", "q", false, "abc", std::nullopt},
      {"case sensitive by default", "abc", false, "ABC", std::nullopt},
      {"case insensitive when asked", "abc", true, "xABC", Match{1, 4}},
      {"case insensitive non-ascii", "\xC3\xA9t\xC3\xA9", true, "\xC3\x89T\xC3\x89", Match{0, 5}},
      {"dollar is not a line end inside", "a$", false, "a\nb", std::nullopt},
      {"caret is not a line start inside", "^b", false, "a\nb", std::nullopt},
      {"dot does not cross a line feed", "a.b", false, "a\nb", std::nullopt},
      {"bad byte read as one character", "a", false, "\xFF" "a", Match{1, 2}},
      {"bad byte matched by dot", "x.y", false, "x\xFFy", Match{0, 3}},
      {"empty text", "a?", false, "", Match{0, 0}},
  };
  for (const RegexCase& c : cases) {
    SCOPED_TRACE(c.name);
    const StatusOr<std::unique_ptr<Regex>> regex = compileRegex(c.pattern, c.caseInsensitive);
    ASSERT_TRUE(regex.ok()) << regex.status().message();
    ASSERT_NE(*regex, nullptr);
    // A byte that is not valid UTF-8 is one character to the pattern and still counts as one byte:
    // "x.y" on x, FF, y gives 0 to 3, not the longer span that a three-byte replacement character
    // would give.
    const std::optional<Match> got = (*regex)->firstMatch(c.text);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->begin, c.expected->begin);
      EXPECT_EQ(got->end, c.expected->end);
    }
  }
}

TEST(TextIcuRegex, BadPatternGivesAnErrorThatSaysWhere) {
  // An open group, a repeat whose minimum is above its maximum, a range that runs backwards and an
  // unknown property: each must be reported on compiling, not on the first match.
  for (const char* pattern : {"(", "a{2,1}", "[z-a]", "\\p{NoSuchProperty}"}) {
    for (bool caseInsensitive : {false, true}) {
      SCOPED_TRACE(std::string(pattern) + (caseInsensitive ? ", case insensitive" : ""));
      const StatusOr<std::unique_ptr<Regex>> regex = compileRegex(pattern, caseInsensitive);
      ASSERT_FALSE(regex.ok());
      const std::string message = regex.status().message();
      // rfind() with position 0 can match only at the start, so this tests the beginning of the
      // message. The name of the ICU error after U_ is left open.
      EXPECT_EQ(message.rfind("The pattern could not be compiled (U_", 0), 0u) << message;
      EXPECT_NE(message.find(" at line "), std::string::npos) << message;
    }
  }
}

struct MappingCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(TextIcu, ToLowerCaseIsTheFullRootMapping) {
  const std::vector<MappingCase> cases = {
      {"ascii", "Hello WORLD 42", "hello world 42"},
      {"latin accents", "\xC3\x80\xC3\x89\xC3\x8E", "\xC3\xA0\xC3\xA9\xC3\xAE"},
      // Full mapping of capital I with dot above: i + U+0307, in no locale.
      {"dotted capital I", "\xC4\xB0", "i\xCC\x87"},
      {"dotless i stays", "\xC4\xB1", "\xC4\xB1"},
      // Capital sigma at the end of a word becomes final sigma.
      {"final sigma", "\xCE\x91\xCE\xA3", "\xCE\xB1\xCF\x82"},
      {"sigma inside a word", "\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},
      {"capital sharp s", "\xE1\xBA\x9E", "\xC3\x9F"},
      {"cyrillic", "\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"},
      {"kelvin sign", "\xE2\x84\xAA", "k"},
      {"cjk unchanged", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"empty", "", ""},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escaped(toLowerCase(c.input)), escaped(c.expected));
  }
}

TEST(TextIcu, GraphemeClustersAreExtendedClusters) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
  };
  // The three people of the family with their two joiners are one cluster of 18 bytes, and four
  // flag letters make two clusters because they pair from the left. A bad byte comes back as it
  // was and not as U+FFFD, so in each case the clusters put together give the input again.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"ascii", "ab", {"a", "b"}},
      {"combining acute", "e\xCC\x81" "a", {"e\xCC\x81", "a"}},
      {"two combining marks", "a\xCC\x81\xCC\xA3!", {"a\xCC\x81\xCC\xA3", "!"}},
      {"crlf is one", "\r\nx", {"\r\n", "x"}},
      {"flags pair up", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
       {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"}},
      {"zwj family",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7x",
       {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "x"}},
      {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}},
      {"hangul jamo", "\xE1\x84\x80\xE1\x85\xA1", {"\xE1\x84\x80\xE1\x85\xA1"}},
      {"spacing mark joins", "\xE0\xA4\x95\xE0\xA4\xBF", {"\xE0\xA4\x95\xE0\xA4\xBF"}},
      {"bad byte kept as its own cluster", "a\xFF" "b", {"a", "\xFF", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> got = graphemeClusters(c.text);
    std::vector<std::string> gotEscaped, expectedEscaped;
    for (const auto& s : got) gotEscaped.push_back(escaped(s));
    for (const auto& s : c.expected) expectedEscaped.push_back(escaped(s));
    EXPECT_EQ(gotEscaped, expectedEscaped);
  }
}

TEST(TextIcu, FirstCodePoint) {
  // Empty text, a bad first byte and a cut sequence (two bytes of three) give U+FFFD, so a caller
  // cannot tell these from a text that begins with that character.
  const std::vector<std::pair<std::string, char32_t>> cases = {
      {"a", U'a'},          {"\xC3\xA9z", U'\u00E9'}, {"\xF0\x9F\x98\x80", U'\U0001F600'},
      {"", U'\uFFFD'},      {"\xFF" "a", U'\uFFFD'},  {"\xE2\x82", U'\uFFFD'},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(escaped(text));
    EXPECT_EQ(static_cast<uint32_t>(firstCodePoint(text)), static_cast<uint32_t>(expected));
  }
}

TEST(TextIcu, IsAlphabetic) {
  // Alphabetic is wider than letters but leaves out digits: the Roman numeral counts, and of the
  // two look-alike apostrophes U+02BC does and U+2019 does not. 0x110000 is one past the last code
  // point and is written as a number because no character literal can name it.
  const std::vector<std::pair<char32_t, bool>> cases = {
      {U'a', true},        {U'Z', true},        {U'\u00DF', true},   // sharp s
      {U'\u4E2D', true},   {U'\u3042', true},   {U'\u0E01', true},   // CJK, kana, Thai
      {U'\u216B', true},   {U'\u02BC', true},                        // Roman numeral, modifier apostrophe
      {U'0', false},       {U'\u0663', false},  {U'\uFF11', false},  // digits
      {U'\'', false},      {U'\u2019', false},  {U'_', false},       // apostrophes, low line
      {U'\u0301', false},  {U' ', false},       {U'\U0001F600', false},
      {0x110000, false},
  };
  for (const auto& [c, expected] : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c));
    EXPECT_EQ(isAlphabetic(c), expected);
  }
}

TEST(TextIcu, CanonicallyEqual) {
  struct Case {
    const char* name;
    std::string a, b;
    bool expected;
  };
  // Canonical order puts the dot below (class 220) before the acute (class 230), so both orders of
  // the two marks are equal. The fi ligature has only a compatibility mapping and stays different
  // from "fi".
  const std::vector<Case> cases = {
      {"precomposed vs combining", "\xC3\xA9", "e\xCC\x81", true},
      {"angstrom sign", "\xE2\x84\xAB", "A\xCC\x8A", true},
      {"mark order is canonical", "a\xCC\x81\xCC\xA3", "a\xCC\xA3\xCC\x81", true},
      {"inside longer text", "caf\xC3\xA9!", "cafe\xCC\x81!", true},
      {"accent differs", "\xC3\xA9", "e", false},
      {"compatibility only", "\xEF\xAC\x81", "fi", false},
      {"case differs", "A", "a", false},
      {"both empty", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canonicallyEqual(c.a, c.b), c.expected);
    EXPECT_EQ(canonicallyEqual(c.b, c.a), c.expected);
  }
}

TEST(TextIcu, TrimSpacesAndTabsRemovesOnlyTabsAndSpaceSeparators) {
  // Trimming goes inward from each end and stops at the first character that is neither a tab nor
  // a space separator. In the case that stops at a line feed the outer spaces and tabs go, but the
  // spaces between the line feeds and x stay. The zero width space and U+180E are format
  // characters and so are kept.
  const std::vector<MappingCase> cases = {
      {"spaces and tabs", " \t x y \t ", "x y"},
      {"inner space kept", "a \t b", "a \t b"},
      {"no-break space", "\xC2\xA0x\xC2\xA0", "x"},
      {"ogham space", "\xE1\x9A\x80x", "x"},
      {"en quad to hair space", "\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\x85", "x"},
      {"narrow no-break and math space", "\xE2\x80\xAFx\xE2\x81\x9F", "x"},
      {"ideographic space", "\xE3\x80\x80x\xE3\x80\x80", "x"},
      {"line feed kept", "\nx\n", "\nx\n"},
      {"carriage return kept", "\rx", "\rx"},
      {"next line kept", "\xC2\x85x", "\xC2\x85x"},
      {"line separator kept", "x\xE2\x80\xA8", "x\xE2\x80\xA8"},
      {"zero width space kept", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
      {"mongolian vowel separator kept", "\xE1\xA0\x8Ex", "\xE1\xA0\x8Ex"},
      {"stops at a line feed", " \t\n x \n\t ", "\n x \n"},
      {"only spaces", " \t\xE3\x80\x80 ", ""},
      {"empty", "", ""},
      {"bad bytes kept", " \xFF ", "\xFF"},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escaped(trimSpacesAndTabs(c.input)), escaped(c.expected));
  }
}

TEST(TextIcu, RepairUtf8ReplacesEachBadSequence) {
  const std::string r = "\xEF\xBF\xBD";
  // A sequence that began well and was cut gives one mark, however many bytes it had; bytes that
  // cannot belong together give one each. So E2 82 is one, while ED A0 80 is three, because after
  // ED the second byte may be at most 9F, and F4 90 80 80 is four, because after F4 it may be at
  // most 8F. The NUL case passes a length of 3, or the text would end at the NUL.
  const std::vector<MappingCase> cases = {
      {"valid unchanged", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"empty", "", ""},
      {"stray continuation", "a\x80" "b", "a" + r + "b"},
      {"impossible byte", "\xFF", r},
      {"cut two-byte at end", "a\xC3", "a" + r},
      {"cut three-byte is one", "\xE2\x82" "a", r + "a"},
      {"cut four-byte is one", "\xF0\x9F\x98" "a", r + "a"},
      {"overlong slash", "\xC0\xAF", r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"replacement kept", r, r},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string repaired = repairUtf8(c.input);
    EXPECT_EQ(escaped(repaired), escaped(c.expected));
    // Repairing twice must change nothing more, since U+FFFD is itself valid and is kept.
    EXPECT_EQ(repairUtf8(repaired), repaired);  // the result is valid
  }
}

TEST(TextIcu, MakeLocaleReadsLanguageAndRegion) {
  struct Case {
    std::string identifier, language, region;
  };
  // The region is found past a script such as Hant or Latn, and may be digits, as in es-419. What
  // follows it, a variant, an extension, a code set or a modifier, is left out. Language and
  // region come out in lower case, while the identifier is kept as given.
  const std::vector<Case> cases = {
      {"en-US", "en", "us"},   {"en_US", "en", "us"},      {"en-us", "en", "us"},
      {"EN_us", "en", "us"},   {"de", "de", ""},           {"pt_BR", "pt", "br"},
      {"zh-Hant-TW", "zh", "tw"}, {"sr_Latn_RS", "sr", "rs"}, {"es-419", "es", "419"},
      {"de-DE-u-co-phonebk", "de", "de"}, {"en_US.UTF-8", "en", "us"},
      {"fr_CA.UTF-8@euro", "fr", "ca"}, {"en-gb_oxendict", "en", "gb"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    const Locale locale = makeLocale(c.identifier);
    EXPECT_EQ(locale.identifier, c.identifier);
    EXPECT_EQ(locale.language, c.language);
    EXPECT_EQ(locale.region, c.region);
  }
}

}  // namespace
}  // namespace px
