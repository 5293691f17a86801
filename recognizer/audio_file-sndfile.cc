// Audio files through libsndfile, resampled by the shared resampler.

#include <sndfile.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "recognizer/audio_file.h"
#include "recognizer/resampler.h"

namespace px {
namespace {

constexpr sf_count_t kBlockFrames = 4096;

// Sample rates that audio is recorded at. Outside them a file is taken for
// damaged: resampling 1 Hz to 16 kHz would make 16000 samples of every one,
// and the resampler's filters for extreme ratios take minutes to build.
constexpr int kLowestRate = 1000;
constexpr int kHighestRate = 768000;

// A sample as the program promises it: in [-1, 1]. Floating-point files may
// hold anything, infinities and not-a-number included (which would become
// undefined conversions further on), and resampling overshoots a little near
// full scale.
float clean(float sample) {
  if (!(sample >= -1.0f)) return sample < 0 ? -1.0f : 0.0f;  // -inf, NaN
  return sample > 1.0f ? 1.0f : sample;
}

Status fileError(const std::string& path, const std::string& reason) {
  return Status::error("The audio file \"" + path + "\" could not be read: " + reason + ".");
}

std::string systemReason(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "it does not exist";
    case EACCES:
    case EPERM:
      return "permission to read it was denied";
    case EISDIR:
      return "it is a folder, not a file";
    default: {
      std::string text = std::strerror(error);
      if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return "the system reported \"" + text + "\"";
    }
  }
}

// libsndfile reads a file whose data chunk is cut short as if it were whole,
// noting the mismatch in its log ("data : 35052 (should be 19956)"). Only a
// chunk that claims more audio than the file holds is a truncation; writers
// that stream leave the length at 0 or at the largest value, which is
// harmless.
bool logShowsTruncation(SNDFILE* file) {
  char log[8192] = {};
  sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("ended unexpectedly") != std::string::npos) return true;
    if (line.find("> file length") != std::string::npos) return true;
    size_t colon = line.find(':');
    size_t should = line.find("(should be ");
    if (colon == std::string::npos || should == std::string::npos) continue;
    std::string chunk = line.substr(0, colon);
    if (chunk.find("data") == std::string::npos && chunk.find("SSND") == std::string::npos) {
      continue;
    }
    unsigned long long claimed = std::strtoull(line.c_str() + colon + 1, nullptr, 10);
    unsigned long long actual = std::strtoull(line.c_str() + should + 11, nullptr, 10);
    if (claimed > actual && claimed != 0xffffffffull) return true;
  }
  return false;
}

std::string openFailureReason(int error, int savedErrno) {
  switch (error) {
    case SF_ERR_UNRECOGNISED_FORMAT:
      return "it is not in an audio format that can be read";
    case SF_ERR_UNSUPPORTED_ENCODING:
      return "its audio encoding is not supported";
    case SF_ERR_SYSTEM:
      return savedErrno != 0 ? systemReason(savedErrno) : "the system could not open it";
    case SF_ERR_MALFORMED_FILE:
    default:
      return "it is damaged or truncated";
  }
}

}  // namespace

Status readAudioFile(const std::string& path, int sampleRate, const AudioSampleConsumer& consume) {
  // The path is opened here, as a path, and the library is given the open
  // file: given a name it would take "-" for standard input. Opening without
  // blocking keeps a FIFO from holding the run; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fileError(path, systemReason(errno));
  // The descriptor stays ours: closed here, after the library is done with it.
  struct DescriptorCloser {
    int fd;
    ~DescriptorCloser() { ::close(fd); }
  } descriptorCloser{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fileError(path, systemReason(errno));
  if (S_ISDIR(status.st_mode)) return fileError(path, "it is a folder, not a file");
  if (!S_ISREG(status.st_mode)) return fileError(path, "it is not a regular file");
  if (status.st_size == 0) return fileError(path, "it is empty");
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    return fileError(path, systemReason(errno));
  }

  SF_INFO info{};
  errno = 0;
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, /*close_desc=*/SF_FALSE);
  if (!file) return fileError(path, openFailureReason(sf_error(nullptr), errno));
  struct Closer {
    SNDFILE* file;
    ~Closer() { sf_close(file); }
  } closer{file};

  if (info.channels <= 0 || info.samplerate <= 0) {
    return fileError(path, "it is damaged or truncated");
  }
  if (logShowsTruncation(file)) return fileError(path, "it is truncated");
  if (info.samplerate < kLowestRate || info.samplerate > kHighestRate) {
    return fileError(path, "its sample rate of " + std::to_string(info.samplerate) +
                               " Hz is not supported");
  }

  std::unique_ptr<Resampler> resampler = makeResampler(info.samplerate, sampleRate);
  if (!resampler) {
    return fileError(path, "its sample rate of " + std::to_string(info.samplerate) +
                               " Hz cannot be converted");
  }

  const int channels = info.channels;
  std::vector<float> block(static_cast<size_t>(kBlockFrames) * channels);
  std::vector<float> mono(kBlockFrames);
  std::vector<float> converted;
  sf_count_t total = 0;
  for (;;) {
    sf_count_t got = sf_readf_float(file, block.data(), kBlockFrames);
    if (got <= 0) break;
    total += got;
    for (sf_count_t i = 0; i < got; ++i) {
      float sum = 0;
      for (int c = 0; c < channels; ++c) sum += block[i * channels + c];
      mono[i] = clean(sum / channels);
    }
    converted.clear();
    resampler->process(std::span<const float>(mono.data(), got), converted);
    for (float& sample : converted) sample = clean(sample);
    if (!converted.empty() && !consume(converted)) return Status();
  }
  bool knownLength = info.frames > 0 && info.frames != SF_COUNT_MAX;
  if (sf_error(file) != SF_ERR_NO_ERROR || (knownLength && total < info.frames) ||
      logShowsTruncation(file)) {
    return fileError(path, "it is truncated");
  }
  converted.clear();
  resampler->flush(converted);
  for (float& sample : converted) sample = clean(sample);
  if (!converted.empty()) consume(converted);
  return Status();
}

}  // namespace px
