// The PulseAudio engine against a private server whose microphone is a FIFO
// fed by the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_engine.h"
#include "tests/audio_server.h"

namespace px {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Keeps the pointer to the name, not a copy, so the name must outlive the object; the callers
  // here pass literals. The old value is copied before `setenv`, which may overwrite or move what
  // `getenv` points to.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Sends this process's stderr into a file until `release`, which returns
// what was written.
class StderrCapture {
 public:
  // Works on descriptor 2 itself, so it also catches what C libraries and other threads write. The
  // flush sends text already buffered to the real stderr, not into the file.
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(2);
    int fd = open(dir_.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() { release(); }
  // May be called more than once: the first call puts the real stderr back and sets `saved_` to
  // -1, so the later call from the destructor leaves the descriptors alone and just reads the file
  // again.
  std::string release() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
    std::ifstream in(dir_.file("stderr"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  test::ScratchDir dir_;
  int saved_ = -1;
};

// Everything the tap saw, thread-safe.
struct TapLog {
  std::mutex mutex;
  std::vector<std::shared_ptr<const AudioBuffer>> buffers;
  std::vector<std::thread::id> threads;
  std::atomic<int> calls{0};
  std::function<void(int)> onCall;  // called with the call's number, from the tap

  // The tap keeps a bare pointer to this log, so the log must outlive capture; the tests declare
  // it before the engine, which is therefore destroyed first.
  AudioTap tap() {
    return [this](std::shared_ptr<const AudioBuffer> buffer) {
      {
        std::lock_guard<std::mutex> guard(mutex);
        buffers.push_back(std::move(buffer));
        threads.push_back(std::this_thread::get_id());
      }
      // The count rises after the buffer is stored, so whoever sees n calls finds at least n
      // buffers. `onCall` runs with the mutex released, and an exception from it reaches the
      // engine with the call already counted.
      int n = ++calls;
      if (onCall) onCall(n);
    };
  }

  bool waitForCalls(int n, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (calls.load() < n) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  std::vector<float> samples() {
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<float> all;
    for (const auto& b : buffers) all.insert(all.end(), b->samples.begin(), b->samples.end());
    return all;
  }
};

class AudioEnginePulseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    serverEnv_.emplace("PULSE_SERVER", server_.address());
    configEnv_.emplace("PULSE_CLIENTCONFIG", server_.clientConfigPath());
  }

  // An engine with the log's tap, started.
  std::shared_ptr<AudioEngine> startEngine(TapLog& log) {
    auto engine = makeAudioEngine();
    engine->installTap(1024, engine->inputFormat(), log.tap());
    engine->prepare();
    const Status started = engine->start();
    // `EXPECT` because `ASSERT` cannot be used in a function that returns a value; the caller gets
    // the engine even when it did not start.
    EXPECT_TRUE(started.ok()) << started.message() << "\nserver log:\n" << server_.log();
    return engine;
  }

  // The order matters: members are destroyed in reverse, so both variables are put back before the
  // server they point to goes away.
  test::AudioServer server_;
  std::optional<ScopedEnv> serverEnv_;
  std::optional<ScopedEnv> configEnv_;
};

TEST_F(AudioEnginePulseTest, InputIs16kHzMono) {
  auto engine = makeAudioEngine();
  AudioFormat format = engine->inputFormat();
  EXPECT_EQ(format.sampleRate, 16000);
  EXPECT_EQ(format.channels, 1);
}

TEST_F(AudioEnginePulseTest, TapGetsWholeFloatBuffersOfTheFedAudioOnTheCaptureThread) {
  TapLog log;
  auto engine = startEngine(log);
  // One second of a 500 Hz tone at half scale: 15 whole buffers of 1024.
  server_.feed(test::toneSamples(500, 1.0, 0.5));
  // 16000 samples hold 15 x 1024 = 15360, and the 640 left over must stay undelivered. Waiting for
  // the 15th buffer keeps the stop from cutting the tone short.
  ASSERT_TRUE(log.waitForCalls(15, 5s)) << "buffers: " << log.calls.load();
  engine->stop();

  std::vector<float> all;
  {
    // This block ends before `samples()` is called, because that locks the same mutex, which is
    // not recursive.
    std::lock_guard<std::mutex> guard(log.mutex);
    ASSERT_EQ(log.buffers.size(), 15u) << "a partial 16th buffer must not be delivered";
    for (size_t i = 0; i < log.buffers.size(); ++i) {
      SCOPED_TRACE("buffer " + std::to_string(i));
      EXPECT_EQ(log.buffers[i]->frames(), 1024u);
      EXPECT_EQ(log.buffers[i]->sampleRate, 16000);
      EXPECT_EQ(log.buffers[i]->channels, 1);
      EXPECT_NE(log.threads[i], std::this_thread::get_id());
    }
  }
  all = log.samples();
  ASSERT_EQ(all.size(), 15u * 1024u);

  // Level: s16 half scale arrives as float half scale (server-side
  // conversion, no rescaling on our side).
  double energy = 0;
  float peak = 0;
  for (float s : all) {
    energy += double(s) * s;
    peak = std::max(peak, std::fabs(s));
  }
  double rms = std::sqrt(energy / all.size());
  EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.02);
  EXPECT_NEAR(peak, 0.5, 0.02);

  // Pitch: a 500 Hz tone crosses zero upwards 500 times a second, so the
  // audio is neither resampled nor reordered on the way.
  int upward = 0;
  // 15360 samples are 0.96 s, so about 480 upward crossings are expected, and the tolerance of 5
  // Hz allows fewer than five more or less.
  for (size_t i = 1; i < all.size(); ++i) upward += (all[i - 1] < 0 && all[i] >= 0);
  double seconds = double(all.size()) / 16000;
  EXPECT_NEAR(upward / seconds, 500.0, 5.0);
}

TEST_F(AudioEnginePulseTest, StopReturnsQuicklyAndTheTapIsNotCalledAfterIt) {
  struct Case {
    const char* name;
    bool audioFlowing;
  };
  for (const Case& c : {Case{"silent FIFO", false}, Case{"audio flowing", true}}) {
    SCOPED_TRACE(c.name);
    TapLog log;
    auto engine = startEngine(log);
    if (c.audioFlowing) {
      server_.setSilenceWhenIdle(true);
      ASSERT_TRUE(log.waitForCalls(3, 3s));
    } else {
      std::this_thread::sleep_for(200ms);
      EXPECT_EQ(log.calls.load(), 0) << "nothing was written, so nothing is captured";
    }
    auto before = Clock::now();
    engine->stop();
    EXPECT_LT(test::secondsSince(before), 0.2);
    // Read after `stop` has returned, so a call that overlapped the stop is allowed but none after
    // it. With audio flowing at 64 ms a buffer, the 300 ms below would bring at least four more.
    int callsAtStop = log.calls.load();
    before = Clock::now();
    engine->stop();
    EXPECT_LT(test::secondsSince(before), 0.2) << "second stop";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(log.calls.load(), callsAtStop);
    engine.reset();
    server_.setSilenceWhenIdle(false);
  }
}

TEST_F(AudioEnginePulseTest, StopFromInsideTheTapEndsCapture) {
  TapLog log;
  AudioEngine* raw = nullptr;
  // Takes the pointer by reference because the engine does not exist yet; it is filled in before
  // `start`, thus before the first call. The stop runs on the capture thread, which cannot wait
  // for itself to end.
  log.onCall = [&raw](int n) {
    if (n == 3) raw->stop();
  };
  auto engine = makeAudioEngine();
  raw = engine.get();
  engine->installTap(1024, engine->inputFormat(), log.tap());
  const Status started = engine->start();
  ASSERT_TRUE(started.ok()) << started.message();
  server_.setSilenceWhenIdle(true);
  ASSERT_TRUE(log.waitForCalls(3, 3s));
  std::this_thread::sleep_for(400ms);  // about six more buffers' worth
  // The server still sends silence, so a fourth call would show that capture went on. The stop
  // from outside that follows must work after the one from the tap.
  EXPECT_EQ(log.calls.load(), 3);
  engine->stop();
  engine.reset();
}

TEST_F(AudioEnginePulseTest, TapThatThrowsEndsCaptureWithoutEndingTheProcess) {
  TapLog log;
  log.onCall = [](int n) {
    // An exception that left the capture thread's function would end the process through
    // `std::terminate`, so the engine has to catch it.
    if (n == 2) throw std::bad_alloc();
  };
  auto engine = startEngine(log);
  server_.setSilenceWhenIdle(true);
  ASSERT_TRUE(log.waitForCalls(2, 3s));
  std::this_thread::sleep_for(400ms);  // about six more buffers' worth
  EXPECT_EQ(log.calls.load(), 2);
  const auto before = Clock::now();
  engine->stop();
  EXPECT_LT(test::secondsSince(before), 0.2);
  engine.reset();
  server_.setSilenceWhenIdle(false);
}

TEST_F(AudioEnginePulseTest, ServerKilledMidCaptureEndsCaptureQuietly) {
  // Declared first, so it is in place before the engine connects and, if an assertion leaves
  // early, is undone after the engine is gone.
  StderrCapture stderrCapture;
  TapLog log;
  auto engine = startEngine(log);
  server_.setSilenceWhenIdle(true);
  ASSERT_TRUE(log.waitForCalls(3, 3s));

  server_.kill();
  std::this_thread::sleep_for(200ms);
  int callsAfterKill = log.calls.load();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(log.calls.load(), callsAfterKill) << "capture goes on without a server";

  auto before = Clock::now();
  engine->stop();
  engine->stop();
  EXPECT_LT(test::secondsSince(before), 0.2);
  engine.reset();
  // Released after the engine is destroyed, so that output from its teardown counts too.
  EXPECT_EQ(stderrCapture.release(), "");
}

TEST_F(AudioEnginePulseTest, DestroyingACapturingEngineJoinsItsThread) {
  // No stop: the destructor ends capture by itself.
  TapLog log;
  auto engine = startEngine(log);
  server_.setSilenceWhenIdle(true);
  ASSERT_TRUE(log.waitForCalls(2, 3s));
  auto before = Clock::now();
  engine.reset();
  EXPECT_LT(test::secondsSince(before), 0.2);
  // The log outlives the engine, so a thread that had survived it would show as a rising count.
  int calls = log.calls.load();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(log.calls.load(), calls);
}

// A unix socket that accepts connections and never says a word.
class MuteServer {
 public:
  // Calls `listen` but not `accept`: the kernel completes waiting connections by itself, so a
  // client connects and then waits for an answer. `addr` starts zeroed and the copy leaves its
  // last byte alone, so the path ends with a zero.
  MuteServer() {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path().c_str(), sizeof(addr.sun_path) - 1);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(fd_, 8);
  }
  ~MuteServer() { close(fd_); }
  std::string path() const { return dir_.file("mute"); }

