#include "platform/denoising_decoder.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace px {
namespace {

class DenoisingDecoder : public Decoder {
 public:
  DenoisingDecoder(std::unique_ptr<Decoder> decoder, NoiseSuppressorFactory makeSuppressor,
                   std::unique_ptr<NoiseSuppressor> suppressor, CleanedStreams streams)
      : decoder_(std::move(decoder)),
        makeSuppressor_(std::move(makeSuppressor)),
        suppressor_(std::move(suppressor)),
        cleaning_(streams == CleanedStreams::kAll) {}

  int sampleRate() const override { return decoder_->sampleRate(); }

  bool startUtterance() override { return decoder_->startUtterance(); }

  bool process(std::span<const int16_t> samples) override {
    if (!cleaning_) return decoder_->process(samples);
    if (!suppressor_) return false;  // the stream's suppressor could not be made
    const size_t frame = suppressor_->frameSamples();
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    const size_t whole = pending_.size() / frame * frame;
    if (whole == 0) return true;
    std::span<int16_t> cleaned = std::span<int16_t>(pending_).first(whole);
    for (size_t at = 0; at < whole; at += frame) {
      if (!suppressor_->suppress(cleaned.subspan(at, frame))) return false;
    }
    const bool ok = decoder_->process(cleaned);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
    return ok;
  }

  std::optional<std::string> endUtterance() override {
    if (!pending_.empty()) {
      // Less than a frame: handed on uncleaned, as the utterance needs it now.
      const bool ok = decoder_->process(pending_);
      pending_.clear();
      if (!ok) {
        decoder_->endUtterance();
        return std::nullopt;
      }
    }
    return decoder_->endUtterance();
  }

  bool inSpeech() const override { return decoder_->inSpeech(); }
  std::string hypothesis() override { return decoder_->hypothesis(); }

  void beginIndependentStream() override {
    saved_.push_back({std::move(suppressor_), std::move(pending_), cleaning_});
    pending_.clear();
    cleaning_ = true;
    StatusOr<std::unique_ptr<NoiseSuppressor>> fresh = makeSuppressor_();
    // Without one, the stream's audio fails to process, which ends it.
    suppressor_ = fresh.ok() ? std::move(*fresh) : nullptr;
    decoder_->beginIndependentStream();
  }

  void endIndependentStream() override {
    decoder_->endIndependentStream();
    if (saved_.empty()) return;
    suppressor_ = std::move(saved_.back().suppressor);
    pending_ = std::move(saved_.back().pending);
    cleaning_ = saved_.back().cleaning;
    saved_.pop_back();
  }

  bool setSkimming(bool skimming) override { return decoder_->setSkimming(skimming); }

 private:
  struct Saved {
    std::unique_ptr<NoiseSuppressor> suppressor;
    std::vector<int16_t> pending;
    bool cleaning;
  };
  std::unique_ptr<Decoder> decoder_;
  NoiseSuppressorFactory makeSuppressor_;
  std::unique_ptr<NoiseSuppressor> suppressor_;
  std::vector<int16_t> pending_;  // between calls, fewer samples than a frame
  bool cleaning_;                 // whether this stream is cleaned
  std::vector<Saved> saved_;      // the streams an independent one interrupted
};

}  // namespace

StatusOr<std::unique_ptr<Decoder>> withNoiseSuppression(std::unique_ptr<Decoder> decoder,
                                                        NoiseSuppressorFactory makeSuppressor,
                                                        CleanedStreams streams) {
  StatusOr<std::unique_ptr<NoiseSuppressor>> suppressor = makeSuppressor();
  if (!suppressor.ok()) return suppressor.status();
  return std::unique_ptr<Decoder>(std::make_unique<DenoisingDecoder>(
      std::move(decoder), std::move(makeSuppressor), std::move(*suppressor), streams));
}

StatusOr<std::unique_ptr<Decoder>> loadDenoisingDecoder(const ModelFiles& model) {
  StatusOr<std::unique_ptr<Decoder>> decoder = loadDecoder(model);
  if (!decoder.ok()) return decoder;
  const int rate = (*decoder)->sampleRate();
  return withNoiseSuppression(std::move(*decoder), [rate] { return makeNoiseSuppressor(rate); },
                              CleanedStreams::kIndependentOnly);
}

}  // namespace px
