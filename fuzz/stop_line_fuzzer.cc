// Standard input through the line reader, on any bytes: the lines are the
// bytes between line feeds (one carriage return before a line feed removed,
// a last line without terminator kept), and a line is a stop line exactly
// when, read as UTF-8 with bad bytes replaced and trimmed of tabs and space
// separators, it is "stop".

#include <sys/mman.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/line_reader.h"
#include "platform/text.h"
#include "tests/test_util.h"
#include "turn/stop_command.h"

namespace {

std::vector<std::string> expectedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t newline; (newline = bytes.find('\n', start)) != std::string::npos; start = newline + 1) {
    std::string line = bytes.substr(start, newline - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

bool isTrimmed(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

bool expectedStop(const std::string& line) {
  const std::string text = px::repairUtf8(line);
  std::vector<UChar32> cps;
  for (int32_t i = 0, n = static_cast<int32_t>(text.size()); i < n;) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, n, c);
    cps.push_back(c);
  }
  size_t begin = 0, end = cps.size();
  while (begin < end && isTrimmed(cps[begin])) ++begin;
  while (end > begin && isTrimmed(cps[end - 1])) --end;
  return std::vector<UChar32>(cps.begin() + begin, cps.begin() + end) ==
         std::vector<UChar32>{'s', 't', 'o', 'p'};
}

[[noreturn]] void fault(const std::string& bytes, const std::string& what) {
  std::fprintf(stderr, "input \"%s\": %s\n", px::test::escaped(bytes).c_str(), what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const int fd = memfd_create("stdin", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  std::vector<std::string> lines;
  {
    std::unique_ptr<px::LineReader> reader = px::makeLineReader(fd);
    while (std::optional<std::string> line = reader->readLine()) lines.push_back(*line);
    if (reader->readLine()) fault(bytes, "a line after the end");
  }
  close(fd);
  if (lines != expectedLines(bytes)) fault(bytes, "the lines differ from the bytes between line feeds");
  for (const std::string& line : lines) {
    if (px::isStopLine(line) != expectedStop(line)) {
      fault(bytes, "line \"" + px::test::escaped(line) + "\" is taken wrongly for stop or not");
    }
  }
  return 0;
}
