#include "recognizer/cepstral_mean.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "recognizer/noise_floor.h"

namespace px {

bool countPrior(CepstralMean& mean, const CepstralMean& prior) {
  if (mean.sum.empty() || prior.mean.size() != mean.sum.size()) return false;
  for (size_t i = 0; i < mean.sum.size(); ++i) mean.sum[i] += prior.mean[i] * kPriorFrames;
  mean.frames += kPriorFrames;
  return true;
}

CepstralMean learntMean(const CepstralMean& counted, std::span<const double> speechSum,
                        int32_t speechFrames) {
  CepstralMean learnt;
  const double frames = static_cast<double>(counted.frames) + speechFrames;
  for (size_t i = 0; i < counted.sum.size(); ++i) {
    const double sum = counted.sum[i] + (speechSum.empty() ? 0.0 : speechSum[i]);
    learnt.mean.push_back(static_cast<float>(sum / frames));
  }
  learnt.sum.assign(learnt.mean.size(), 0);
  return learnt;
}

CepstralMeanRelearning::CepstralMeanRelearning(DecodingEngine& engine)
    : engine_(engine),
      sampleRate_(engine.sampleRate()),
      meanFrames_(kMeanFrames + engine.prespeechFrames()),
      liveMeanFrames_(kLiveMeanFrames + engine.prespeechFrames()),
      modelMean_(engine.cepstralMean()) {}

void CepstralMeanRelearning::startUtterance() {
  if (frontEnd_ && !learnt_) frontEnd_->startUtterance();
  inSpeech_ = false;
}

Status CepstralMeanRelearning::hear(std::span<const int16_t> samples) {
  if (learnt_) return hearOnce(samples);
  replay_.insert(replay_.end(), samples.begin(), samples.end());
  const bool speechBefore = speechHeard() > 0;
  if (Status heard = independent_ ? listenForTheMean(samples) : hearOnce(samples); !heard.ok()) {
    return heard;
  }
  if (!speechBefore && speechHeard() > 0) replaySpeechAt_ = replay_.size() - samples.size();
  if (speechHeard() >= (independent_ ? meanFrames_ : liveMeanFrames_)) return hearAgainWithTheMean();
  const size_t lead = static_cast<size_t>((independent_ ? kFileLeadSeconds : kLiveLeadSeconds) * sampleRate_);
  if (speechHeard() == 0 && replay_.size() > 2 * lead) {
    replay_.erase(replay_.begin(), replay_.end() - static_cast<std::ptrdiff_t>(lead));
  }
  return Status();
}

Status CepstralMeanRelearning::learnAtUtteranceEnd() {
  if (learnt_ || speechHeard() == 0) return Status();
  return independent_ ? hearAgainWithTheMean() : learnTheMean();
}

void CepstralMeanRelearning::utteranceEnded() {
  replay_.clear();
  replaySpeechAt_ = 0;
  inSpeech_ = false;
}

void CepstralMeanRelearning::beginIndependentStream() {
  liveMean_ = engine_.cepstralMean();
  engine_.setCepstralMean(modelMean_);
  liveLearnt_ = learnt_;
  learnt_ = false;
  independent_ = true;
  forgetTheFirstHearing();
}

void CepstralMeanRelearning::endIndependentStream() {
  engine_.setCepstralMean(liveMean_);
  learnt_ = liveLearnt_;
  independent_ = false;
  forgetTheFirstHearing();
}

Status CepstralMeanRelearning::hearOnce(std::span<const int16_t> samples) {
  if (Status processed = engine_.process(samples); !processed.ok()) return processed;
  inSpeech_ = engine_.inSpeech();
  return Status();
}

// The first hearing needs only the engine's front end: what it takes for
// speech, and the cepstra it makes of it. So a file's first speech goes
// through a front end of its own, set up as the engine's, and only the
// second hearing is searched. Each frame is counted as the engine counts it
// towards its mean (frames of no energy are not).
Status CepstralMeanRelearning::listenForTheMean(std::span<const int16_t> samples) {
  if (!frontEnd_) {
    StatusOr<std::unique_ptr<EngineFrontEnd>> made = engine_.makeFrontEnd();
    if (!made.ok()) return made.status();
    const size_t width = engine_.cepstralMean().sum.size();
    if (width == 0 || (*made)->width() != width) {
      return Status::error("The speech engine's front end makes frames of " +
                           std::to_string((*made)->width()) + " values, its cepstral mean has " +
                           std::to_string(width) + ".");
    }
    frontEnd_ = std::move(*made);
    speechSum_.assign(width, 0.0);
  }
  const Status processed = frontEnd_->process(samples, [this](std::span<const float> frame) {
    if (frame[0] < 0) return;
    for (size_t i = 0; i < speechSum_.size(); ++i) speechSum_[i] += frame[i];
    ++speechFrames_;
  });
  if (!processed.ok()) return processed;
  inSpeech_ = frontEnd_->inSpeech();
  return Status();
}

Status CepstralMeanRelearning::learnTheMean() {
  learnt_ = true;
  CepstralMean counted = engine_.cepstralMean();
  if (!countPrior(counted, modelMean_)) {
    return Status::error("The speech engine's cepstral mean does not fit the acoustic model's.");
  }
  engine_.setCepstralMean(counted);
  return Status();
}

Status CepstralMeanRelearning::hearAgainWithTheMean() {
  learnt_ = true;
  std::vector<int16_t> replay = std::move(replay_);
  replay_.clear();
  const size_t speechAt = replaySpeechAt_;
  // The mean is what the engine would learn from the speech and the model's
  // mean counted with it; the speech is then heard with it, and counted from
  // nothing, so that it does not count twice. A file's speech was taken by
  // its own front end (the engine has heard nothing of this utterance);
  // live, the engine has counted it itself.
  CepstralMean counted = engine_.cepstralMean();
  if (counted.sum.empty() || (independent_ && speechSum_.size() != counted.sum.size()) ||
      !countPrior(counted, modelMean_)) {
    return Status::error("The speech engine's cepstral mean does not fit the acoustic model's.");
  }
  engine_.setCepstralMean(counted);
  const CepstralMean learnt =
      learntMean(counted, independent_ ? std::span<const double>(speechSum_) : std::span<const double>(),
                 speechFrames_);
  forgetTheFirstHearing();
  if (Status ended = engine_.endUtterance(); !ended.ok()) return ended;
  // Heard again, the speech must find the engine's noise floor as it was
  // before the speech. Live, the floor has risen over the speech the engine
  // heard: it starts again from the room heard before the speech (as far
  // back as the engine keeps with it). A file's engine heard none of it, and
  // its floor starts from the first frame heard again, the room before the
  // speech, as a stream's does: started from a stretch of that room instead,
  // words over noise came out worse (bench/trials/HISTORY.md).
  engine_.startStream();
  const size_t room = static_cast<size_t>(kRoomBeforeSpeechSeconds * sampleRate_);
  const size_t roomHeard = !independent_ && speechAt > room ? std::min(speechAt - room, replay.size()) : 0;
  if (Status started = engine_.startUtterance(); !started.ok()) return started;
  if (Status floor = startNoiseFloor(engine_, std::span<const int16_t>(replay).first(roomHeard));
      !floor.ok()) {
    return floor;
  }
  engine_.setCepstralMean(learnt);
  return hearOnce(replay);
}

// Drops what the first hearing kept: the audio to hear again and what a
// file's own front end took for speech.
void CepstralMeanRelearning::forgetTheFirstHearing() {
  replay_.clear();
  replaySpeechAt_ = 0;
  frontEnd_.reset();
  speechSum_.clear();
  speechFrames_ = 0;
}

// Speech frames heard in this stream: a file's by its own front end, live
// ones as the engine has counted them towards its mean.
int32_t CepstralMeanRelearning::speechHeard() const {
  if (independent_) return speechFrames_;
  const CepstralMean mean = engine_.cepstralMean();
  return mean.sum.empty() ? 0 : mean.frames - modelMean_.frames;
}

}  // namespace px
