/*
 * Gathers the live stream's first samples until the caller releases them, and suspends the hold
 * while an independent stream runs.
 */
#include "recognizer/opening_hold.h"

#include <utility>

namespace px {

OpeningHold::OpeningHold(int sampleRate)
    : openingSamples_(static_cast<size_t>(kOpeningSeconds * sampleRate)) {}

bool OpeningHold::hold(std::span<const int16_t> samples) {
  held_.insert(held_.end(), samples.begin(), samples.end());
  return held_.size() >= openingSamples_;
}

std::vector<int16_t> OpeningHold::release() {
  holding_ = false;
  std::vector<int16_t> opening = std::move(held_);
  // A moved-from vector's contents are unspecified; clearing makes `empty()` true.
  held_.clear();
  return opening;
}

// `held_` is kept, so a half-filled opening goes on filling afterwards. One flag is saved, so
// these calls must not nest.
void OpeningHold::beginIndependentStream() {
  liveHolding_ = holding_;
  holding_ = false;
}

void OpeningHold::endIndependentStream() { holding_ = liveHolding_; }

}  // namespace px
