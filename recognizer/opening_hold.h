// The live stream's opening, held back until it is all in, so that the
// engine's noise floor can start from the room it shows (noise_floor.h)
// before the opening is heard from its start. A file is heard as it comes.
//
// Threads: as the decoder's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace px {

// How much of the live stream is held.
inline constexpr double kOpeningSeconds = 0.3;

class OpeningHold {
 public:
  // Audio at `sampleRate`.
  explicit OpeningHold(int sampleRate);

  // Whether the opening is still held: what comes is held with it.
  bool holding() const { return holding_; }
  // Whether anything is held.
  bool empty() const { return held_.empty(); }
  // While holding: holds `samples`; true once the opening is all in.
  bool hold(std::span<const int16_t> samples);
  // Ends the hold: what was held, to be heard now. Nothing is held afterwards.
  std::vector<int16_t> release();

  // An independent stream (a file) is not held; its end puts back the live
  // stream's hold as it was.
  void beginIndependentStream();
  void endIndependentStream();

 private:
  const size_t openingSamples_;
  bool holding_ = true, liveHolding_ = true;
  std::vector<int16_t> held_;
};

}  // namespace px
