// The resampler: equal rates pass the samples through as they are, rates
// that are not above 0 give none, and different rates convert.

#include "recognizer/resampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace px {
namespace {

TEST(Resampler, EqualRatesPassTheSamplesThrough) {
  for (int rate : {8000, 16000, 44100}) {
    std::unique_ptr<Resampler> resampler = makeResampler(rate, rate);
    ASSERT_TRUE(resampler) << rate;
    const std::vector<float> in = {0.5f, -1, 1, 0, 0.25f};
    std::vector<float> out = {9};
    resampler->process(in, out);
    resampler->process({}, out);
    resampler->flush(out);
    EXPECT_EQ(out, (std::vector<float>{9, 0.5f, -1, 1, 0, 0.25f})) << rate;
  }
}

TEST(Resampler, RatesNotAboveZeroGiveNone) {
  for (auto [in, out] : {std::pair{0, 16000}, {16000, 0}, {-8000, 16000}, {16000, -16000}, {0, 0}}) {
    EXPECT_FALSE(makeResampler(in, out)) << in << " to " << out;
  }
}

TEST(Resampler, DifferentRatesConvert) {
  std::unique_ptr<Resampler> resampler = makeResampler(8000, 16000);
  ASSERT_TRUE(resampler);
  std::vector<float> out;
  resampler->process(std::vector<float>(8000, 0.1f), out);
  resampler->flush(out);
  EXPECT_NEAR(static_cast<double>(out.size()), 16000, 16);
}

}  // namespace
}  // namespace px
