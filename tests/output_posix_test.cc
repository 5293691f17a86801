// Tests of standard output and terminate(). Each case runs in a forked child
// whose standard output and error are pipes read here, so that the exact
// bytes and the exit status can be checked; terminate() ends that child.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/output.h"
#include "tests/test_util.h"

namespace px {
namespace {

using namespace std::chrono_literals;

// Holds the status as waitpid gave it, so that an exit and a death by signal can be told apart
// afterwards.
struct ChildResult {
  int waitStatus = 0;
  std::string out;
  std::string err;

  bool exited() const { return WIFEXITED(waitStatus); }
  // An exit status lies between 0 and 255, so -1 cannot be mistaken for one, and a child killed by
  // a signal fails each check for a status.
  int exitStatus() const { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }
  std::string describe() const {
    std::ostringstream s;
    if (WIFEXITED(waitStatus)) {
      s << "exited with " << WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
      s << "killed by signal " << WTERMSIG(waitStatus);
    }
    s << "; stdout " << out.size() << " bytes";
    return s.str();
  }
};

// Runs `body` in a child process with standard output and error going to
// pipes, and collects both until the child is gone. A body that returns
// ends the child with status 99; one that hangs is ended by an alarm.
ChildResult runInChild(const std::function<void()>& body) {
  ChildResult result;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) {
    result.waitStatus = -1;
    return result;
  }
  // Text still in the buffer would be duplicated by fork, and the child could then write it into
  // the pipe among the bytes being checked.
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    // The alarm's signal ends a hanging child, which closes its pipe ends and so also releases the
    // parent's loop below.
    alarm(20);
    body();
    // _exit leaves at once, so the child's copy of the test program neither flushes buffers nor
    // runs on into further tests. No case expects 99, so a terminate() that returned would be
    // noticed.
    _exit(99);
  }
  // The parent has to give up its writing ends: while it held one, read would never report the end
  // of the pipe and the loop would not finish.
  close(out[1]);
  close(err[1]);
  // Both pipes are watched together. Draining one to its end first could block for good, with the
  // child waiting for room in the other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A pipe closed with nothing left in it may report only POLLHUP, so that counts too; the
      // read then returns 0 and the pipe is retired.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll ignores entries with a negative descriptor, so the finished pipe no longer wakes
        // the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Waiting comes after reading, because a child with more output than a pipe holds could not exit
  // until it was read.
  waitpid(pid, &result.waitStatus, 0);
  return result;
}

TEST(OutputPosix, WritesLinesAndEndsWithTheLastLineAndStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string lastLine;
    int status;
    std::string expected;
  };
  // An empty string is treated differently in the two places: as a line it writes a bare newline,
  // as the last line it writes nothing.
  const std::vector<Case> cases = {
      {"final after partials", {R"({"type":"ready"})", R"({"type":"partial","text":"hi"})"},
       R"({"type":"final","text":"hi"})", 0,
       "{\"type\":\"ready\"}\n{\"type\":\"partial\",\"text\":\"hi\"}\n"
       "{\"type\":\"final\",\"text\":\"hi\"}\n"},
      {"error status", {}, R"({"type":"error","message":"No microphone."})", 1,
       "{\"type\":\"error\",\"message\":\"No microphone.\"}\n"},
      {"an empty line is a line", {"", "x"}, "end", 7, "\nx\nend\n"},
      {"no last line", {"only"}, "", 2, "only\n"},
      {"non-ascii bytes as they are", {"caf\xC3\xA9"}, "\xE4\xB8\xAD", 0,
       "caf\xC3\xA9\n\xE4\xB8\xAD\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The child works on its own copy of memory, so nothing it changes is seen here. Only the
    // pipes and the exit status carry results back.
    const ChildResult result = runInChild([&c] {
      prepareStandardStreams();
      std::unique_ptr<Output> output = makeStandardOutput();
      for (const std::string& line : c.lines) output->writeLine(line);
      output->terminate(c.lastLine, c.status);
    });
    EXPECT_TRUE(result.exited()) << result.describe();
    EXPECT_EQ(result.exitStatus(), c.status);
    EXPECT_EQ(result.out, c.expected);
  }
}

TEST(OutputPosix, PreparedStreamsSilenceStandardErrorAndBufferByLine) {
  const ChildResult result = runInChild([] {
    prepareStandardStreams();
    // Standard error is tried both through stdio and straight on its descriptor, so silencing just
    // the one would not pass.
    std::fputs("to stderr\n", stderr);
    std::fflush(stderr);
    (void)!write(STDERR_FILENO, "raw\n", 4);
    // Line-buffered: a complete line is out without a flush; what stdio
    // still holds is lost when the process is killed.
    std::fputs("line\n", stdout);
    std::fputs("unfinished", stdout);
    // SIGKILL cannot be caught and gives stdio no chance to flush, so what arrives was written
    // before this point.
    kill(getpid(), SIGKILL);
  });
  EXPECT_TRUE(WIFSIGNALED(result.waitStatus)) << result.describe();
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "line\n");
}

TEST(OutputPosix, TerminateRunsNoExitHandlers) {
  const ChildResult result = runInChild([] {
    prepareStandardStreams();
    // Had the handler run, its line would stand next to "last" in the output, which is compared
    // whole.
    std::atexit([] { std::fputs("exit handler ran\n", stdout); });
    makeStandardOutput()->terminate("last", 5);
  });
  EXPECT_EQ(result.exitStatus(), 5) << result.describe();
  EXPECT_EQ(result.out, "last\n");
}