 private:
  test::ScratchDir dir_;
  int fd_ = -1;
};

TEST(AudioEnginePulseStartTest, StartFailsPromptlyWithTheServersErrorText) {
  test::ScratchDir dir;
  MuteServer mute;
  {
    std::ofstream conf(dir.file("client.conf"));
    // Tells the client library not to start a server of its own, so that each case meets the
    // address it names.
    conf << "autospawn = no\n";
  }
  test::AudioServer server;
  ASSERT_TRUE(server.ok()) << server.error();

  struct Case {
    const char* name;
    std::string pulseServer;
    const char* pulseSource;  // null: the server's default
    std::string expected;
    double maxSeconds;
  };
  const Case cases[] = {
      {"no server at the socket", "unix:" + dir.file("nothing-here"), nullptr,
       "Connection refused", 1.0},
      {"server never answers", "unix:" + mute.path(), nullptr, "Timeout", 4.0},
      {"no such source", server.address(), "no-such-microphone", "No such entity", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StderrCapture stderrCapture;
    ScopedEnv serverEnv("PULSE_SERVER", c.pulseServer);
    ScopedEnv configEnv("PULSE_CLIENTCONFIG", dir.file("client.conf"));
    // Declared outside the `if` so that the variable lasts to the end of the case and is put back
    // before the next one.
    std::optional<ScopedEnv> sourceEnv;
    if (c.pulseSource) sourceEnv.emplace("PULSE_SOURCE", c.pulseSource);

    TapLog log;
    auto engine = makeAudioEngine();
    engine->installTap(1024, engine->inputFormat(), log.tap());
    engine->prepare();
    auto before = Clock::now();
    const Status started = engine->start();
    double took = test::secondsSince(before);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.message(), c.expected);
    EXPECT_LT(took, c.maxSeconds);
    // Stopping and destroying an engine that did not start must work too, and stay silent on
    // stderr.
    engine->stop();
    engine.reset();
    EXPECT_EQ(log.calls.load(), 0);
    EXPECT_EQ(stderrCapture.release(), "");
  }
}

}  // namespace
}  // namespace px
