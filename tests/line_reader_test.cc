// Tests of the standard-input line reader over a pipe put in place of fd 0.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/line_reader.h"
#include "tests/test_util.h"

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
  // emplace_back: GCC 12 takes push_back of this literal for a copy out of
  // bounds (-Warray-bounds) once the test headers are precompiled.
  if (reader->readLine()) lines.emplace_back("<line after the end>");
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

// Whatever the parent connects to standard input, the lines arrive, a
// non-blocking descriptor included (read(2) then says EAGAIN until data comes).
TEST(LineReader, EveryKindOfStandardInput) {
  enum Kind { kPipe, kNonBlockingPipe, kSocketPair, kNonBlockingSocket, kFile, kDevNull, kTerminal };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {
      {"pipe", kPipe},
      {"non-blocking pipe", kNonBlockingPipe},
      {"socket pair", kSocketPair},
      {"non-blocking socket pair", kNonBlockingSocket},
      {"file", kFile},
      {"/dev/null", kDevNull},
      {"terminal", kTerminal},
  };
  const std::vector<std::string> chunks = {"one\r\n", "  stop \n", "last\n"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir scratch;
    int readEnd = -1, writeEnd = -1;
    bool ends = true;  // whether the end of input can be seen
    switch (c.kind) {
      case kPipe:
      case kNonBlockingPipe: {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        readEnd = fds[0];
        writeEnd = fds[1];
        break;
      }
      case kSocketPair:
      case kNonBlockingSocket: {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        readEnd = fds[0];
        writeEnd = fds[1];
        break;
      }
      case kFile: {
        const std::string path = scratch.file("input");
        const int out = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(out, 0);
        for (const std::string& chunk : chunks) writeAll(out, chunk);
        close(out);
        readEnd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        break;
      }
      case kDevNull:
        readEnd = open("/dev/null", O_RDONLY);
        break;
      case kTerminal: {
        writeEnd = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(writeEnd, 0);
        ASSERT_EQ(grantpt(writeEnd), 0);
        ASSERT_EQ(unlockpt(writeEnd), 0);
        readEnd = open(ptsname(writeEnd), O_RDWR | O_NOCTTY);
        ends = false;  // a terminal stays open while its master does
        break;
      }
    }
    ASSERT_GE(readEnd, 0);
    if (c.kind == kNonBlockingPipe || c.kind == kNonBlockingSocket) {
      ASSERT_EQ(fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK), 0);
    }
    StandardInputSwap swap(readEnd);
    close(readEnd);
    std::thread writer;
    if (writeEnd >= 0) {
      // Late, so that the reader finds nothing at first.
      writer = std::thread([&chunks, writeEnd, ends] {
        for (const std::string& chunk : chunks) {
          std::this_thread::sleep_for(10ms);
          writeAll(writeEnd, chunk);
        }
        if (ends) close(writeEnd);
      });
    }
    std::unique_ptr<LineReader> reader = makeStandardInputReader();
    std::vector<std::string> lines;
    const size_t expectedCount = c.kind == kDevNull ? 0 : 3;
    while (lines.size() < expectedCount) {
      std::optional<std::string> line = reader->readLine();
      if (!line) break;
      lines.push_back(*line);
    }
    if (ends) {
      EXPECT_EQ(reader->readLine(), std::nullopt) << "the end of input";
    }
    if (writer.joinable()) writer.join();
    if (!ends) close(writeEnd);
    if (c.kind == kDevNull) {
      EXPECT_TRUE(lines.empty());
    } else if (c.kind == kTerminal) {
      // The terminal's line discipline turns the carriage return into a line feed.
      EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "  stop "}));
    } else {
      EXPECT_EQ(lines, (std::vector<std::string>{"one", "  stop ", "last"}));
    }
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
