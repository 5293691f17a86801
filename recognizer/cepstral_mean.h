// A stream's first speech heard with the speaker's own cepstral mean.
//
// The engine subtracts from each frame the cepstral mean of the speech it
// has heard (the colour of a voice and of a microphone). It learns that mean
// only when an utterance ends: until then it uses the acoustic model's
// typical one, which can be far from the speaker's, and a stream's first
// utterance (often the whole command) was heard worse than the same words
// later. So the first stretch of speech in a file, up to `kMeanFrames` or the
// end of its utterance if that comes first, is heard twice: first by the
// front end alone, to learn the mean (no words are searched for, so this
// costs little), then by the whole engine with it. The model's mean still
// counts as `kPriorFrames` of speech, as a second or two says more about the
// words than about the voice. Both chosen on the recordings of
// bench/command_bench.py and bench/file_bench.sh (bench/trials/HISTORY.md). Live
// audio is heard again sooner, after `kLiveMeanFrames` of speech, and by the
// whole engine both times (the first hearing's words are the partial results
// meanwhile): the second hearing then catches up while the user is still
// speaking, so the final is not held up. Heard again after 2 s, the end of
// speech to the final rose from 0.09 s to 0.3 s; after 1 s it stays at
// 0.09 s. A live utterance that ends sooner learns the mean, with the
// model's counted in, when it ends.
//
// Counted in frames of speech; the frames an utterance keeps from before its
// speech was found (`DecodingEngine::prespeechFrames`) count towards the
// mean as well, and are added to both.
//
// Threads: as the decoder's. It drives the engine it is given, which
// outlives it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/status.h"
#include "recognizer/decoding_engine.h"

namespace px {

inline constexpr int32_t kMeanFrames = 180;
inline constexpr int32_t kLiveMeanFrames = 80;
inline constexpr int32_t kPriorFrames = 200;
// Audio kept before speech, to be heard again: live, enough for the room the
// noise floor starts again from as well.
inline constexpr double kFileLeadSeconds = 1.0;
inline constexpr double kLiveLeadSeconds = 1.5;
// Live speech heard again finds the noise floor started from this much of
// the room before it: more than the engine keeps with the speech.
inline constexpr double kRoomBeforeSpeechSeconds = 1.0;

// Counts `prior`'s mean as `kPriorFrames` frames of speech in `mean`'s
// running sum and count; false (and `mean` unchanged) when they differ in
// width or `mean` is empty.
bool countPrior(CepstralMean& mean, const CepstralMean& prior);

// The mean learnt from `counted`'s running sum and count together with
// speech summed elsewhere (`speechSum`, over `speechFrames` frames; empty
// and 0 for none), with an empty running sum and count of its own.
CepstralMean learntMean(const CepstralMean& counted, std::span<const double> speechSum,
                        int32_t speechFrames);

class CepstralMeanRelearning {
 public:
  // Takes the engine's mean now as the model's.
  explicit CepstralMeanRelearning(DecodingEngine& engine);

  // The mean the engine started with, the acoustic model's.
  const CepstralMean& modelMean() const { return modelMean_; }
  // Whether the last audio heard was speech.
  bool inSpeech() const { return inSpeech_; }

  // After the engine has started an utterance.
  void startUtterance();
  // Hears `samples` in the current utterance.
  Status hear(std::span<const int16_t> samples);
  // Before the engine ends the utterance: the speech heard and not heard
  // again yet is heard again with its mean (a file), or the engine is set to
  // learn the mean with the model's counted in (live).
  Status learnAtUtteranceEnd();
  // The utterance has ended (or failed): what was kept to hear again goes.
  void utteranceEnded();

  // A stream that starts with the model's mean and learns its own, and its
  // end, which puts back the live stream's mean and what it had learnt.
  void beginIndependentStream();
  void endIndependentStream();

 private:
  Status hearOnce(std::span<const int16_t> samples);
  Status listenForTheMean(std::span<const int16_t> samples);
  Status hearAgainWithTheMean();
  Status learnTheMean();
  void forgetTheFirstHearing();
  int32_t speechHeard() const;

  DecodingEngine& engine_;
  const int sampleRate_;
  const int32_t meanFrames_, liveMeanFrames_;  // of speech and what is kept before it
  const CepstralMean modelMean_;
  CepstralMean liveMean_;
  bool learnt_ = false, liveLearnt_ = false;
  bool independent_ = false;  // in a stream begun as an independent one
  bool inSpeech_ = false;
  std::vector<int16_t> replay_;  // the utterance so far, while the mean is learnt
  size_t replaySpeechAt_ = 0;    // where the first hearing found speech
  // A file's first hearing: its front end, and the speech it found.
  std::unique_ptr<EngineFrontEnd> frontEnd_;
  std::vector<double> speechSum_;
  int32_t speechFrames_ = 0;
};

}  // namespace px
