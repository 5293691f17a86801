// Audio file reading on any bytes: never a crash, hang or leak; either the
// samples (in [-1, 1], as promised) and no error, or an error that names the file.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "recognizer/audio_file.h"

namespace {

// More audio than this is not looked at: a few minutes at 16 kHz.
constexpr size_t kMostSamples = size_t{16000} * 60 * 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("audio", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  size_t samples = 0;
  const px::Status read = px::readAudioFile(path, 16000, [&](std::span<const float> block) {
    for (float s : block) {
      if (!(s >= -1.0f && s <= 1.0f)) {
        std::fprintf(stderr, "a sample outside [-1, 1]: %g\n", static_cast<double>(s));
        std::abort();
      }
    }
    samples += block.size();
    return samples < kMostSamples;
  });
  close(fd);
  if (!read.ok() && read.message().find(path) == std::string::npos) {
    std::fprintf(stderr, "an error that does not name the file: %s\n", read.message().c_str());
    std::abort();
  }
  return 0;
}
