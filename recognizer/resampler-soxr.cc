// Sample-rate conversion with soxr: the only file that includes its headers.

#include <soxr.h>

#include "recognizer/resampler.h"

namespace px {
namespace {

// soxr's medium quality keeps 16 bits of precision, which is all the decoder
// gets (it takes 16-bit samples), and passes the band that speech models
// use (up to 8 kHz at 16 kHz) untouched; the higher settings cost more CPU
// on the audio path for accuracy that the conversion to 16 bits throws away.
constexpr unsigned long kQuality = SOXR_MQ;

class SoxrResampler : public Resampler {
 public:
  SoxrResampler(soxr_t soxr, double ratio) : soxr_(soxr), ratio_(ratio) {}
  ~SoxrResampler() override { soxr_delete(soxr_); }
  SoxrResampler(const SoxrResampler&) = delete;
  SoxrResampler& operator=(const SoxrResampler&) = delete;

  void process(std::span<const float> in, std::vector<float>& out) override {
    if (!in.empty()) run(in.data(), in.size(), out);
  }
  void flush(std::vector<float>& out) override {
    run(nullptr, 0, out);
    soxr_clear(soxr_);
  }

 private:
  void run(const float* in, size_t count, std::vector<float>& out) {
    const bool draining = in == nullptr;
    const size_t capacity = static_cast<size_t>(count * ratio_) + 64;
    for (;;) {
      const size_t start = out.size();
      out.resize(start + capacity);
      size_t used = 0, made = 0;
      soxr_process(soxr_, in, count, &used, out.data() + start, capacity, &made);
      out.resize(start + made);
      if (in) in += used;
      count -= used;
      if (draining ? made == 0 : (count == 0 && made < capacity)) return;
    }
  }

  soxr_t soxr_;
  const double ratio_;
};

}  // namespace

std::unique_ptr<Resampler> makeRateConverter(int inRate, int outRate) {
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(kQuality, 0);
  soxr_error_t error = nullptr;
  soxr_t soxr = soxr_create(inRate, outRate, 1, &error, &io, &quality, nullptr);
  if (error || !soxr) return nullptr;
  return std::make_unique<SoxrResampler>(soxr, static_cast<double>(outRate) / inRate);
}

}  // namespace px
