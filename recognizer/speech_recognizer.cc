// The speech recogniser: a model found for the locale, a decoder loaded from
// it in the background, and a worker that runs the tasks.

#include "recognizer/decoder.h"
#include "recognizer/denoising_decoder.h"
#include "recognizer/file_decoding.h"
#include "recognizer/speech_recognizer.h"
#include "recognizer/speech_worker.h"

namespace px {
namespace {

class Recognizer : public SpeechRecognizer, public std::enable_shared_from_this<Recognizer> {
 public:
  Recognizer(const ModelFiles& model, const std::string& localeName, FailureHandler onFailure)
      : worker_([model] { return loadDenoisingDecoder(model); },
                "The speech model for \"" + localeName + "\" could not be loaded from " +
                    model.folder + ".",
                std::move(onFailure), fileDecodersForThisMachine()) {}

  bool supportsOnDeviceRecognition() const override { return true; }
  bool supportsPunctuation() const override { return false; }

  // A started task keeps its recogniser alive until it has delivered its last
  // call, as the program drops its own references once the task is started.
  void startTask(std::shared_ptr<AudioBufferRequest> request, ResultHandler handler) override {
    worker_.startTask(std::move(request), std::move(handler), shared_from_this());
  }
  void startTask(std::shared_ptr<FileRequest> request, ResultHandler handler) override {
    worker_.startTask(std::move(request), std::move(handler), shared_from_this());
  }
  double unheardSeconds() const override { return worker_.unheardSeconds(); }

 private:
  SpeechWorker worker_;
};

}  // namespace

std::shared_ptr<SpeechRecognizer> makeSpeechRecognizer(const Locale& locale,
                                                       const std::string& modelDirectory,
                                                       FailureHandler onFailure) {
  std::optional<ModelFiles> model = findModel(modelDirectory, locale);
  if (!model) return nullptr;
  return std::make_shared<Recognizer>(*model, locale.identifier, std::move(onFailure));
}

}  // namespace px
