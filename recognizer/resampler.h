// A sample-rate converter for mono float audio, fed piece by piece: it keeps
// its state between pieces, so a stream cut anywhere converts as a whole.
// File reading and live listening share it, with one quality setting.
//
// Threads: one thread at a time; whoever makes a resampler owns it.
#pragma once

#include <memory>
#include <span>
#include <vector>

namespace px {

class Resampler {
 public:
  virtual ~Resampler() = default;
  // Appends the converted samples of `in` to `out`.
  virtual void process(std::span<const float> in, std::vector<float>& out) = 0;
  // Appends what is still held back: the stream has ended. The resampler
  // can then start a new stream.
  virtual void flush(std::vector<float>& out) = 0;
};

// A converter from `inRate` to `outRate` (equal rates pass the samples
// through), or null when the rates cannot be converted.
std::unique_ptr<Resampler> makeResampler(int inRate, int outRate);

// The library's converter between two different rates, both above 0, or
// null when it cannot make one (resampler-soxr.cc).
std::unique_ptr<Resampler> makeRateConverter(int inRate, int outRate);

}  // namespace px
