// The noise suppressor backed by speexdsp's preprocessor, with only its
// denoiser switched on (its gain control and dereverberation stay off, as
// they are by default; its voice-activity setting is never touched, as
// setting it writes a warning to standard error).
//
// A quiet room is handed on as it is. There the preprocessor has no noise
// to learn and takes the speech itself for noise: its estimate climbs over
// a clean command and turns the voice down. So the level of the input's
// quietest moments is tracked (it falls at once to a quieter frame and
// rises `kFloorRiseDbPerSecond` otherwise, so that speech does not lift
// it), and while it is below `kQuietRoomDb` the frame passes unchanged. The
// preprocessor still hears every frame, so it knows the room when noise
// comes.

#include <speex/speex_preprocess.h>

#include <cmath>
#include <string>
#include <vector>

#include "recognizer/noise_suppressor.h"

namespace px {
namespace {

// Chosen on the recordings of bench/command_bench.py and bench/file_bench.sh
// against WebRTC's suppressor at "moderate" (bench/trials/HISTORY.md).
// How far the noise is turned down: at -10 dB, commands over pink noise at
// 20 dB lose 24.3 % of their words (WebRTC: 27.8 %); deeper suppression
// takes more of the speech with the noise (-15 dB: read speech loses five
// points more).
constexpr int kSuppressDb = -10;
// A room whose quietest moments are below this (dBFS, 10 ms frames) is
// handed on as it is: clean commands then lose 14.1 % of their words (15.1 %
// when every frame is cleaned), and 12 dB quieter ones 13.8 % (17.2 %). The
// noise the program must not hear as words starts 10 dB above it (-50 dBFS).
constexpr double kQuietRoomDb = -60;
constexpr double kFloorRiseDbPerSecond = 3;

class SpeexNoiseSuppressor : public NoiseSuppressor {
 public:
  SpeexNoiseSuppressor(SpeexPreprocessState* state, size_t frameSamples)
      : state_(state), frameSamples_(frameSamples), heard_(frameSamples) {}
  ~SpeexNoiseSuppressor() override { speex_preprocess_state_destroy(state_); }
  SpeexNoiseSuppressor(const SpeexNoiseSuppressor&) = delete;
  SpeexNoiseSuppressor& operator=(const SpeexNoiseSuppressor&) = delete;

  size_t frameSamples() const override { return frameSamples_; }

  bool suppress(std::span<int16_t> frame) override {
    if (frame.size() != frameSamples_) return false;
    const double level = levelDb(frame);
    floorDb_ = level < floorDb_ ? level : floorDb_ + kFloorRiseDbPerSecond / kFramesPerSecond;
    if (floorDb_ < kQuietRoomDb) {
      heard_.assign(frame.begin(), frame.end());
      speex_preprocess_run(state_, heard_.data());
    } else {
      speex_preprocess_run(state_, frame.data());
    }
    return true;
  }

 private:
  static constexpr double kFramesPerSecond = 100;

  // The frame's mean power in dB of full scale; -120 for digital silence.
  static double levelDb(std::span<const int16_t> frame) {
    double power = 0;
    for (int16_t sample : frame) power += static_cast<double>(sample) * sample;
    power /= static_cast<double>(frame.size()) * 32768.0 * 32768.0;
    return 10 * std::log10(power + 1e-12);
  }

  SpeexPreprocessState* const state_;
  const size_t frameSamples_;
  std::vector<int16_t> heard_;  // a frame the preprocessor hears but does not change
  double floorDb_ = 0;          // the level of the quietest moments so far
};

}  // namespace

StatusOr<std::unique_ptr<NoiseSuppressor>> makeNoiseSuppressor(int sampleRate) {
  const std::string prefix = "The noise suppressor could not be set up: ";
  // Frames of 10 ms, at the rates of common audio.
  if (sampleRate < 8000 || sampleRate > 48000 || sampleRate % 100 != 0) {
    return Status::error(prefix + "audio at " + std::to_string(sampleRate) +
                         " Hz is not supported.");
  }
  const size_t frameSamples = static_cast<size_t>(sampleRate / 100);
  SpeexPreprocessState* state =
      speex_preprocess_state_init(static_cast<int>(frameSamples), sampleRate);
  if (!state) return Status::error(prefix + "the preprocessor did not start.");
  int on = 1;
  int level = kSuppressDb;
  if (speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &on) != 0 ||
      speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &level) != 0) {
    speex_preprocess_state_destroy(state);
    return Status::error(prefix + "noise suppression could not be switched on.");
  }
  return std::unique_ptr<NoiseSuppressor>(
      std::make_unique<SpeexNoiseSuppressor>(state, frameSamples));
}

}  // namespace px
