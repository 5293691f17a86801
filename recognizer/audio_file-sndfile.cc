// Sound files through libsndfile: the only file that includes its headers.

#include <sndfile.h>

#include <cerrno>

#include "recognizer/sound_file.h"

namespace px {
namespace {

// Reads sound files through libsndfile as interleaved floats. openSoundFile either wraps the
// library's handle in an SndFile, which then owns it, or returns null and fills the refusal by way
// of refusalKind.
class SndFile : public SoundFile {
 public:
  SndFile(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info) {}
  ~SndFile() override { sf_close(file_); }
  SndFile(const SndFile&) = delete;
  SndFile& operator=(const SndFile&) = delete;

  int channels() const override { return info_.channels; }
  int sampleRate() const override { return info_.samplerate; }
  // A length of zero or SF_COUNT_MAX counts as unknown, and readSoundFile then skips its check of
  // frames read against it.
  std::optional<int64_t> frames() const override {
    if (info_.frames > 0 && info_.frames != SF_COUNT_MAX) return info_.frames;
    return std::nullopt;
  }
  // Counted in frames, not samples: 4096 stereo frames fill 8192 floats.
  int64_t read(float* samples, int64_t frames) override { return sf_readf_float(file_, samples, frames); }
  bool failed() const override { return sf_error(file_) != SF_ERR_NO_ERROR; }
  std::string log() const override {
    char log[8192] = {};
    sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log);
    return log;
  }

 private:
  SNDFILE* const file_;
  const SF_INFO info_;
};

SoundFileRefusal::Kind refusalKind(int error) {
  switch (error) {
    case SF_ERR_UNRECOGNISED_FORMAT:
      return SoundFileRefusal::Kind::kUnrecognisedFormat;
    case SF_ERR_UNSUPPORTED_ENCODING:
      return SoundFileRefusal::Kind::kUnsupportedEncoding;
    case SF_ERR_SYSTEM:
      return SoundFileRefusal::Kind::kSystem;
    default:
      return SoundFileRefusal::Kind::kMalformed;
  }
}

}  // namespace

std::unique_ptr<SoundFile> openSoundFile(int fd, SoundFileRefusal& refusal) {
  SF_INFO info{};
  errno = 0;
  // With SF_FALSE the descriptor stays the caller's to close, even after sf_close.
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, /*close_desc=*/SF_FALSE);
  if (!file) {
    // Saved first, as later library calls may change errno.
    const int savedErrno = errno;
    // No handle exists to ask, so sf_error(nullptr) gives the failed open's error.
    refusal = {refusalKind(sf_error(nullptr)), savedErrno};
    return nullptr;
  }
  return std::make_unique<SndFile>(file, info);
}

}  // namespace px
