// A sound file as the sound file library opens and reads it: the channels,
// rate and length its header gives, its frames of interleaved samples, and
// the library's log of reading it. The audio file reader (audio_file.cc) is
// written against this; the library's backend (audio_file-sndfile.cc) is
// the one that opens real files.
//
// Threads: one at a time; whoever opens a sound file owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace px {

class SoundFile {
 public:
  virtual ~SoundFile() = default;
  virtual int channels() const = 0;
  virtual int sampleRate() const = 0;
  // The frames the file says it holds, or nothing when it does not say (a
  // stream written before its length was known).
  virtual std::optional<int64_t> frames() const = 0;
  // Reads up to `frames` frames into `samples` (room for `frames` times the
  // channels); how many it read, 0 at the end of the audio or on an error.
  virtual int64_t read(float* samples, int64_t frames) = 0;
  // Whether reading met an error.
  virtual bool failed() const = 0;
  // What the library logged while opening and reading the file.
  virtual std::string log() const = 0;
};

// Why the library would not open a file.
struct SoundFileRefusal {
  enum class Kind { kUnrecognisedFormat, kUnsupportedEncoding, kSystem, kMalformed };
  Kind kind = Kind::kMalformed;
  int systemError = 0;  // errno, for kSystem; 0 when unknown
};

// Opens the file open at descriptor `fd`, which stays the caller's (it is
// read from but not closed); or null, with why in `refusal`.
std::unique_ptr<SoundFile> openSoundFile(int fd, SoundFileRefusal& refusal);

// Whether the library's log shows the file truncated. The library reads a
// file whose data chunk is cut short as if it were whole, noting the
// mismatch in its log ("data : 35052 (should be 19956)"). Only a chunk that
// claims more audio than the file holds is a truncation; writers that stream
// leave the length at 0 or at the largest value, which is harmless.
bool logShowsTruncation(std::string_view log);

}  // namespace px
