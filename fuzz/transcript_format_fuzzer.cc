// Formatting a transcript, on any bytes: the result is valid UTF-8, no longer
// than the bound, a text that ended in an end phrase still does, and one
// call takes no more than a bound per byte of input (a rule that reads
// ahead over every word it meets again would break it on long runs).
//
// The same text punctuated, as a live request's is, with pauses drawn from
// its own bytes (so that the fuzzer steers them by what it writes) and a
// small model over words and events that favours marks: valid UTF-8, no
// longer than the plain bound plus one mark a word, the same written pieces
// as without punctuation but for a mark after one and a capital on its first
// letter, a text that ended in an end phrase still does, leaving the same
// words before it, and within the same bound of time.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "transcript/event_language_model.h"
#include "transcript/lexicon.h"
#include "transcript/punctuation.h"
#include "transcript/transcript_format.h"
#include "tests/test_util.h"
#include "turn/end_phrase.h"

namespace {

[[noreturn]] void failWith(const std::string& what, const std::string& spoken,
                           const std::string& written) {
  std::fprintf(stderr, "%s\n  spoken  \"%s\"\n  written \"%s\"\n", what.c_str(),
               px::test::escaped(spoken).c_str(), px::test::escaped(written).c_str());
  std::abort();
}

// Marks are likely after any word, more so before "why" and "can" and
// after "over"; "please" leaves the clause open. Words it does not know back
// off to their unigram, as the real model's do.
constexpr std::string_view kEventArpa =
    "\\data\\\n"
    "ngram 1=10\n"
    "ngram 2=8\n"
    "\n"
    "\\1-grams:\n"
    "-1.0\t<s>\t-0.3\n"
    "-1.0\t</s>\n"
    "-0.6\t.PERIOD\t-0.2\n"
    "-0.7\t,COMMA\t-0.2\n"
    "-1.2\twhy\t-0.1\n"
    "-1.2\tcan\t-0.1\n"
    "-1.3\tyou\n"
    "-1.1\tover\t-0.1\n"
    "-1.4\tplease\n"
    "-1.5\tit\t-0.2\n"
    "\n"
    "\\2-grams:\n"
    "-0.2\t.PERIOD why\n"
    "-0.3\t.PERIOD can\n"
    "-0.2\tcan you\n"
    "-0.1\tover .PERIOD\n"
    "-0.4\t,COMMA over\n"
    "-0.3\tit .PERIOD\n"
    "-0.2\t.PERIOD </s>\n"
    "-0.5\tplease it\n"
    "\n"
    "\\end\\\n";

// Whether `punctuated` is `plain` but for a mark after a piece and a capital
// on a piece's first letter, piece by piece.
bool sameWords(const std::string& punctuated, const std::string& plain) {
  const auto pieces = [](const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
      const size_t space = std::min(text.find(' ', at), text.size());
      out.push_back(text.substr(at, space - at));
      at = space + 1;
    }
    return out;
  };
  const auto lowerFirst = [](std::string piece) {
    if (!piece.empty() && piece[0] >= 'A' && piece[0] <= 'Z') piece[0] = static_cast<char>(piece[0] - 'A' + 'a');
    return piece;
  };
  const std::vector<std::string> a = pieces(punctuated), b = pieces(plain);
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    const std::string want = lowerFirst(b[k]);
    const std::string got = lowerFirst(a[k]);
    if (got == want) continue;
    const bool marked = !got.empty() && (got.back() == '.' || got.back() == ',' || got.back() == '?');
    if (!marked || lowerFirst(got.substr(0, got.size() - 1)) != want) return false;
  }
  return true;
}

