// A private PulseAudio server for tests, with a virtual microphone fed from
// the test, plus helpers that load and synthesise speech as 16 kHz mono PCM.
//
// The server runs in a temp folder of its own: its runtime folder, state,
// socket, log and microphone FIFO all live there, no system or user
// configuration is read (-n and a startup script of ours), it never exits
// when idle, and nothing autospawns. The script loads module-pipe-source as
// the default source (16 kHz mono s16le, reading the FIFO), a null sink as
// the default sink, and the native protocol on a unix socket with anonymous
// access.
//
// Running as root: pulseaudio refuses nothing in per-user mode when root; it
// only warns "not intended to be run as root" and goes on, as long as
// --system is not given. What makes it work is pointing HOME,
// XDG_RUNTIME_DIR, XDG_CONFIG_HOME and XDG_STATE_HOME into the temp folder
// (so it neither finds nor touches root's own files), --use-pid-file=no (no
// lock shared between servers, so several may run at once) and
// --high-priority=no --realtime=no (no renicing on a shared machine). The
// server is started as
//   pulseaudio -n --system=no --daemonize=no --exit-idle-time=-1
//     --use-pid-file=no --high-priority=no --realtime=no
//     --log-target=file:DIR/server.log -F DIR/server.pa
// with a clean environment, stdin/stdout/stderr on /dev/null, and
// PR_SET_PDEATHSIG so that it dies with the test process even if the test
// crashes.
//
// The pipe source delivers nothing while nothing is written, as a silent
// room would not: `feed` queues samples that a feeder thread writes into the
// FIFO at real-time pace (20 ms chunks); to simulate a silent room, feed
// zeros (`feedSilence`, or `setSilenceWhenIdle(true)`).
//
// Threads: an AudioServer is made, used and destroyed on one thread (the
// test's; PR_SET_PDEATHSIG is tied to the thread that starts the server, so
// start it on a thread that outlives it). `feed`, `feedSilence`,
// `setSilenceWhenIdle`, `waitFed` and `fedSeconds` may be called from any
// thread. The destructor stops the feeder, kills the server and removes the
// temp folder, also when the test failed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_util.h"

extern char** environ;

namespace px::test {

constexpr int kServerRate = 16000;

// Runs a program (searched in PATH) with its output on /dev/null and
// returns its exit status, or -1 if it could not run or died by a signal.
inline int runQuietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (devnull >= 0) close(devnull);
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::vector<int16_t> readRawS16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Any audio file sox reads, as 16 kHz mono s16 samples; empty on failure.
inline std::vector<int16_t> readAudioFile(const std::string& path) {
  ScratchDir dir;
  if (!dir.ok()) return {};
  std::string raw = dir.file("audio.raw");
  if (runQuietly({"sox", path, "-t", "raw", "-r", std::to_string(kServerRate), "-c", "1", "-b",
                  "16", "-e", "signed-integer", "-L", raw}) != 0) {
    return {};
  }
  return readRawS16(raw);
}

// `text` spoken by flite, as 16 kHz mono s16 samples; empty on failure.
// flite's default voice is an 8 kHz one that the recogniser hears poorly;
// the 16 kHz "slt" voice is recognised well.
inline std::vector<int16_t> synthesizeSpeech(const std::string& text,
                                             const std::string& voice = "slt") {
  ScratchDir dir;
  if (!dir.ok()) return {};
  std::string wav = dir.file("speech.wav");
  if (runQuietly({"flite", "-voice", voice, "-t", text, "-o", wav}) != 0) return {};
  return readAudioFile(wav);
}

inline std::vector<int16_t> silenceSamples(double seconds) {
  return std::vector<int16_t>(static_cast<size_t>(seconds * kServerRate), 0);
}

inline std::vector<int16_t> toneSamples(double hz, double seconds, double amplitude = 0.5) {
  std::vector<int16_t> out(static_cast<size_t>(seconds * kServerRate));
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / kServerRate;
    out[i] = static_cast<int16_t>(amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * hz * t));
  }
  return out;
}

