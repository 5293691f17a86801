/*
 * Adds up all scores and frames once, then takes each word's own part back out to get the others'
 * average, so the work grows with the number of words alone.
 */
#include "recognizer/word_fit.h"

#include <numeric>

namespace px {

std::vector<double> relativeFits(std::span<const double> scores, std::span<const int> frames) {
  if (scores.size() != frames.size()) return {};
  const double allScore = std::accumulate(scores.begin(), scores.end(), 0.0);
  const long allFrames = std::accumulate(frames.begin(), frames.end(), 0L);
  std::vector<double> fits;
  fits.reserve(scores.size());
  for (size_t i = 0; i < scores.size(); ++i) {
    const double otherScore = allScore - scores[i];
    const long otherFrames = allFrames - frames[i];
    if (frames[i] <= 0 || otherFrames <= 0 || otherScore >= 0) {
      fits.push_back(1.0);
      continue;
    }
    // Scores -30 and -20 over 10 frames each give 1.5 and about 0.67; the check above keeps both
    // divisors from being zero.
    fits.push_back((scores[i] / frames[i]) / (otherScore / static_cast<double>(otherFrames)));
  }
  return fits;
}

}  // namespace px
