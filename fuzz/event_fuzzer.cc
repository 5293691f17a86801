// Event writing on any bytes: `emit`, `finish` and `fail` each write exactly
// one line, of valid JSON, that parses back to the repaired text, and the
// terminal ones end with their status.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "events/event_stream.h"
#include "platform/text.h"
#include "tests/test_util.h"

namespace {

// Stands in for the real output so that one input can be checked end to end: its first byte picks
// the call, the rest becomes the text, and what was recorded here is then examined. `terminate`
// returns here, so control comes back from `finish` and `fail` to those checks.
class RecordingOutput : public px::Output {
 public:
  void writeLine(std::string_view line) override { lines.emplace_back(line); }
  void terminate(std::string_view lastLine, int s) override {
    lines.emplace_back(lastLine);
    status = s;
  }
  std::vector<std::string> lines;
  // Stays absent unless `terminate` is called, which tells an `emit` from an ending with status 0.
  std::optional<int> status;
};

[[noreturn]] void fault(const std::string& bytes, const std::string& what) {
  std::fprintf(stderr, "text \"%s\": %s\n", px::test::escaped(bytes).c_str(), what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int kind = data[0] % 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  RecordingOutput output;
  // Made anew for each input: `finish` writes nothing once `finished` is set.
  px::Process process;
  process.services.output = &output;
  const char* type = nullptr;
  const char* key = nullptr;
  std::optional<int> status;
  switch (kind) {
    case 0:
      px::emit(process, {{"type", "partial"}, {"text", text}});
      type = "partial", key = "text";
      break;
    case 1:
      px::finish(process, text);
      type = "final", key = "text", status = 0;
      break;
    default:
      px::fail(process, text);
      type = "error", key = "message", status = 1;
      break;
  }
  if (output.lines.size() != 1) fault(text, std::to_string(output.lines.size()) + " lines");
  if (output.status != status) fault(text, "the wrong exit status");
  const std::string& line = output.lines[0];
  // Unsigned, because UTF-8 bytes from 0x80 up could be negative as plain `char` and pass for
  // control characters.
  for (unsigned char c : line) {
    if (c < 0x20) fault(text, "a control character in the line: " + px::test::escaped(line));
  }
  // Without exceptions, malformed JSON gives a discarded value, which fails the `is_object` test
  // next.
  const nlohmann::json event = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!event.is_object() || event.size() != 2) fault(text, "not a two-key object: " + px::test::escaped(line));
  if (event.value("type", "") != type) fault(text, "the wrong type");
  // `contains` must come first, as `[]` on a const object requires the key to exist.
  if (!event.contains(key) || !event[key].is_string() || event[key] != px::repairUtf8(text)) {
    fault(text, "the value is not the repaired text: " + px::test::escaped(line));
  }
  return 0;
}
