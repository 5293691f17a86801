/*
 * Scans the library's log line by line and stops at the first line that shows a truncation.
 */
#include "recognizer/sound_file.h"

#include <cstdlib>
#include <sstream>

namespace px {

bool logShowsTruncation(std::string_view log) {
  std::istringstream lines{std::string(log)};
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("ended unexpectedly") != std::string::npos) return true;
    if (line.find("> file length") != std::string::npos) return true;
    size_t colon = line.find(':');
    size_t should = line.find("(should be ");
    if (colon == std::string::npos || should == std::string::npos) continue;
    std::string chunk = line.substr(0, colon);
    if (chunk.find("data") == std::string::npos && chunk.find("SSND") == std::string::npos) {
      continue;
    }
    // For "data : 35052 (should be 19956)", strtoull skips the blank after the colon and stops at
    // the next one, giving 35052; 11 is the length of "(should be ", so the second call gives
    // 19956.
    unsigned long long claimed = std::strtoull(line.c_str() + colon + 1, nullptr, 10);
    unsigned long long actual = std::strtoull(line.c_str() + should + 11, nullptr, 10);
    if (claimed > actual && claimed != 0xffffffffull) return true;
  }
  return false;
}

}  // namespace px
