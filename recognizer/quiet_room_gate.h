// The quiet-room gate in front of the noise suppressor: a quiet room is
// handed on as it is. There a suppressor has no noise to learn and takes the
// speech itself for noise: its estimate climbs over a clean command and
// turns the voice down. So the level of the input's quietest moments is
// tracked (it falls at once to a quieter frame and rises
// `kFloorRiseDbPerSecond` otherwise, so that speech does not lift it), and
// while it is below `kQuietRoomDb` the frame passes unchanged. The
// suppressor still hears every frame, so it knows the room when noise comes.
//
// Threads: one at a time, the suppressor's. Fed one stream in order.
#pragma once

#include <cstdint>
#include <span>

namespace px {

// Chosen on the recordings of bench/command_bench.py and bench/file_bench.sh
// (bench/trials/HISTORY.md). A room whose quietest moments are below this (dBFS, 10 ms
// frames) is handed on as it is: clean commands then lose 14.1 % of their
// words (15.1 % when every frame is cleaned), and 12 dB quieter ones 13.8 %
// (17.2 %). The noise the program must not hear as words starts 10 dB above
// it (-50 dBFS).
inline constexpr double kQuietRoomDb = -60;
inline constexpr double kFloorRiseDbPerSecond = 3;

// A frame's mean power in dB of full scale; -120 for digital silence.
double frameLevelDb(std::span<const int16_t> frame);

class QuietRoomGate {
 public:
  // Takes in the next frame of 10 ms; true when it is to pass unchanged (the
  // room is quiet), false when it is to be cleaned.
  bool passesUnchanged(std::span<const int16_t> frame);

 private:
  static constexpr double kFramesPerSecond = 100;
  double floorDb_ = 0;  // the level of the quietest moments so far
};

}  // namespace px
