// Test audio as 16 kHz mono s16 samples, the form the private audio
// server's microphone takes (tests/audio_server.h) and the recogniser hears
// best: a phrase spoken by flite, any audio file sox reads, silence and a
// tone. Each call runs its own flite or sox process in a scratch folder of
// its own, so any thread may call them; nothing is shared between calls.
// `runQuietly` runs any other tool the same way.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace px::test {

constexpr int kSampleRate = 16000;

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
  if (runQuietly({"sox", path, "-t", "raw", "-r", std::to_string(kSampleRate), "-c", "1", "-b",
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
  return std::vector<int16_t>(static_cast<size_t>(seconds * kSampleRate), 0);
}

inline std::vector<int16_t> toneSamples(double hz, double seconds, double amplitude = 0.5) {
  std::vector<int16_t> out(static_cast<size_t>(seconds * kSampleRate));
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    out[i] = static_cast<int16_t>(amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * hz * t));
  }
  return out;
}

}  // namespace px::test
