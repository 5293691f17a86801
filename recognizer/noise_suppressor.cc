/*
 * Works out the length of a 10 ms frame and refuses rates that are out of range or not whole
 * hundreds.
 */
#include "recognizer/noise_suppressor.h"

#include <string>

namespace px {

StatusOr<size_t> suppressorFrameSamples(int sampleRate) {
  // 44100 Hz gives 441 samples; 22050 is refused, as its frame would be 220.5.
  if (sampleRate < 8000 || sampleRate > 48000 || sampleRate % 100 != 0) {
    return Status::error("The noise suppressor could not be set up: audio at " +
                         std::to_string(sampleRate) + " Hz is not supported.");
  }
  return static_cast<size_t>(sampleRate / 100);
}

}  // namespace px
