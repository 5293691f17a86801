// The noise suppressor backed by speexdsp's preprocessor, with only its
// denoiser switched on (its gain control and dereverberation stay off, as
// they are by default; its voice-activity setting is never touched, as
// setting it writes a warning to standard error). A quiet room passes
// unchanged (quiet_room_gate.h); the preprocessor still hears it.

#include <speex/speex_preprocess.h>

#include <string>
#include <vector>

#include "recognizer/noise_suppressor.h"
#include "recognizer/quiet_room_gate.h"

namespace px {
namespace {

// Chosen on the recordings of bench/command_bench.py and bench/file_bench.sh
// against WebRTC's suppressor at "moderate" (bench/trials/HISTORY.md). How far the
// noise is turned down: at -10 dB, commands over pink noise at 20 dB lose
// 24.3 % of their words (WebRTC: 27.8 %); deeper suppression takes more of
// the speech with the noise (-15 dB: read speech loses five points more).
constexpr int kSuppressDb = -10;

class SpeexNoiseSuppressor : public NoiseSuppressor {
 public:
  SpeexNoiseSuppressor(SpeexPreprocessState* state, size_t frameSamples)
      : state_(state), frameSamples_(frameSamples), heard_(frameSamples) {}
  ~SpeexNoiseSuppressor() override { speex_preprocess_state_destroy(state_); }
  SpeexNoiseSuppressor(const SpeexNoiseSuppressor&) = delete;
  SpeexNoiseSuppressor& operator=(const SpeexNoiseSuppressor&) = delete;

  size_t frameSamples() const override { return frameSamples_; }

  Status suppress(std::span<int16_t> frame) override {
    if (frame.size() != frameSamples_) {
      return Status::error("The noise suppressor was given a frame of " + std::to_string(frame.size()) +
                           " samples, not " + std::to_string(frameSamples_) + ".");
    }
    if (gate_.passesUnchanged(frame)) {
      heard_.assign(frame.begin(), frame.end());
      speex_preprocess_run(state_, heard_.data());
    } else {
      speex_preprocess_run(state_, frame.data());
    }
    return Status();
  }

 private:
  SpeexPreprocessState* const state_;
  const size_t frameSamples_;
  std::vector<int16_t> heard_;  // a frame the preprocessor hears but does not change
  QuietRoomGate gate_;
};

}  // namespace

StatusOr<std::unique_ptr<NoiseSuppressor>> makeNoiseSuppressor(int sampleRate) {
  const StatusOr<size_t> frameSamples = suppressorFrameSamples(sampleRate);
  if (!frameSamples.ok()) return frameSamples.status();
  const std::string prefix = "The noise suppressor could not be set up: ";
  SpeexPreprocessState* state = speex_preprocess_state_init(static_cast<int>(*frameSamples), sampleRate);
  if (!state) return Status::error(prefix + "the preprocessor did not start.");
  int on = 1;
  int level = kSuppressDb;
  if (speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &on) != 0 ||
      speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &level) != 0) {
    speex_preprocess_state_destroy(state);
    return Status::error(prefix + "noise suppression could not be switched on.");
  }
  return std::unique_ptr<NoiseSuppressor>(std::make_unique<SpeexNoiseSuppressor>(state, *frameSamples));
}

}  // namespace px
