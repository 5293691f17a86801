// A private audio server for tests, with a virtual microphone fed from the
// test with 16 kHz mono samples (such as tests/speech_synthesis.h makes).
// Two kinds of server are offered, both speaking the PulseAudio protocol to
// their clients: classic PulseAudio, and PipeWire with its PulseAudio
// server (pipewire-pulse) and its session manager (wireplumber), as current
// desktops run it.
//
// The server runs in a temp folder of its own: its runtime folder, state,
// configuration, sockets, logs and microphone FIFO all live there, no
// system-wide or user state is touched, it never exits when idle, and
// nothing autospawns. The virtual microphone is module-pipe-source (16 kHz
// mono s16le, reading the FIFO) as the default source, next to a null sink
// as the default sink; clients connect anonymously over a unix socket.
//
// PulseAudio, as root: pulseaudio refuses nothing in per-user mode when
// root; it only warns "not intended to be run as root" and goes on, as long
// as --system is not given. What makes it work is pointing HOME,
// XDG_RUNTIME_DIR, XDG_CONFIG_HOME and XDG_STATE_HOME into the temp folder
// (so it neither finds nor touches root's own files), --use-pid-file=no (no
// lock shared between servers, so several may run at once) and
// --high-priority=no --realtime=no (no renicing on a shared machine). The
// server is started as
//   pulseaudio -n --system=no --daemonize=no --exit-idle-time=-1
//     --use-pid-file=no --high-priority=no --realtime=no
//     --log-target=file:DIR/server.log -F DIR/server.pa
// with -n (no default script) and a startup script of ours that loads the
// modules, the native protocol last.
//
// PipeWire: four processes in the same kind of private environment. A
// private D-Bus session bus (dbus-daemon with a configuration of ours: no
// service activation, so nothing else is started), which wireplumber
// needs; then pipewire, wireplumber and pipewire-pulse. PIPEWIRE_MODULE_DIR
// points at a folder of links to the system's modules without the realtime
// ones, so no process renices itself or asks for realtime scheduling on a
// shared machine; DBUS_SYSTEM_BUS_ADDRESS points nowhere; wireplumber's
// device monitors (ALSA, Bluetooth, cameras) are turned off by a
// configuration file in the private XDG_CONFIG_HOME, so a developer's real
// devices are never opened. The microphone is loaded through pactl once the
// Pulse socket answers, with source_properties=node.always-process=true:
// without it the idle source is suspended, nobody reads the FIFO, and stale
// audio piles up there. PipeWire's graph runs at 48 kHz and resamples, so
// its audio reaches clients a little later than with PulseAudio.
//
// Every server process gets a clean environment, stdin on /dev/null, its
// output in a log file of its own, and PR_SET_PDEATHSIG so that it dies with
// the test process even if the test crashes.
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
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/child_process.h"
#include "tests/speech_synthesis.h"
#include "tests/test_util.h"

extern char** environ;

namespace px::test {

constexpr int kServerRate = kSampleRate;  // the microphone's rate

enum class ServerKind { kPulseAudio, kPipeWire };

inline std::string serverName(ServerKind kind) {
  return kind == ServerKind::kPipeWire ? "PipeWire" : "PulseAudio";
}
// For GoogleTest's messages and test names.
inline void PrintTo(ServerKind kind, std::ostream* out) { *out << serverName(kind); }

class AudioServer {
 public:
  explicit AudioServer(ServerKind kind = ServerKind::kPulseAudio) : kind_(kind) {
    if (kind_ == ServerKind::kPipeWire) {
      startPipeWire();
    } else {
      startPulseAudio();
    }
    if (ok()) openMicrophone();
  }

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
  std::string socketPath() const {
    return kind_ == ServerKind::kPipeWire ? dir_.file("runtime/pulse/native") : dir_.file("native");
  }
  ServerKind kind() const { return kind_; }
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

  // Kills the server's processes (SIGKILL) and reaps them. Later feeds are
  // dropped.
  void kill() {
    // The one that clients talk to first, so that they see it go at once.
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) ::kill(*it, SIGKILL);
    for (pid_t pid : pids_) {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pids_.clear();
    {
      std::lock_guard<std::mutex> guard(mutex_);
      dead_ = true;
      queue_.clear();
    }
    changed_.notify_all();
  }

  bool running() const { return !pids_.empty(); }

