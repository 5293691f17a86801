// The quiet-room gate: frames pass unchanged while the level of the input's
// quietest moments is below -60 dBFS; that level falls at once and rises by
// 3 dB a second. And the frames the suppressor cuts audio into.

#include "recognizer/quiet_room_gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recognizer/noise_suppressor.h"

namespace px {
namespace {

// A 10 ms frame at 16 kHz of constant amplitude.
std::vector<int16_t> frame(int16_t amplitude) { return std::vector<int16_t>(160, amplitude); }

TEST(QuietRoomGate, FrameLevels) {
  EXPECT_DOUBLE_EQ(frameLevelDb(frame(0)), -120);
  EXPECT_NEAR(frameLevelDb(frame(32767)), 0, 0.001);
  EXPECT_NEAR(frameLevelDb(frame(328)), -40, 0.01);
  EXPECT_NEAR(frameLevelDb(frame(-328)), -40, 0.01);
}

TEST(QuietRoomGate, PassesAQuietRoomAndCleansANoisyOne) {
  struct Case {
    const char* name;
    std::vector<std::pair<int16_t, int>> frames;  // amplitude, how many frames
    std::vector<bool> passes;                     // of the last frame of each run
  };
  const Case cases[] = {
      {"a quiet room", {{10, 100}}, {true}},
      {"a noisy room", {{328, 100}}, {false}},
      {"speech in a quiet room", {{10, 50}, {10000, 300}, {10, 10}}, {true, true, true}},
      // From -70 dB the level passes -60 dB after 10 dB at 3 dB a second.
      {"a noise that comes", {{10, 50}, {328, 320}, {328, 20}, {328, 20}}, {true, true, true, false}},
      {"a quiet moment in a noisy room", {{328, 50}, {0, 1}, {328, 1}}, {false, true, true}},
      {"the level starts at 0 dBFS", {{3277, 1}}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuietRoomGate gate;
    std::vector<bool> passes;
    for (auto [amplitude, count] : c.frames) {
      bool last = false;
      for (int i = 0; i < count; ++i) last = gate.passesUnchanged(frame(amplitude));
      passes.push_back(last);
    }
    EXPECT_EQ(passes, c.passes);
  }
}

TEST(QuietRoomGate, TheSuppressorCutsCommonRatesIn10msFrames) {
  for (int rate : {8000, 16000, 22000, 44100, 48000}) {
    SCOPED_TRACE(rate);
    StatusOr<size_t> samples = suppressorFrameSamples(rate);
    ASSERT_TRUE(samples.ok());
    EXPECT_EQ(*samples, static_cast<size_t>(rate / 100));
  }
  for (int rate : {11025, 7900, 48100, 96000, 0, -16000}) {
    SCOPED_TRACE(rate);
    StatusOr<size_t> samples = suppressorFrameSamples(rate);
    ASSERT_FALSE(samples.ok());
    EXPECT_EQ(samples.status().message(),
              "The noise suppressor could not be set up: audio at " + std::to_string(rate) + " Hz is not supported.");
  }
}

}  // namespace
}  // namespace px
