#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/data_directory.h"

namespace px {

bool isDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<std::string> programDataDirectoryFor(const std::string& executable) {
  if (executable.empty()) return std::nullopt;
  const std::filesystem::path folder = std::filesystem::path(executable).parent_path();
  for (const auto& candidate : {folder / ".." / "share" / "px-listen", folder / "share" / "px-listen"}) {
    if (isDirectory(candidate.string())) return candidate.lexically_normal().string();
  }
  return std::nullopt;
}

std::optional<std::string> programDataDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    if (static_cast<size_t>(length) < buffer.size()) {
      return programDataDirectoryFor(std::string(buffer.data(), static_cast<size_t>(length)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace px
