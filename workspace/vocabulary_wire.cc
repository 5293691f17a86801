/*
 * Turns a vocabulary into tab-separated lines and rebuilds it from them. The encoder writes one
 * scan line, then the names and pronunciations in their given order, then an end line. The decoder
 * splits the bytes into lines and fields, and gives up on the whole input at the first line that
 * doesn't fit, so a caller gets a complete vocabulary or none.
 */
#include "workspace/vocabulary_wire.h"

#include <charconv>
#include <vector>

namespace px {
namespace {

// The fields are views into `line`, so they last only as long as its bytes. Empty fields are kept
// ("a\t\tb" gives three), and the result has at least one field, which makes `f[0]` below valid.
std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  size_t begin = 0;
  for (;;) {
    const size_t end = line.find(separator, begin);
    fields.push_back(line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (end == std::string_view::npos) return fields;
    begin = end + 1;
  }
}

// The whole field must be the number: "12x", "-1", an empty field and a value too large for size_t
// all fail.
bool readNumber(std::string_view text, size_t& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

bool readNumber(std::string_view text, double& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// to_chars writes the shortest digits that read back as the same double, whatever the locale.
std::string number(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : "0";
}

}  // namespace

std::string encodeVocabulary(const WorkspaceVocabulary& v) {
  const ScanReport& s = v.scan;
  // Eight values after the kind make the nine fields that decodeVocabulary expects, in this order.
  std::string out = "scan\t" + std::to_string(s.git ? 1 : 0) + "\t" + std::to_string(s.entries) + "\t" +
                    std::to_string(s.files) + "\t" + std::to_string(s.folders) + "\t" +
                    std::to_string(s.filesRead) + "\t" + std::to_string(s.bytesRead) + "\t" +
                    std::to_string(s.cutShort ? 1 : 0) + "\t" + number(s.seconds) + "\n";
  for (const auto& [name, forms] : v.names) {
    out += "name\t" + name;
    for (const std::string& form : forms) out += "\t" + form;
    out += "\n";
  }
  for (const WordPhones& p : v.pronunciations) out += "phones\t" + p.word + "\t" + p.phones + "\n";
  out += "end\n";
  return out;
}

std::optional<WorkspaceVocabulary> decodeVocabulary(std::string_view bytes) {
  WorkspaceVocabulary v;
  bool scanned = false;
  bool ended = false;
  for (std::string_view line : split(bytes, '\n')) {
    // The line break after "end" leaves an empty last piece.
    if (line.empty()) continue;
    if (ended) return std::nullopt;  // nothing follows the end
    const std::vector<std::string_view> f = split(line, '\t');
    const std::string_view kind = f[0];
    // A second scan line fails this test and ends in the rejecting branch.
    if (kind == "scan" && f.size() == 9 && !scanned) {
      ScanReport& s = v.scan;
      size_t git = 0, cut = 0;
      if (!readNumber(f[1], git) || !readNumber(f[2], s.entries) || !readNumber(f[3], s.files) ||
          !readNumber(f[4], s.folders) || !readNumber(f[5], s.filesRead) || !readNumber(f[6], s.bytesRead) ||
          !readNumber(f[7], cut) || !readNumber(f[8], s.seconds)) {
        return std::nullopt;
      }
      s.git = git != 0;
      s.cutShort = cut != 0;
      scanned = true;
    } else if (kind == "name" && f.size() >= 3 && !f[1].empty()) {
      std::vector<std::string> forms(f.begin() + 2, f.end());
      v.names.emplace_back(std::string(f[1]), std::move(forms));
    } else if (kind == "phones" && f.size() == 3 && !f[1].empty() && !f[2].empty()) {
      v.pronunciations.push_back({std::string(f[1]), std::string(f[2])});
    } else if (kind == "end" && f.size() == 1) {
      ended = true;
    } else {
      return std::nullopt;
    }
  }
  // Without the end line, a copy cut between two lines would pass as whole.
  if (!scanned || !ended) return std::nullopt;
  return v;
}

}  // namespace px
