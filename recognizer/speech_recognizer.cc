// The speech recogniser: a model found for the locale, a decoder and the
// lexicon loaded from it in the background, and a worker that runs the tasks.
// Every transcription leaves it formatted.

#include "platform/data_directory.h"
#include "recognizer/decoder.h"
#include "recognizer/denoising_decoder.h"
#include "recognizer/file_decoding.h"
#include "transcript/lexicon.h"
#include "recognizer/speech_recognizer.h"
#include "recognizer/speech_worker.h"
#include "transcript/transcript_format.h"
#include "turn/end_phrase.h"

namespace px {
namespace {

// The locale's lexicon from the program's data folder, or why it could not
// be read. Without a data folder there is none (the decoder says what is
// missing then).
StatusOr<Lexicon> installedLexicon(const std::string& localeName) {
  const std::optional<std::string> data = programDataDirectory();
  if (!data) {
    Lexicon none;
    none.protectedWords = wordsOf(kEndPhrases);
    return none;
  }
  return loadLexicon(lexiconPath(*data, localeName), kEndPhrases);
}

class Recognizer : public SpeechRecognizer, public std::enable_shared_from_this<Recognizer> {
 public:
  // The lexicon is written by the worker's thread before it decodes
  // anything, and read there by the handlers of its tasks.
  Recognizer(const ModelFiles& model, const std::string& localeName, FailureHandler onFailure)
      : lexicon_(std::make_shared<Lexicon>()),
        worker_([model, lexicon = lexicon_]() -> StatusOr<std::unique_ptr<Decoder>> {
                  StatusOr<Lexicon> installed = installedLexicon(model.localeName);
                  if (!installed.ok()) return installed.status();
                  *lexicon = std::move(*installed);
                  return loadDenoisingDecoder(model);
                },
                "The speech model for \"" + localeName + "\" could not be loaded from " +
                    model.folder + ".",
                std::move(onFailure), fileDecodersForThisMachine()) {}

  bool supportsOnDeviceRecognition() const override { return true; }
  bool supportsPunctuation() const override { return false; }

  // A started task keeps its recogniser alive until it has delivered its last
  // call, as the program drops its own references once the task is started.
  void startTask(std::shared_ptr<AudioBufferRequest> request, ResultHandler handler) override {
    worker_.startTask(std::move(request), formatting(std::move(handler)), shared_from_this());
  }
  void startTask(std::shared_ptr<FileRequest> request, ResultHandler handler) override {
    worker_.startTask(std::move(request), formatting(std::move(handler)), shared_from_this());
  }
  double unheardSeconds() const override { return worker_.unheardSeconds(); }

 private:
  // `handler`, given each transcription as users read it.
  ResultHandler formatting(ResultHandler handler) const {
    if (!handler) return handler;
    return [handler = std::move(handler), lexicon = lexicon_](
               std::optional<RecognitionResult> result, std::optional<RecognitionError> error) {
      if (result) result->bestTranscription = formatTranscript(result->bestTranscription, *lexicon);
      handler(std::move(result), std::move(error));
    };
  }

  std::shared_ptr<Lexicon> lexicon_;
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
