/*
 * Measures each frame's level and follows the quietest one to decide whether the frame passes
 * unchanged.
 */
#include "recognizer/quiet_room_gate.h"

#include <cmath>

namespace px {

double frameLevelDb(std::span<const int16_t> frame) {
  double power = 0;
  for (int16_t sample : frame) power += static_cast<double>(sample) * sample;
  power /= static_cast<double>(frame.size()) * 32768.0 * 32768.0;
  return 10 * std::log10(power + 1e-12);
}

bool QuietRoomGate::passesUnchanged(std::span<const int16_t> frame) {
  const double level = frameLevelDb(frame);
  // A frame that is not quieter lifts the floor by 3 / 100 = 0.03 dB.
  floorDb_ = level < floorDb_ ? level : floorDb_ + kFloorRiseDbPerSecond / kFramesPerSecond;
  return floorDb_ < kQuietRoomDb;
}

}  // namespace px