// A pause after each spoken word whose first byte is odd, as long as the
// byte's low bits say, and some that name no word at all; the text's end is
// settled when its length is even.
std::vector<px::SpokenPause> pausesOf(const std::string& spoken, size_t* words) {
  std::vector<px::SpokenPause> pauses;
  *words = 0;
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  for (size_t i = 0; i < spoken.size();) {
    while (i < spoken.size() && space(spoken[i])) ++i;
    if (i == spoken.size()) break;
    const unsigned char first = static_cast<unsigned char>(spoken[i]);
    while (i < spoken.size() && !space(spoken[i])) ++i;
    ++*words;
    if (first & 1) pauses.push_back({*words, (first >> 1 & 15) * 0.1});
  }
  pauses.push_back({0, 2.0});
  pauses.push_back({*words + 1, 2.0});
  if (spoken.size() % 2 == 0) pauses.push_back({*words, px::kPauseGoesOn});
  return pauses;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // With a project's names, among them one that is an end phrase's word.
  static const px::Lexicon lexicon = [] {
    px::Lexicon parsed = px::parseLexicon(
                                         "json\tJSON\tformat,ext\tjay son\n"
                                         "ts\tts\text\tT S\n"
                                         "readme\tREADME\tfile\tread me\n"
                                         "cplusplus\tC++\tlanguage\tc plus plus\n"
                                         "python\tPython\tlanguage\tpython\n"
                                         "id\tID\tacronym\tI D\n"
                                         "api\tAPI\tweb,acronym\tA P I\n"
                                         "npmrc\t.npmrc\tfile\tN P M R C\n"
                                         "cmakelists\tCMakeLists.txt\tfile\tc make lists\n"
                                         "txt\ttxt\text\tT X T\n"
                                         "h\th\text\th\n"
                                         "cc\tcc\text\tC C\n"
                                         "env\tenv\text,file\tE N V\n"
                                         "ubuntu\tUbuntu\truntime\tubuntu\n"
                                         "docker_compose\tDocker Compose\ttool\tdocker compose\n",
                                         "fuzz.tsv", px::kEndPhrases)
                                         .value();
    parsed.projectNames = {"fetchAvatarUrl", "src", "main.cc", "MAX_RETRIES", "over", "v2"};
    return parsed;
  }();
  // The formatter's tables are made on its first call: not one to time.
  static const bool warm = !px::formatTranscript("port thirty thirty dot slash", lexicon).empty();
  (void)warm;
  static const px::EventLanguageModel events = px::EventLanguageModel::parse(kEventArpa, "fuzz.arpa").value();
  static const px::PunctuationRules rules{&events, px::kEndPhrases, px::kEndPhraseNegations,
                                                 px::kEndPhraseNegationAdverbs};
  // Nor the punctuation's first look at a character's properties.
  static const bool warmPunctuation =
      !px::formatPunctuatedTranscript("run it x\xEF\xBF\xBDover", {}, true, lexicon, rules).empty();
  (void)warmPunctuation;
  static const std::unique_ptr<px::Regex> endPhrase =
      px::compileRegex(px::kEndPhrasePattern, /*caseInsensitive=*/true).value();
  const std::string spoken(reinterpret_cast<const char*>(data), size);
  // Processor time, so that a busy machine does not make a call late.
  const std::clock_t start = std::clock();
  const std::string written = px::formatTranscript(spoken, lexicon);
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  // Far above the cost of linear formatting under the sanitizers (well below
  // a microsecond a byte, with the sanitizers' own pauses of some
  // milliseconds), below that of reading a run of 1500 number words
  // quadratically.
  if (seconds > 0.05 + 5e-6 * static_cast<double>(size))
    failWith("slower than the bound per byte", spoken, written);
  if (px::repairUtf8(written) != written) failWith("not valid UTF-8", spoken, written);
  if (written.size() > px::maxFormattedSize(spoken.size()))
    failWith("longer than the bound", spoken, written);
  if (px::stripEndPhrase(*endPhrase, px::repairUtf8(spoken)) &&
      !px::stripEndPhrase(*endPhrase, written)) {
    failWith("the end phrase is lost", spoken, written);
  }

  size_t words = 0;
  const std::vector<px::SpokenPause> pauses = pausesOf(spoken, &words);
  const bool settled = spoken.size() % 2 == 0;
  const std::clock_t punctuatedStart = std::clock();
  const std::string punctuated = px::formatPunctuatedTranscript(spoken, pauses, settled, lexicon, rules);
  const double punctuatedSeconds = static_cast<double>(std::clock() - punctuatedStart) / CLOCKS_PER_SEC;
  // The search holds a dozen histories a word: some times the formatter's
  // cost, and still far below a quadratic one's.
  if (punctuatedSeconds > 0.1 + 2e-5 * static_cast<double>(size))
    failWith("punctuated, slower than the bound per byte", spoken, punctuated);
  if (px::repairUtf8(punctuated) != punctuated) failWith("punctuated, not valid UTF-8", spoken, punctuated);
  if (punctuated.size() > px::maxFormattedSize(spoken.size()) + words)
    failWith("punctuated, longer than the bound", spoken, punctuated);
  if (!sameWords(punctuated, written)) failWith("punctuated, the pieces changed from: " + written, spoken, punctuated);
  const std::optional<std::string> cut = px::stripEndPhrase(*endPhrase, written);
  if (cut) {
    const std::optional<std::string> punctuatedCut = px::stripEndPhrase(*endPhrase, punctuated);
    if (!punctuatedCut) failWith("punctuated, the end phrase is lost", spoken, punctuated);
    if (!sameWords(*punctuatedCut, *cut))
      failWith("punctuated, the words before the end phrase changed from: " + *cut, spoken, punctuated);
  }
  return 0;
}
