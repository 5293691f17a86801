// Small helpers shared by the tests: a scratch folder that cleans up after
// itself, a file written with its folders, a readable form of arbitrary
// bytes for failure messages, lines of a text, the final event's line, shell
// commands, the Python interpreter, and the time since a moment. Used on the
// test's thread.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace px::test {

// A temp folder removed with everything in it when this goes away.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "px-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
  }
  ~ScratchDir() {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes `text` to `path` as it is, making the folders on the way.
inline void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The final event's line for a text that JSON writes as it is.
inline std::string finalLine(const std::string& text) {
  return R"({"type":"final","text":")" + text + R"("})";
}

// Shows bytes outside printable ASCII (and the backslash) as \xNN.
inline std::string escaped(std::string_view text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The lines of `text`, without their line breaks.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs `command` with sh, its error output discarded; true when it succeeded.
inline bool runShell(const std::string& command) {
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// The Python interpreter that `python3` on PATH runs, by its own path, found
// once: where `python3` is a wrapper that picks an interpreter (a version
// manager's shim), each start through it costs more than the short scripts
// the tests run. "python3" itself when the path cannot be found.
inline const std::string& python3() {
  static const std::string path = [] {
    std::string found;
    if (FILE* pipe = popen("python3 -c 'import sys; print(sys.executable)' 2>/dev/null", "r")) {
      char buffer[4096];
      while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) found.append(buffer, n);
      if (pclose(pipe) != 0) found.clear();
    }
    while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
    return found.empty() || found.find('\'') != std::string::npos ? std::string("python3") : found;
  }();
  return path;
}

// Seconds from `start` until now, on the steady clock.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace px::test
