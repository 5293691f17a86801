// Audio files: the path opened and checked, the library's sound file read
// block by block, mixed to mono and resampled by the shared resampler.

#include "recognizer/audio_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "recognizer/resampler.h"
#include "recognizer/sound_file.h"

namespace px {
namespace {

constexpr int64_t kBlockFrames = 4096;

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

}  // namespace

std::string refusalReason(const SoundFileRefusal& refusal) {
  switch (refusal.kind) {
    case SoundFileRefusal::Kind::kUnrecognisedFormat:
      return "it is not in an audio format that can be read";
    case SoundFileRefusal::Kind::kUnsupportedEncoding:
      return "its audio encoding is not supported";
    case SoundFileRefusal::Kind::kSystem:
      return refusal.systemError != 0 ? systemReason(refusal.systemError) : "the system could not open it";
    case SoundFileRefusal::Kind::kMalformed:
      break;
  }
  return "it is damaged or truncated";
}

Status readSoundFile(SoundFile& file, const std::string& path, int sampleRate,
                     const AudioSampleConsumer& consume) {
  if (file.channels() <= 0 || file.sampleRate() <= 0) {
    return fileError(path, "it is damaged or truncated");
  }
  if (logShowsTruncation(file.log())) return fileError(path, "it is truncated");
  if (file.sampleRate() < kLowestRate || file.sampleRate() > kHighestRate) {
    return fileError(path, "its sample rate of " + std::to_string(file.sampleRate()) +
                               " Hz is not supported");
  }

  std::unique_ptr<Resampler> resampler = makeResampler(file.sampleRate(), sampleRate);
  if (!resampler) {
    return fileError(path, "its sample rate of " + std::to_string(file.sampleRate()) +
                               " Hz cannot be converted");
  }

  const int channels = file.channels();
  std::vector<float> block(static_cast<size_t>(kBlockFrames) * channels);
  std::vector<float> mono(kBlockFrames);
  std::vector<float> converted;
  int64_t total = 0;
  for (;;) {
    int64_t got = file.read(block.data(), kBlockFrames);
    if (got <= 0) break;
    total += got;
    for (int64_t i = 0; i < got; ++i) {
      float sum = 0;
      for (int c = 0; c < channels; ++c) sum += block[i * channels + c];
      mono[i] = clean(sum / channels);
    }
    converted.clear();
    resampler->process(std::span<const float>(mono.data(), got), converted);
    for (float& sample : converted) sample = clean(sample);
    if (!converted.empty() && !consume(converted)) return Status();
  }
  const std::optional<int64_t> length = file.frames();
  if (file.failed() || (length && total < *length) || logShowsTruncation(file.log())) {
    return fileError(path, "it is truncated");
  }
  converted.clear();
  resampler->flush(converted);
  for (float& sample : converted) sample = clean(sample);
  if (!converted.empty()) consume(converted);
  return Status();
}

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

  SoundFileRefusal refusal;
  std::unique_ptr<SoundFile> file = openSoundFile(fd, refusal);
  if (!file) return fileError(path, refusalReason(refusal));
  return readSoundFile(*file, path, sampleRate, consume);
}

}  // namespace px
