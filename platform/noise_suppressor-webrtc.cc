// The noise suppressor backed by WebRTC's audio processing module, with
// only its noise suppression switched on.

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>
#include <string>

#include "platform/noise_suppressor.h"

namespace px {
namespace {

// Chosen on the recordings of bench/command_bench.py and bench/file_bench.sh:
// "moderate" takes as much noise out of commands as "high" does (a third of
// the words lost over pink noise come back), while "high" costs read speech
// ten points of word error rate and "low" keeps five points more of the loss
// over noise.
constexpr webrtc::NoiseSuppression::Level kLevel = webrtc::NoiseSuppression::kModerate;

class WebRtcNoiseSuppressor : public NoiseSuppressor {
 public:
  WebRtcNoiseSuppressor(std::unique_ptr<webrtc::AudioProcessing> processing, int sampleRate)
      : processing_(std::move(processing)) {
    frame_.sample_rate_hz_ = sampleRate;
    frame_.num_channels_ = 1;
    frame_.samples_per_channel_ = static_cast<size_t>(sampleRate / 100);  // 10 ms
  }

  size_t frameSamples() const override { return frame_.samples_per_channel_; }

  bool suppress(std::span<int16_t> frame) override {
    if (frame.size() != frameSamples()) return false;
    std::copy(frame.begin(), frame.end(), frame_.data_);
    if (processing_->ProcessStream(&frame_) != webrtc::AudioProcessing::kNoError) return false;
    std::copy(frame_.data_, frame_.data_ + frame.size(), frame.begin());
    return true;
  }

 private:
  std::unique_ptr<webrtc::AudioProcessing> processing_;
  webrtc::AudioFrame frame_;
};

}  // namespace

StatusOr<std::unique_ptr<NoiseSuppressor>> makeNoiseSuppressor(int sampleRate) {
  const std::string prefix = "The noise suppressor could not be set up: ";
  // The rates the module processes natively, in frames that fit its buffer.
  if (sampleRate != 8000 && sampleRate != 16000 && sampleRate != 32000 && sampleRate != 48000) {
    return Status::error(prefix + "audio at " + std::to_string(sampleRate) +
                         " Hz is not supported.");
  }
  std::unique_ptr<webrtc::AudioProcessing> processing(webrtc::AudioProcessing::Create());
  if (!processing) return Status::error(prefix + "the audio processing module did not start.");
  if (processing->noise_suppression()->set_level(kLevel) != webrtc::AudioProcessing::kNoError ||
      processing->noise_suppression()->Enable(true) != webrtc::AudioProcessing::kNoError) {
    return Status::error(prefix + "noise suppression could not be switched on.");
  }
  return std::unique_ptr<NoiseSuppressor>(
      std::make_unique<WebRtcNoiseSuppressor>(std::move(processing), sampleRate));
}

}  // namespace px