class AudioServer {
 public:
  AudioServer() { start(); }

  ~AudioServer() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    if (feeder_.joinable()) feeder_.join();
    kill();
  }

  AudioServer(const AudioServer&) = delete;
  AudioServer& operator=(const AudioServer&) = delete;

  // Empty when the server is up; otherwise why it is not.
  const std::string& error() const { return error_; }
  bool ok() const { return error_.empty(); }

  // The value of PULSE_SERVER for clients of this server.
  std::string address() const { return "unix:" + socketPath(); }
  std::string socketPath() const { return dir_.file("native"); }
  // A client.conf for clients (PULSE_CLIENTCONFIG): no autospawn, and a
  // cookie inside the temp folder instead of the user's.
  std::string clientConfigPath() const { return dir_.file("client.conf"); }
  // "NAME=VALUE" entries that point a child process at this server.
  std::vector<std::string> clientEnvironment() const {
    return {"PULSE_SERVER=" + address(), "PULSE_CLIENTCONFIG=" + clientConfigPath()};
  }
  const std::string& folder() const { return dir_.path(); }

  // Queues 16 kHz mono samples for the microphone, written at real-time
  // pace after what is already queued.
  void feed(const std::vector<int16_t>& samples) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (dead_) return;
      queue_.insert(queue_.end(), samples.begin(), samples.end());
    }
    changed_.notify_all();
  }
  void feedSilence(double seconds) { feed(silenceSamples(seconds)); }

  // When on, the feeder writes zeros at real-time pace whenever the queue
  // is empty, like a silent room.
  void setSilenceWhenIdle(bool on) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      silenceWhenIdle_ = on;
    }
    changed_.notify_all();
  }

  // Waits until everything queued has been written into the FIFO; false on
  // timeout.
  bool waitFed(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return (queue_.empty() && inFlight_ == 0) || dead_; });
  }

  // Seconds of audio written into the FIFO so far (silence included).
  double fedSeconds() const { return static_cast<double>(written_.load()) / kServerRate; }

  // Kills the server (SIGKILL) and reaps it. Later feeds are dropped.
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    {
      std::lock_guard<std::mutex> guard(mutex_);
      dead_ = true;
      queue_.clear();
    }
    changed_.notify_all();
  }

  bool running() const { return pid_ > 0; }

  // The server's own log, for diagnostics when a test fails.
  std::string log() const {
    std::ifstream in(dir_.file("server.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  static constexpr size_t kChunk = kServerRate / 50;  // 20 ms

  void start() {
    if (!dir_.ok()) {
      error_ = "could not make a temp folder";
      return;
    }
    for (const char* sub : {"home", "runtime", "config", "state"}) {
      std::filesystem::create_directories(dir_.file(sub));
    }
    chmod(dir_.file("runtime").c_str(), 0700);
    {
      std::ofstream script(dir_.file("server.pa"));
      script << "load-module module-pipe-source source_name=mic file=" << dir_.file("mic.fifo")
             << " format=s16le rate=" << kServerRate << " channels=1\n"
             << "load-module module-null-sink sink_name=speaker\n"
             << "set-default-source mic\n"
             << "set-default-sink speaker\n"
             // Last, so that a socket that answers means everything is loaded.
             << "load-module module-native-protocol-unix socket=" << socketPath()
             << " auth-anonymous=1\n";
    }
    {
      std::ofstream conf(clientConfigPath());
      conf << "autospawn = no\n"
           << "cookie-file = " << dir_.file("cookie") << "\n";
    }

    std::vector<std::string> args = {"pulseaudio",
                                      "-n",
                                      "--system=no",
                                      "--daemonize=no",
                                      "--exit-idle-time=-1",
                                      "--use-pid-file=no",
                                      "--high-priority=no",
                                      "--realtime=no",
                                      "--log-target=file:" + dir_.file("server.log"),
                                      "-F",
                                      dir_.file("server.pa")};
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                    "HOME=" + dir_.file("home"),
                                    "XDG_RUNTIME_DIR=" + dir_.file("runtime"),
                                    "XDG_CONFIG_HOME=" + dir_.file("config"),
                                    "XDG_STATE_HOME=" + dir_.file("state"),
                                    "LANG=C"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = "/usr/bin/pulseaudio";

    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      close_range(3, ~0U, 0);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    if (devnull >= 0) close(devnull);
    if (pid < 0) {
      error_ = std::string("fork failed: ") + std::strerror(errno);
      return;
    }
    pid_ = pid;

    // Wait for the socket to answer.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!socketAnswers()) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        error_ = "pulseaudio exited at startup; its log:\n" + log();
        return;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        error_ = "pulseaudio did not answer within 5 s; its log:\n" + log();
        kill();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The server holds the FIFO open for reading and writing, so this does
    // not wait for a reader.
    fifo_ = open(dir_.file("mic.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo_ < 0) {
      error_ = std::string("could not open the microphone FIFO: ") + std::strerror(errno);
      kill();
      return;
    }
    feeder_ = std::thread([this] { feedLoop(); });
  }

  bool socketAnswers() const {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = socketPath();
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
  }

  // Feeder thread: writes 20 ms chunks, each at its due time.
  void feedLoop() {
    // A write into a FIFO whose reader died raises SIGPIPE; keep it pending
    // on this thread instead of killing the test, and take it back below.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(1'000'000 * kChunk / kServerRate);
    Clock::time_point due{};
    bool pacing = false;
    std::vector<int16_t> chunk;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!pacing) {
          changed_.wait(lock, [&] { return quit_ || dead_ || !queue_.empty() || silenceWhenIdle_; });
        }
        if (quit_ || dead_) break;
        size_t n = std::min(kChunk, queue_.size());
        chunk.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        inFlight_ = n;
        if (n == 0 && silenceWhenIdle_) chunk.assign(kChunk, 0);
      }
      if (chunk.empty()) {
        pacing = false;  // idle: the next audio starts a fresh clock
        continue;
      }
      if (!pacing) {
        due = Clock::now();
        pacing = true;
      }
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_until(lock, due, [&] { return quit_ || dead_; })) break;
      }
      if (!writeAll(chunk)) {
        std::lock_guard<std::mutex> guard(mutex_);
        dead_ = true;
        queue_.clear();
        changed_.notify_all();
        break;
      }
      written_ += chunk.size();
      {
        std::lock_guard<std::mutex> guard(mutex_);
        inFlight_ = 0;
      }
      changed_.notify_all();
      due += period;
    }
    if (fifo_ >= 0) {
      close(fifo_);
      fifo_ = -1;
    }
    timespec zero{};
    while (sigtimedwait(&pipeSignal, nullptr, &zero) > 0) {
    }
  }

  // False once the server no longer reads the FIFO.
  bool writeAll(const std::vector<int16_t>& samples) {
    const char* bytes = reinterpret_cast<const char*>(samples.data());
    size_t left = samples.size() * sizeof(int16_t);
    while (left > 0) {
      ssize_t n = write(fifo_, bytes, left);
      if (n > 0) {
        bytes += n;
        left -= static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        {
          std::lock_guard<std::mutex> guard(mutex_);
          if (quit_ || dead_) return false;
        }
        pollfd p{fifo_, POLLOUT, 0};
        poll(&p, 1, 50);
        continue;
      }
      return false;
    }
    return true;
  }

  ScratchDir dir_;
  std::string error_;
  pid_t pid_ = -1;
  int fifo_ = -1;  // owned by the feeder thread once it runs
  std::thread feeder_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<int16_t> queue_;
  size_t inFlight_ = 0;  // queued samples taken but not yet written
  bool silenceWhenIdle_ = false;
  bool quit_ = false;
  bool dead_ = false;  // the server is gone or was killed
  std::atomic<size_t> written_{0};
};

}  // namespace px::test
