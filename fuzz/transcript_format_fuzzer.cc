// Formatting a transcript, on any bytes: the result is valid UTF-8, no longer
// than the bound, a text that ended in an end phrase still does, and one
// call takes no more than a bound per byte of input (a rule that reads
// ahead over every word it meets again would break it on long runs).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "platform/text.h"
#include "transcript/lexicon.h"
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
  return 0;
}
