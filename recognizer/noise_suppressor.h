// A noise suppressor: takes steady background noise (a fan, an air
// conditioner, the hum of a busy office) out of 16-bit mono audio before the
// decoder hears it, so that the noise neither becomes words nor hides them.
//
// It works on frames of a fixed length and learns the noise as it goes, so
// it is fed one stream in order; a new stream takes a new suppressor.
//
// Threads: one thread at a time, the decoder's. The caller owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/status.h"

namespace px {

class NoiseSuppressor {
 public:
  virtual ~NoiseSuppressor() = default;
  // Samples in a frame.
  virtual size_t frameSamples() const = 0;
  // Cleans one frame of `frameSamples()` samples in place; or says why not
  // (the frame is then left as it was).
  virtual Status suppress(std::span<int16_t> frame) = 0;
};

// Makes a fresh suppressor, for one stream.
using NoiseSuppressorFactory = std::function<StatusOr<std::unique_ptr<NoiseSuppressor>>()>;

// The platform's suppressor for audio at `sampleRate`, or why there is none.
StatusOr<std::unique_ptr<NoiseSuppressor>> makeNoiseSuppressor(int sampleRate);

// The samples in a frame of 10 ms at `sampleRate`, the frames the platform's
// suppressor works on: only rates of common audio (8 to 48 kHz, whole
// hundreds) are cut so; or why not.
StatusOr<size_t> suppressorFrameSamples(int sampleRate);

}  // namespace px
