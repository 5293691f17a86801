#include "recognizer/denoising_decoder.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace px {
namespace {

class DenoisingDecoder : public Decoder {
 public:
  DenoisingDecoder(std::unique_ptr<Decoder> decoder, NoiseSuppressorFactory makeSuppressor,
                   std::unique_ptr<NoiseSuppressor> suppressor, Suppression suppression)
      : decoder_(std::move(decoder)),
        makeSuppressor_(std::move(makeSuppressor)),
        suppressor_(std::move(suppressor)),
        learnSamples_(static_cast<size_t>(suppression.learnLiveOpeningSeconds * decoder_->sampleRate() + 0.5)),
        learnt_(learnSamples_ == 0) {}

  int sampleRate() const override { return decoder_->sampleRate(); }

  Status startUtterance() override { return decoder_->startUtterance(); }

  Status process(std::span<const int16_t> samples) override {
    if (!suppressor_) return unmade_;  // the stream's suppressor could not be made
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    if (!learnt_) {
      if (pending_.size() < learnSamples_) return Status();
      if (Status learnt = learn(); !learnt.ok()) return learnt;
    }
    return cleanWholeFrames();
  }

  StatusOr<std::string> endUtterance() override {
    if (!learnt_ && !pending_.empty()) {
      // The utterance ends inside the opening: the suppressor learns from
      // what there is, and cleans it.
      Status cleaned = !suppressor_ ? unmade_ : learn();
      if (cleaned.ok()) cleaned = cleanWholeFrames();
      if (!cleaned.ok()) {
        pending_.clear();
        (void)decoder_->endUtterance();
        return cleaned;
      }
    }
    if (!pending_.empty()) {
      // Less than a frame: handed on uncleaned, as the utterance needs it now.
      const Status processed = decoder_->process(pending_);
      pending_.clear();
      if (!processed.ok()) {
        (void)decoder_->endUtterance();
        return processed;
      }
    }
    return decoder_->endUtterance();
  }

  bool inSpeech() const override { return decoder_->inSpeech(); }
  std::string hypothesis() override { return decoder_->hypothesis(); }
  std::vector<double> wordConfidences() override { return decoder_->wordConfidences(); }
  std::vector<double> wordGaps() override { return decoder_->wordGaps(); }
  std::vector<double> wordFits() override { return decoder_->wordFits(); }
  std::vector<std::vector<WordReading>> wordReadings() override { return decoder_->wordReadings(); }

  void beginIndependentStream() override {
    saved_.push_back({std::move(suppressor_), unmade_, std::move(pending_), learnt_});
    pending_.clear();
    learnt_ = true;  // cleaned as it comes
    StatusOr<std::unique_ptr<NoiseSuppressor>> fresh = makeSuppressor_();
    // Without one, the stream's audio fails to process, which ends it.
    suppressor_ = fresh.ok() ? std::move(*fresh) : nullptr;
    unmade_ = fresh.status();
    decoder_->beginIndependentStream();
  }

  void endIndependentStream() override {
    decoder_->endIndependentStream();
    if (saved_.empty()) return;
    suppressor_ = std::move(saved_.back().suppressor);
    unmade_ = saved_.back().unmade;
    pending_ = std::move(saved_.back().pending);
    learnt_ = saved_.back().learnt;
    saved_.pop_back();
  }

  Status setSkimming(bool skimming) override { return decoder_->setSkimming(skimming); }

 private:
  struct Saved {
    std::unique_ptr<NoiseSuppressor> suppressor;
    Status unmade;
    std::vector<int16_t> pending;
    bool learnt;
  };

  // The suppressor hears a copy of the waiting whole frames; they stay
  // waiting, to be cleaned by what it learnt.
  Status learn() {
    learnt_ = true;
    const size_t frame = suppressor_->frameSamples();
    std::vector<int16_t> heard(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(
                                                                        pending_.size() / frame * frame));
    return suppress(heard);
  }

  // Runs the suppressor over `frames`, whole frames, in place.
  Status suppress(std::span<int16_t> frames) {
    const size_t frame = suppressor_->frameSamples();
    for (size_t at = 0; at < frames.size(); at += frame) {
      if (Status cleaned = suppressor_->suppress(frames.subspan(at, frame)); !cleaned.ok()) return cleaned;
    }
    return Status();
  }

  // Cleans the waiting whole frames and hands them on.
  Status cleanWholeFrames() {
    const size_t frame = suppressor_->frameSamples();
    const size_t whole = pending_.size() / frame * frame;
    if (whole == 0) return Status();
    std::span<int16_t> cleaned = std::span<int16_t>(pending_).first(whole);
    if (Status suppressed = suppress(cleaned); !suppressed.ok()) return suppressed;
    const Status processed = decoder_->process(cleaned);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
    return processed;
  }

  std::unique_ptr<Decoder> decoder_;
  NoiseSuppressorFactory makeSuppressor_;
  std::unique_ptr<NoiseSuppressor> suppressor_;
  Status unmade_;  // why the stream has no suppressor, when it has none
  const size_t learnSamples_;     // of the live stream, heard before it is cleaned
  std::vector<int16_t> pending_;  // not handed on yet: fewer than a frame, or the opening
  bool learnt_;                   // whether its suppressor has heard the opening
  std::vector<Saved> saved_;      // the streams an independent one interrupted
};

}  // namespace

StatusOr<std::unique_ptr<Decoder>> withNoiseSuppression(std::unique_ptr<Decoder> decoder,
                                                        NoiseSuppressorFactory makeSuppressor,
                                                        Suppression suppression) {
  StatusOr<std::unique_ptr<NoiseSuppressor>> suppressor = makeSuppressor();
  if (!suppressor.ok()) return suppressor.status();
  return std::unique_ptr<Decoder>(std::make_unique<DenoisingDecoder>(
      std::move(decoder), std::move(makeSuppressor), std::move(*suppressor), suppression));
}

StatusOr<std::unique_ptr<Decoder>> loadDenoisingDecoder(const ModelFiles& model, ProjectNamesSource names) {
  StatusOr<std::unique_ptr<Decoder>> decoder = loadDecoder(model, std::move(names));
  if (!decoder.ok()) return decoder;
  const int rate = (*decoder)->sampleRate();
  return withNoiseSuppression(std::move(*decoder), [rate] { return makeNoiseSuppressor(rate); },
                              {kSuppressorLearnSeconds});
}

}  // namespace px
