// The word rule and the required pause on any text and any base pause: words
// are non-empty runs of word characters that split the same way again when
// joined by line feeds (not by spaces: a word may begin with a combining
// mark, which would join a space into one character), and
// the pause is the base, doubled after a continuer, plus the bonus for a
// short utterance.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/options.h"
#include "platform/text.h"
#include "tests/test_util.h"
#include "turn/silence_timer.h"

namespace {

[[noreturn]] void fault(const std::string& text, const char* what) {
  std::fprintf(stderr, "text \"%s\": %s\n", px::test::escaped(text).c_str(), what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unordered_set<std::string> continuers = px::continuerWords();
  FuzzedDataProvider input(data, size);
  const double silence = input.ConsumeFloatingPoint<double>();
  const std::string text = px::repairUtf8(input.ConsumeRemainingBytesAsString());

  const std::vector<std::string> list = px::words(text);
  std::string joined;
  for (const std::string& word : list) {
    if (word.empty()) fault(text, "an empty word");
    for (const std::string& character : px::graphemeClusters(word)) {
      if (!px::isWordCharacter(character)) fault(text, "a word holds a character that is not a word character");
    }
    if (!joined.empty()) joined += '\n';
    joined += word;
  }
  if (px::words(joined) != list) fault(text, "the words split differently once joined by line feeds");

  const double pause = px::requiredPause(text, silence, continuers);
  double expected = silence;
  if (!list.empty() && continuers.count(list.back())) expected += silence;
  if (list.size() < px::kShortUtteranceWords) expected += px::kShortUtteranceBonus;
  if (std::isnan(expected) ? !std::isnan(pause) : pause != expected) {
    fault(text, "the required pause is not the base, doubled after a continuer, plus the bonus");
  }
  return 0;
}
