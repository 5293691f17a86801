// Tests of the standard-input line reader over a pipe put in place of fd 0.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/line_reader.h"

namespace px {
namespace {

using namespace std::chrono_literals;

// Puts `fd` in place of standard input for the lifetime of the object.
class StandardInputSwap {
 public:
  explicit StandardInputSwap(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
  ~StandardInputSwap() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

void writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Feeds `chunks` into a pipe read as standard input, a pause between them so
// that each arrives in a read of its own, and collects the lines until the
// reader reports the end.
std::vector<std::string> readAllLines(const std::vector<std::string>& chunks) {
  int fds[2];
  if (pipe(fds) != 0) return {"pipe failed"};
  StandardInputSwap swap(fds[0]);
  close(fds[0]);
  std::thread writer([&chunks, out = fds[1]] {
    for (const std::string& chunk : chunks) {
      writeAll(out, chunk);
      std::this_thread::sleep_for(5ms);
    }
    close(out);
  });
  std::unique_ptr<LineReader> reader = makeStandardInputReader();
  std::vector<std::string> lines;
  while (std::optional<std::string> line = reader->readLine()) lines.push_back(*line);
  // The end stays the end.
  if (reader->readLine()) lines.push_back("<line after the end>");
  writer.join();
  return lines;
}

TEST(LineReader, SplitsLines) {
  const std::string longLine(200000, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no input", {}, {}},
      {"plain lines", {"one\ntwo\n"}, {"one", "two"}},
      {"crlf", {"one\r\ntwo\r\n"}, {"one", "two"}},
      {"only one carriage return removed", {"a\r\r\n"}, {"a\r"}},
      {"carriage return inside kept", {"a\rb\n"}, {"a\rb"}},
      {"last line without terminator", {"one\nlast"}, {"one", "last"}},
      {"last line ending in a carriage return keeps it", {"x\r"}, {"x\r"}},
      {"empty lines", {"\n\r\n\n"}, {"", "", ""}},
      {"line split across reads", {"he", "llo\nwo", "rld"}, {"hello", "world"}},
      {"crlf split across reads", {"ab\r", "\ncd\r", "\n"}, {"ab", "cd"}},
      {"several lines in one read, one in several", {"a\nb\nc", "c\n"}, {"a", "b", "cc"}},
      {"bytes passed through", {std::string("a\0b\xFF\n", 5)}, {std::string("a\0b\xFF", 4)}},
      {"long line", {longLine + "\nend"}, {longLine, "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAllLines(c.chunks), c.expected);
  }
}

void onSignal(int) {}

// A signal while the reader waits interrupts read(); the reader must go on
// waiting instead of reporting the end.
TEST(LineReader, RetriesWhenInterrupted) {
  struct sigaction action = {};
  struct sigaction previous = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: read() fails with EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    StandardInputSwap swap(fds[0]);
    close(fds[0]);
    std::unique_ptr<LineReader> reader = makeStandardInputReader();
    std::optional<std::string> first, second;
    std::atomic<bool> done{false};
    std::thread readerThread([&] {
      first = reader->readLine();
      second = reader->readLine();
      done = true;
    });
    for (int i = 0; i < 5 && !done; ++i) {
      std::this_thread::sleep_for(20ms);
      pthread_kill(readerThread.native_handle(), SIGUSR1);
    }
    writeAll(fds[1], "after signals\n");
    close(fds[1]);
    readerThread.join();
    EXPECT_EQ(first, std::optional<std::string>("after signals"));
    EXPECT_EQ(second, std::nullopt);
  }
  sigaction(SIGUSR1, &previous, nullptr);
}

TEST(LineReader, ReadErrorGivesAbsent) {
  // A descriptor open only for writing cannot be read: read() fails.
  const int writeOnly = open("/dev/null", O_WRONLY);
  ASSERT_GE(writeOnly, 0);
  StandardInputSwap swap(writeOnly);
  close(writeOnly);
  std::unique_ptr<LineReader> reader = makeStandardInputReader();
  EXPECT_EQ(reader->readLine(), std::nullopt);
  EXPECT_EQ(reader->readLine(), std::nullopt);
}

}  // namespace
}  // namespace px
