/*
 * Three independent, stateless checks on what a scan meets: a folder's name, the first bytes of a
 * file, and whether a name is well-formed UTF-8 without control characters.
 */
#include "workspace/scan_rules.h"

#include <array>

namespace px {

bool isSkippedFolder(std::string_view name) {
  if (name.empty() || name.front() == '.') return true;
  static constexpr std::array<std::string_view, 20> kSkipped = {
      "node_modules", "bower_components", "jspm_packages", "vendor", "third_party", "build",
      "builds", "dist", "out", "target", "obj", "__pycache__", "venv",
      "site-packages", "coverage", "Pods", "DerivedData", "CMakeFiles", "cmake-build-debug",
      "cmake-build-release"};
  for (std::string_view skipped : kSkipped) {
    if (name == skipped) return true;
  }
  // build-asan, build-release, ...
  return name.substr(0, 6) == "build-";
}

bool looksBinary(std::string_view head) {
  // A shorter `head` is searched whole; a zero byte past the first 8000 goes unnoticed.
  return head.substr(0, 8000).find('\0') != std::string_view::npos;
}

bool isUsableName(std::string_view name) {
  size_t i = 0;
  while (i < name.size()) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // `min` is the smallest code point that needs this length, so overlong forms fail: C0 80
    // decodes to 0, below 0x80.
    size_t length = 0;
    unsigned min = 0;
    unsigned value = 0;
    if ((c & 0xe0) == 0xc0) {
      length = 2, min = 0x80, value = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      length = 3, min = 0x800, value = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      length = 4, min = 0x10000, value = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the name is refused before its missing bytes are read.
    if (i + length > name.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto d = static_cast<unsigned char>(name[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
      value = (value << 6) | (d & 0x3f);
    }
    if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return false;
    i += length;
  }
  return !name.empty();
}

}  // namespace px