  // The server processes' own logs, for diagnostics when a test fails.
  std::string log() const {
    std::string text;
    for (const char* name : {"server.log", "dbus.log", "pipewire.log", "wireplumber.log",
                             "pipewire-pulse.log", "pactl.log"}) {
      std::ifstream in(dir_.file(name));
      if (!in) continue;
      text += std::string("--- ") + name + "\n" +
              std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
  }

 private:
  static constexpr size_t kChunk = kServerRate / 50;  // 20 ms

  bool makeFolders() {
    if (!dir_.ok()) {
      error_ = "could not make a temp folder";
      return false;
    }
    for (const char* sub : {"home", "runtime", "config", "state"}) {
      std::filesystem::create_directories(dir_.file(sub));
    }
    chmod(dir_.file("runtime").c_str(), 0700);
    std::ofstream conf(clientConfigPath());
    conf << "autospawn = no\n"
         << "cookie-file = " << dir_.file("cookie") << "\n";
    return true;
  }

  // The environment of every server process: nothing of ours, nothing of
  // the user's, everything inside the temp folder.
  std::vector<std::string> serverEnvironment() const {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin",
                                    "HOME=" + dir_.file("home"),
                                    "XDG_RUNTIME_DIR=" + dir_.file("runtime"),
                                    "XDG_CONFIG_HOME=" + dir_.file("config"),
                                    "XDG_STATE_HOME=" + dir_.file("state"),
                                    "LANG=C"};
    if (kind_ == ServerKind::kPipeWire) {
      env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir_.file("bus"));
      env.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir_.file("no-system-bus"));
      env.push_back("PIPEWIRE_MODULE_DIR=" + dir_.file("modules"));
    }
    return env;
  }

  // Starts one server process with its output in `logName`; false (with
  // error_ set) when it could not be started.
  bool spawn(const std::string& program, std::vector<std::string> args, const std::string& logName) {
    args.insert(args.begin(), program);
    std::vector<std::string> env = serverEnvironment();
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int logFd = open(dir_.file(logName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (devnull >= 0) dup2(devnull, 0);
      if (logFd >= 0) {
        dup2(logFd, 1);
        dup2(logFd, 2);
      }
      close_range(3, ~0U, 0);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    if (devnull >= 0) close(devnull);
    if (logFd >= 0) close(logFd);
    if (pid < 0) {
      error_ = std::string("fork failed: ") + std::strerror(errno);
      return false;
    }
    pids_.push_back(pid);
    return true;
  }

  // Waits up to 10 s (a loaded machine starts servers slowly) for a unix
  // socket to accept connections; on failure sets error_, kills what runs,
  // and returns false.
  bool waitForSocket(const std::string& path, const std::string& what) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!socketAnswers(path)) {
      auto exited = std::find_if(pids_.begin(), pids_.end(), [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == pid;
      });
      if (exited != pids_.end()) {
        pids_.erase(exited);  // reaped already
        error_ = "a server process exited at startup, waiting for " + what + "; logs:\n" + log();
        kill();
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        error_ = what + " did not answer within 10 s; logs:\n" + log();
        kill();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  void startPulseAudio() {
    if (!makeFolders()) return;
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
    if (!spawn("/usr/bin/pulseaudio",
               {"-n", "--system=no", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--high-priority=no", "--realtime=no", "--log-target=file:" + dir_.file("server.log"),
                "-F", dir_.file("server.pa")},
               "server.log")) {
      return;
    }
    waitForSocket(socketPath(), "pulseaudio");
  }

  void startPipeWire() {
    if (!makeFolders()) return;
    // The system's PipeWire modules, less the realtime ones.
    std::filesystem::create_directories(dir_.file("modules"));
    std::string systemModules;
    for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/pipewire-0.3", "/usr/lib/aarch64-linux-gnu/pipewire-0.3",
                                  "/usr/lib64/pipewire-0.3", "/usr/lib/pipewire-0.3"}) {
      if (std::filesystem::is_directory(candidate)) {
        systemModules = candidate;
        break;
      }
    }
    if (systemModules.empty()) {
      error_ = "PipeWire's module folder was not found";
      return;
    }
    for (const auto& entry : std::filesystem::directory_iterator(systemModules)) {
      std::string name = entry.path().filename().string();
      if (name == "libpipewire-module-rt.so" || name == "libpipewire-module-rtkit.so") continue;
      std::error_code ignored;
      std::filesystem::create_symlink(entry.path(), dir_.file("modules/" + name), ignored);
    }
    // No hardware: wireplumber's device monitors stay off.
    for (const char* part : {"main", "bluetooth"}) {
      std::string folder = dir_.file(std::string("config/wireplumber/") + part + ".lua.d");
      std::filesystem::create_directories(folder);
      std::ofstream conf(folder + "/60-private-test-server.lua");
      conf << "alsa_monitor = alsa_monitor or {}\nalsa_monitor.enabled = false\n"
           << "v4l2_monitor = v4l2_monitor or {}\nv4l2_monitor.enabled = false\n"
           << "libcamera_monitor = libcamera_monitor or {}\nlibcamera_monitor.enabled = false\n"
           << "bluez_monitor = bluez_monitor or {}\nbluez_monitor.enabled = false\n";
    }
    {
      std::ofstream bus(dir_.file("bus.conf"));
      bus << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
          << " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
          << "<busconfig>\n"
          << "  <type>session</type>\n"
          << "  <listen>unix:path=" << dir_.file("bus") << "</listen>\n"
          << "  <auth>EXTERNAL</auth>\n"
          << "  <policy context=\"default\">\n"
          << "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
          << "    <allow eavesdrop=\"true\"/>\n"
          << "    <allow own=\"*\"/>\n"
          << "  </policy>\n"
          << "</busconfig>\n";
    }
    if (!spawn("/usr/bin/dbus-daemon",
               {"--config-file=" + dir_.file("bus.conf"), "--nofork", "--nopidfile"}, "dbus.log") ||
        !waitForSocket(dir_.file("bus"), "dbus-daemon")) {
      return;
    }
    if (!spawn("/usr/bin/pipewire", {}, "pipewire.log") ||
        !waitForSocket(dir_.file("runtime/pipewire-0"), "pipewire")) {
      return;
    }
    if (!spawn("/usr/bin/wireplumber", {}, "wireplumber.log") ||
        !spawn("/usr/bin/pipewire-pulse", {}, "pipewire-pulse.log") ||
        !waitForSocket(socketPath(), "pipewire-pulse")) {
      return;
    }
    const std::string rate = std::to_string(kServerRate);
    const std::vector<std::vector<std::string>> modules = {
        {"load-module", "module-pipe-source", "source_name=mic", "file=" + dir_.file("mic.fifo"),
         "format=s16le", "rate=" + rate, "channels=1",
         "source_properties=node.always-process=true"},
        {"load-module", "module-null-sink", "sink_name=speaker"},
    };
    for (const auto& command : modules) {
      if (pactl(command) != std::optional<int>(0)) {
        error_ = "pactl " + command[1] + " failed; logs:\n" + log();
        kill();
        return;
      }
    }
    // The new nodes reach the graph, and wireplumber makes the configured
    // defaults the actual ones, a moment after pactl returns: until then
    // setting them may fail, and clients that connect would record from
    // elsewhere.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::string source;
      if (pactl({"set-default-source", "mic"}) == std::optional<int>(0) &&
          pactl({"set-default-sink", "speaker"}) == std::optional<int>(0) &&
          pactl({"get-default-source"}, &source) == std::optional<int>(0) && source == "mic") {
        return;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        error_ = "the default source is \"" + source + "\", not mic, after 10 s; logs:\n" + log();
        kill();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Runs pactl against this server, noting the command and what it said in
  // pactl.log; its exit status, absent on timeout. `firstLine` receives its
  // first output line.
  std::optional<int> pactl(const std::vector<std::string>& command, std::string* firstLine = nullptr) {
    std::vector<std::string> argv = {"/usr/bin/pactl"};
    argv.insert(argv.end(), command.begin(), command.end());
    std::map<std::string, std::string> env;
    for (const auto& setting : clientEnvironment()) {
      size_t eq = setting.find('=');
      env[setting.substr(0, eq)] = setting.substr(eq + 1);
    }
    ChildProcess child(argv, env, false);
    std::optional<int> status = child.wait(std::chrono::seconds(10));
    auto lines = child.texts();
    if (firstLine) *firstLine = lines.empty() ? "" : lines.front();
    std::ofstream log(dir_.file("pactl.log"), std::ios::app);
    for (const auto& a : command) log << a << " ";
    log << "-> " << (status ? std::to_string(*status) : "timeout") << "\n" << child.stderrText();
    return status;
  }

  void openMicrophone() {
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

  static bool socketAnswers(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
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

  ServerKind kind_;
  ScratchDir dir_;
  std::string error_;
  std::vector<pid_t> pids_;  // in start order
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
