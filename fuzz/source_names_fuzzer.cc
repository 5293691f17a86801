// The names a source file declares, on any bytes in any of the languages:
// the reading ends, keeps to its limit, and every name it gives is an
// identifier with a letter that occurs in the text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/test_util.h"
#include "workspace/source_names.h"

namespace {

[[noreturn]] void failWith(const char* what, std::string_view text, const std::string& name) {
  std::fprintf(stderr, "%s\n  text \"%s\"\n  name \"%s\"\n", what, px::test::escaped(text).c_str(),
               px::test::escaped(name).c_str());
  std::abort();
}

bool isIdentifierByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

}  // namespace

// The first byte picks the language (kNone and the eleven languages), the
// rest is the file's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto language = static_cast<px::SourceLanguage>(data[0] % 12);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  constexpr size_t kLimit = 64;
  const std::vector<std::string> names = px::declaredNames(text, language, kLimit);
  if (names.size() > kLimit) failWith("more names than the limit", text, names.back());
  for (const std::string& name : names) {
    if (name.size() < 2) failWith("a name shorter than two bytes", text, name);
    bool letter = false;
    for (char c : name) {
      if (!isIdentifierByte(c)) failWith("a byte that is no identifier's", text, name);
      letter = letter || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    if (!letter) failWith("a name without a letter", text, name);
    if (text.find(name) == std::string_view::npos) failWith("a name that is not in the text", text, name);
  }
  return 0;
}
