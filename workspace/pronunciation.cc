/*
 * Rewrites flite's phones one by one into the engine's spelling and joins them with spaces. One
 * phone outside the set empties the whole result, so a word never gets a partial pronunciation.
 */
#include "workspace/pronunciation.h"

#include <array>

namespace px {

std::string enginePhones(const std::vector<std::string>& flitePhones) {
  // The engine's phone set (the CMU dictionary's, without stress).
  static constexpr std::array<std::string_view, 39> kPhones = {
      "AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH", "EH", "ER", "EY",
      "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M",  "N",  "NG", "OW", "OY",
      "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};
  std::string out;
  for (const std::string& phone : flitePhones) {
    std::string upper;
    for (char c : phone) {
      // Dropping digits first lets "ax0" become "AX" and then "AH" below.
      if (c >= '0' && c <= '9') continue;  // stress
      upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // Skipped before the set is checked, since a pause would otherwise empty the result.
    if (upper == "PAU" || upper.empty()) continue;
    if (upper == "AX") upper = "AH";
    if (upper == "AXR") upper = "ER";
    bool known = false;
    for (std::string_view p : kPhones) known = known || p == upper;
    if (!known) return {};
    if (!out.empty()) out += ' ';
    out += upper;
  }
  return out;
}

}  // namespace px
