// A buffer of captured or decoded audio: interleaved float samples with their
// rate and channel count. A plain value; whoever holds it owns it. Captured
// buffers travel from the audio thread as shared, immutable values.
#pragma once

#include <cstddef>
#include <vector>

namespace px {

// Interleaved float samples in [-1, 1].
struct AudioBuffer {
  std::vector<float> samples;
  int sampleRate = 16000;
  int channels = 1;
  size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

}  // namespace px
