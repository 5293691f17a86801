/*
 * Words common refusals to open a path itself and falls back on the system's error text for other
 * numbers.
 */
#include "platform/system_reason.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace px {

std::string systemReason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "it does not exist";
    case EACCES:
    case EPERM:
      return "permission to read it was denied";
    case EISDIR:
      return "it is a folder, not a file";
    default: {
      std::string text = std::strerror(error);
      // Lowered to read on mid-sentence; the unsigned cast keeps tolower defined for bytes above
      // 127.
      if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return "the system reported \"" + text + "\"";
    }
  }
}

}  // namespace px
