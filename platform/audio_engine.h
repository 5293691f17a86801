// The audio engine: captures the microphone and hands each buffer to a tap.
//
// The engine is made, asked for its input format, given a tap, prepared and
// started on the main thread. The tap is then called on the engine's own
// capture thread, once per buffer, concurrently with the main thread, until
// `stop` or until capture ends by itself (for example when the audio server
// goes away). `stop` may be called more than once and returns quickly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio_buffer.h"
#include "platform/status.h"

namespace px {

struct AudioFormat {
  int sampleRate = 16000;
  int channels = 1;
};

using AudioTap = std::function<void(std::shared_ptr<const AudioBuffer> buffer)>;

class AudioEngine {
 public:
  virtual ~AudioEngine() = default;
  // The format in which the input delivers audio.
  virtual AudioFormat inputFormat() = 0;
  virtual void installTap(uint32_t bufferFrames, AudioFormat format, AudioTap tap) = 0;
  virtual void prepare() = 0;
  // Starts capture, or says why it could not.
  virtual Status start() = 0;
  virtual void stop() = 0;
};

std::shared_ptr<AudioEngine> makeAudioEngine();

}  // namespace px
