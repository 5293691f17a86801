/*
 * Cuts an engine log line down to its message and words the errors that quote it. A prefix goes
 * only when it matches in full, so a line of another form keeps its words.
 */
#include "recognizer/engine_message.h"

namespace px {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The length of a leading `LEVEL: "file", line N: `, or 0 when `line` does
// not start with one.
size_t placePrefix(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && line[at] >= 'A' && line[at] <= 'Z') ++at;
  if (at == 0) return 0;
  const std::string_view rest = line.substr(at);
  if (!rest.starts_with(": \"")) return 0;
  const size_t close = rest.find('"', 3);
  if (close == std::string_view::npos) return 0;
  std::string_view after = rest.substr(close + 1);
  if (!after.starts_with(", line ")) return 0;
  // Starts past the seven characters of `, line `; still 7 after the loop means no digit followed.
  size_t digits = 7;
  while (digits < after.size() && after[digits] >= '0' && after[digits] <= '9') ++digits;
  if (digits == 7 || !after.substr(digits).starts_with(": ")) return 0;
  return at + close + 1 + digits + 2;
}

}  // namespace

std::string engineReportText(std::string_view line) {
  line.remove_prefix(placePrefix(line));
  while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
  while (!line.empty() && isSpace(line.back())) line.remove_suffix(1);
  std::string text(line);
  for (char& c : text) {
    // Without the cast, bytes of UTF-8 letters would be negative where `char` is signed, and
    // become spaces.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

Status engineFailure(const std::string& what, const std::string& report) {
  if (report.empty()) return Status::error(what + ".");
  return Status::error(what + ": the speech engine reported \"" + report + "\".");
}

Status engineStopped(const std::string& report) {
  if (report.empty()) return Status::error("The speech engine stopped.");
  return Status::error("The speech engine stopped, reporting \"" + report + "\".");
}

}  // namespace px