TEST(OutputPosix, AReaderThatHasGoneAwayDoesNotEndTheProcess) {
  const ChildResult result = runInChild([] {
    // Standard output becomes a pipe whose reading end is closed: every
    // write fails with EPIPE and, unless ignored, raises SIGPIPE.
    int fds[2];
    // 98 sets a failed setup apart from the expected 6 and from the 99 of a body that returns.
    if (pipe(fds) != 0) _exit(98);
    // This replaces the pipe that runInChild had put here, so the parent receives no output in
    // this test and judges by the exit status alone.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    prepareStandardStreams();
    std::unique_ptr<Output> output = makeStandardOutput();
    for (int i = 0; i < 100; ++i) output->writeLine("nobody reads this");
    output->terminate("nor this", 6);
  });
  EXPECT_TRUE(result.exited()) << result.describe();
  EXPECT_EQ(result.exitStatus(), 6);
}

TEST(OutputPosix, ConcurrentLinesStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kLines = 300;
  const ChildResult result = runInChild([] {
    prepareStandardStreams();
    std::unique_ptr<Output> output = makeStandardOutput();
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&output, t] {
        for (int n = 0; n < kLines; ++n) {
          // Each line carries its thread, its number and 200 copies of the thread's own letter,
          // such as "2 17 ccc...", so a piece of another thread's line inside it can be seen.
          output->writeLine(std::to_string(t) + " " + std::to_string(n) + " " +
                            std::string(200, static_cast<char>('a' + t)));
        }
      });
    }
    // All writers finish before terminate(), otherwise lines could be missing and the count of 4 *
    // 300 + 1 = 1201 would not hold.
    for (std::thread& writer : writers) writer.join();
    output->terminate("done", 0);
  });
  ASSERT_EQ(result.exitStatus(), 0) << result.describe();
  const std::vector<std::string> lines = test::linesOf(result.out);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines + 1));
  EXPECT_EQ(lines.back(), "done");
  std::vector<int> next(kThreads, 0);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    int t = -1, n = -1;
    // %255s leaves one byte for the terminator, and the expected 200 letters fit with room to
    // spare.
    char body[256] = {};
    ASSERT_EQ(std::sscanf(lines[i].c_str(), "%d %d %255s", &t, &n, body), 3) << lines[i];
    ASSERT_TRUE(t >= 0 && t < kThreads) << lines[i];
    // Lines of different threads may come in any order, but those of one thread must count 0, 1, 2
    // and so on. A lost, repeated or swapped line breaks the count.
    EXPECT_EQ(n, next[t]++) << "line " << i;
    EXPECT_EQ(std::string(body), std::string(200, static_cast<char>('a' + t))) << "line " << i;
  }
}

// Once terminate() has begun, the line written by other threads stops.
TEST(OutputPosix, NoLineFollowsTheLastOne) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const ChildResult result = runInChild([] {
      prepareStandardStreams();
      std::unique_ptr<Output> output = makeStandardOutput();
      for (int t = 0; t < 2; ++t) {
        // These threads never end and cannot be joined, so terminate() has to end the process
        // while they are still writing. It does not return, so the output they refer to is not
        // destroyed under them.
        std::thread([&output] {
          for (;;) output->writeLine("chatter");
        }).detach();
      }
      // Gives the writers time to get going, so that the last line has to compete with them.
      std::this_thread::sleep_for(5ms);
      output->terminate("last", 3);
    });
    EXPECT_EQ(result.exitStatus(), 3) << result.describe();
    const std::vector<std::string> lines = test::linesOf(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "last");
    for (size_t i = 0; i + 1 < lines.size(); ++i) ASSERT_EQ(lines[i], "chatter") << "line " << i;
    // The last line must be complete, with its newline, even though the process ends right after
    // it.
    EXPECT_EQ(result.out.back(), '\n');
  }
}

// Two threads that terminate at once: one line, and the status that goes
// with it.
TEST(OutputPosix, RacingTerminatesWriteExactlyOneLine) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const ChildResult result = runInChild([] {
      prepareStandardStreams();
      std::unique_ptr<Output> output = makeStandardOutput();
      // Both threads spin on this flag, so that they reach terminate() as close together as
      // possible. Repeating the round gives either one the chance to be first.
      std::atomic<bool> go{false};
      std::thread a([&] {
        while (!go) {
        }
        output->terminate("A", 4);
      });
      std::thread b([&] {
        while (!go) {
        }
        output->terminate("B", 5);
      });
      go = true;
      // The process is expected to end during these joins. If both calls returned, the body would
      // return too and the child would exit with 99, which fails below.
      a.join();
      b.join();
    });
    ASSERT_TRUE(result.exited()) << result.describe();
    // Either thread may win, but line and status must come from the same call: "A" with 4 or "B"
    // with 5. Both lines, or a mixed pair, fail.
    if (result.exitStatus() == 4) {
      EXPECT_EQ(result.out, "A\n");
    } else {
      EXPECT_EQ(result.exitStatus(), 5) << result.describe();
      EXPECT_EQ(result.out, "B\n");
    }
  }
}

}  // namespace
}  // namespace px
