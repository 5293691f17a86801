#include "recognizer/engine_settings.h"

namespace px {
namespace {

// With the engine's defaults a small machine decodes at about real time, too
// slow for live listening. These skip the flat-lexicon second pass and prune
// the first pass harder (fewer active HMMs and word exits per frame, a
// narrower beam on words' last phones): decoding is two to three times
// faster, and on the read-speech test recordings the word error rate is
// lower than with the defaults (bench/trials/HISTORY.md has the figures).
constexpr EngineSetting kSearchSettings[] = {
    // The first pass is kept narrow, for speed while listening. What it
    // prunes can matter most at the end of a command, where the end phrase
    // is: the last words are rescored by a second, flat pass over the words
    // the first one found, with wide beams of its own (cheap, as it searches
    // only those words), and then the lattice's best path. The language
    // weights of both are higher than the first pass's, since commands follow
    // the domain model closely; 10 hears more words than 12 or 8, clean and
    // over noise. Word exits keep the engine's own limits, as cutting them
    // lost short final words ("it", "now"). Chosen by measurement
    // (bench/trials/HISTORY.md).
    {"-maxhmmpf", "5000"},
    {"-lpbeam", "1e-40"},
    {"-fwdflat", "yes"},
    {"-fwdflatbeam", "1e-80"},
    {"-fwdflatwbeam", "1e-40"},
    {"-fwdflatlw", "10"},
    {"-bestpath", "yes"},
    {"-bestpathlw", "10"},
    // Steady noise (a fan, an air conditioner) is not speech: the engine's
    // voice-activity detector compares each frame with the noise level it
    // tracks, and with its default ratio the first moments of a noisy room
    // pass as a word. Soft speech is still heard, as the ratio is to the
    // noise, not an absolute level; 4.0 loses speech that starts with the
    // audio, 3.5 does not (bench/trials/HISTORY.md).
    {"-vad_threshold", "3.5"},
    // The detector decides on speech only after ten frames in a row, and over
    // noise (fewer bands clear of it, and the noise level it tracks rising
    // with the speech) a command's first words can be over by then: "fix the
    // failing test" came out as "failing test". An utterance keeps 0.8 s of
    // what came before that point, not 0.2 s (bench/trials/HISTORY.md).
    {"-vad_prespeech", "80"},
};

}  // namespace

std::span<const EngineSetting> searchSettings() { return kSearchSettings; }

std::vector<std::string> engineArguments(const ModelFiles& model, const DomainModelFiles& domain) {
  std::vector<std::string> arguments = {"-hmm", model.acousticModel, "-dict", domain.wordsDictionary};
  for (const EngineSetting& setting : kSearchSettings) {
    arguments.push_back(setting.flag);
    arguments.push_back(setting.value);
  }
  return arguments;
}

}  // namespace px
