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

namespace {

// `<exe dir>/../<kind>/px-listen` or `<exe dir>/<kind>/px-listen`.
std::optional<std::string> besideProgram(const std::string& executable, const char* kind) {
  if (executable.empty()) return std::nullopt;
  const std::filesystem::path folder = std::filesystem::path(executable).parent_path();
  for (const auto& candidate : {folder / ".." / kind / "px-listen", folder / kind / "px-listen"}) {
    if (isDirectory(candidate.string())) return candidate.lexically_normal().string();
  }
  return std::nullopt;
}

std::optional<std::string> runningExecutable() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    if (static_cast<size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::optional<std::string> programDataDirectoryFor(const std::string& executable) {
  return besideProgram(executable, "share");
}

std::optional<std::string> programDataDirectory() {
  const std::optional<std::string> executable = runningExecutable();
  return executable ? programDataDirectoryFor(*executable) : std::nullopt;
}

std::optional<std::string> programModuleDirectoryFor(const std::string& executable) {
  return besideProgram(executable, "lib");
}

std::optional<std::string> programModuleDirectory() {
  const std::optional<std::string> executable = runningExecutable();
  return executable ? programModuleDirectoryFor(*executable) : std::nullopt;
}

}  // namespace px
