#include "recognizer/engine_decoder.h"

#include <utility>
#include <vector>

#include "platform/data_directory.h"
#include "recognizer/cepstral_mean.h"
#include "recognizer/engine_settings.h"
#include "recognizer/noise_floor.h"
#include "recognizer/opening_hold.h"

namespace px {
namespace {

class EngineDecoder : public Decoder {
 public:
  explicit EngineDecoder(std::unique_ptr<DecodingEngine> engine)
      : engine_(std::move(engine)), opening_(engine_->sampleRate()), mean_(*engine_) {}
  ~EngineDecoder() override {
    if (inUtterance_) (void)engine_->endUtterance();
  }
  EngineDecoder(const EngineDecoder&) = delete;
  EngineDecoder& operator=(const EngineDecoder&) = delete;

  int sampleRate() const override { return engine_->sampleRate(); }

  Status startUtterance() override {
    if (Status started = engine_->startUtterance(); !started.ok()) return started;
    mean_.startUtterance();
    inUtterance_ = true;
    return Status();
  }

  Status process(std::span<const int16_t> samples) override {
    if (samples.empty()) return Status();
    if (opening_.holding()) {
      if (!opening_.hold(samples)) return Status();
      return hearOpening();
    }
    return mean_.hear(samples);
  }

  StatusOr<std::string> endUtterance() override {
    Status heard = opening_.holding() && !opening_.empty() ? hearOpening() : Status();
    if (heard.ok()) heard = mean_.learnAtUtteranceEnd();
    mean_.utteranceEnded();
    inUtterance_ = false;
    if (!heard.ok()) {
      (void)engine_->endUtterance();
      return heard;
    }
    if (Status ended = engine_->endUtterance(); !ended.ok()) return ended;
    return engine_->hypothesis();
  }

  bool inSpeech() const override { return mean_.inSpeech(); }
  std::string hypothesis() override { return engine_->hypothesis(); }
  std::vector<double> wordConfidences() override { return engine_->wordConfidences(); }
  std::vector<double> wordGaps() override { return engine_->wordGaps(); }
  std::vector<double> wordFits() override { return engine_->wordFits(); }
  std::vector<std::vector<WordReading>> wordReadings() override { return engine_->wordReadings(); }

  void beginIndependentStream() override {
    mean_.beginIndependentStream();
    engine_->startStream();
    opening_.beginIndependentStream();  // a file is heard as it comes
  }
  void endIndependentStream() override {
    mean_.endIndependentStream();
    opening_.endIndependentStream();
  }

  Status setSkimming(bool skimming) override {
    if (skimming == skimming_) return Status();
    if (Status set = engine_->setSkimming(skimming); !set.ok()) return set;
    skimming_ = skimming;
    return Status();
  }

 private:
  // The opening is all in (or its utterance ends): the noise floor starts
  // from it, in an utterance that is dropped and leaves the cepstral mean as
  // it was, and then it is heard from its start.
  Status hearOpening() {
    const std::vector<int16_t> opening = opening_.release();
    if (Status floor = startNoiseFloor(*engine_, opening); !floor.ok()) return floor;
    engine_->setCepstralMean(mean_.modelMean());
    return mean_.hear(opening);
  }

  std::unique_ptr<DecodingEngine> engine_;
  OpeningHold opening_;
  CepstralMeanRelearning mean_;
  bool inUtterance_ = false;
  bool skimming_ = false;
};

}  // namespace

std::unique_ptr<Decoder> decoderOver(std::unique_ptr<DecodingEngine> engine) {
  return std::make_unique<EngineDecoder>(std::move(engine));
}

StatusOr<std::unique_ptr<Decoder>> loadDecoder(const ModelFiles& model, const DecoderLoading& loading) {
  const std::string cannotLoad = "The speech model for \"" + model.localeIdentifier + "\" could not be loaded";
  const std::string fromFolder = cannotLoad + " from " + model.folder + ".";
  const std::optional<std::string> data = loading.dataDirectory();
  if (!data) {
    return Status::error(cannotLoad + ": the program's data folder (share/px-listen beside the "
                         "program) is missing.");
  }
  const DomainModelFiles domain = domainModelFiles(*data, model.localeName);
  // The engine starts from the acoustic model and the data's cut of its
  // dictionary, so a failure to start is named with both folders.
  const std::string fromBoth = cannotLoad + " from " + model.folder + " and " + domain.folder + ". ";
  StatusOr<std::unique_ptr<DecodingEngine>> engine = loading.startEngine(engineArguments(model, domain));
  if (!engine.ok()) return engine.status().withContext(fromBoth);
  if ((*engine)->sampleRate() <= 0) {
    return Status::error(fromFolder + " The acoustic model gives no sample rate.");
  }
  // The language models are set up after the engine has started, from the
  // engine's general model and the program's own domain model.
  if (Status used = (*engine)->useLanguageModels(model.languageModel, domain, loading.names); !used.ok()) {
    return used.withContext(fromBoth);
  }
  return decoderOver(std::move(*engine));
}

StatusOr<std::unique_ptr<Decoder>> loadDecoder(const ModelFiles& model, ProjectNamesSource names) {
  return loadDecoder(model, {startEngine, programDataDirectory, std::move(names)});
}

}  // namespace px
