// Formatting a transcript, on any bytes: the result is valid UTF-8, no longer
// than the bound, and a text that ended in an end phrase still does.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
  static const px::Lexicon lexicon = px::parseLexicon(
                                         "json\tJSON\tformat,ext\tjay son\n"
                                         "ts\tts\text\tT S\n"
                                         "readme\tREADME\tfile\tread me\n"
                                         "cplusplus\tC++\tlanguage\tc plus plus\n"
                                         "python\tPython\tlanguage\tpython\n"
                                         "id\tID\tacronym\tI D\n"
                                         "api\tAPI\tweb,acronym\tA P I\n",
                                         "fuzz.tsv", px::kEndPhrases)
                                         .value();
  static const std::unique_ptr<px::Regex> endPhrase =
      px::compileRegex(px::kEndPhrasePattern, /*caseInsensitive=*/true).value();
  const std::string spoken(reinterpret_cast<const char*>(data), size);
  const std::string written = px::formatTranscript(spoken, lexicon);
  if (px::repairUtf8(written) != written) failWith("not valid UTF-8", spoken, written);
  if (written.size() > px::maxFormattedSize(spoken.size()))
    failWith("longer than the bound", spoken, written);
  if (px::stripEndPhrase(*endPhrase, px::repairUtf8(spoken)) &&
      !px::stripEndPhrase(*endPhrase, written)) {
    failWith("the end phrase is lost", spoken, written);
  }
  return 0;
}
