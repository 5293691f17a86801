// The end-phrase pattern against the step-by-step procedure it must agree
// with, on any bytes: the result (absent, or the text before the phrase)
// must be the same.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/end_phrase_reference.h"
#include "tests/test_util.h"
#include "turn/end_phrase.h"

namespace {

std::string shown(const std::optional<std::string>& result) {
  return result ? "\"" + px::test::escaped(*result) + "\"" : "absent";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<px::Regex> pattern =
      px::compileRegex(px::kEndPhrasePattern, /*caseInsensitive=*/true).value();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> got = px::stripEndPhrase(*pattern, text);
  const std::optional<std::string> expected = px::test::referenceStrip(text);
  if (got != expected) {
    std::fprintf(stderr, "text \"%s\": the pattern gives %s, the procedure %s\n",
                 px::test::escaped(text).c_str(), shown(got).c_str(), shown(expected).c_str());
    std::abort();
  }
  return 0;
}
