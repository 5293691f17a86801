/*
 * Picks the converter for a pair of rates: none, a plain copy or the library's.
 */
#include "recognizer/resampler.h"

namespace px {
namespace {

class PassThrough : public Resampler {
 public:
  void process(std::span<const float> in, std::vector<float>& out) override {
    out.insert(out.end(), in.begin(), in.end());
  }
  void flush(std::vector<float>&) override {}
};

}  // namespace

std::unique_ptr<Resampler> makeResampler(int inRate, int outRate) {
  if (inRate <= 0 || outRate <= 0) return nullptr;
  // Equal rates must stop here, as makeRateConverter takes two different ones.
  if (inRate == outRate) return std::make_unique<PassThrough>();
  return makeRateConverter(inRate, outRate);
}

}  // namespace px
