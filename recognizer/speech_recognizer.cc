// The speech recogniser: a model found for the locale, a decoder and the
// lexicon loaded from it in the background, and a worker that runs the tasks.
// Every transcription leaves it formatted.

#include <cmath>
#include <future>
#include <mutex>
#include <thread>

#include "platform/data_directory.h"
#include "recognizer/decoder.h"
#include "recognizer/denoising_decoder.h"
#include "recognizer/file_decoding.h"
#include "transcript/event_language_model.h"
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
    protectEndPhrases(none, kEndPhrases);
    return none;
  }
  return loadLexicon(lexiconPath(*data, localeName), kEndPhrases);
}

// The locale's punctuation model from the program's data folder, read on a
// thread of its own from the first live request that asks for punctuation
// (a file request never does, so that transcribing a file does not read
// it), while the user begins to speak. Null when there is none or it cannot
// be read: the transcript is then left without punctuation, as the words
// are what matters.
class PunctuationModel {
 public:
  explicit PunctuationModel(std::string localeName) : localeName_(std::move(localeName)) {}
  // Any thread.
  void prefetch() {
    std::call_once(started_, [this] {
      std::promise<std::shared_ptr<const EventLanguageModel>> read;
      loading_ = read.get_future().share();
      // Detached, not joined by whoever drops the last future: the process
      // may end while it reads (a turn stopped at once), and an ending
      // recogniser need not wait for a model it no longer uses.
      std::thread([locale = localeName_, read = std::move(read)]() mutable {
        read.set_value(readModel(locale));
      }).detach();
    });
  }
  // On the worker's thread: waits for the reading to end.
  const EventLanguageModel* get() {
    prefetch();
    return loading_.get().get();
  }

 private:
  static std::shared_ptr<const EventLanguageModel> readModel(const std::string& locale) {
    const std::optional<std::string> data = programDataDirectory();
    if (!data) return nullptr;
    StatusOr<EventLanguageModel> model = loadEventLanguageModel(punctuationModelPath(*data, locale));
    if (!model.ok()) return nullptr;
    return std::make_shared<const EventLanguageModel>(std::move(*model));
  }

  const std::string localeName_;
  std::once_flag started_;
  std::shared_future<std::shared_ptr<const EventLanguageModel>> loading_;
};

// The words of the transcript step's input, as it splits them.
size_t spokenWords(std::string_view text) {
  size_t words = 0;
  bool inWord = false;
  for (char c : text) {
    const bool space = c == ' ' || (c >= '\t' && c <= '\r');
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

class Recognizer : public SpeechRecognizer, public std::enable_shared_from_this<Recognizer> {
 public:
  // The lexicon is written by the worker's thread before it decodes
  // anything, and read there by the handlers of its tasks.
  Recognizer(const ModelFiles& model, const std::string& localeName, FailureHandler onFailure,
             ProjectNamesSource names)
      : lexicon_(std::make_shared<Lexicon>()),
        punctuation_(std::make_shared<PunctuationModel>(model.localeName)),
        worker_([model, lexicon = lexicon_, names = std::move(names)]() -> StatusOr<std::unique_ptr<Decoder>> {
                  StatusOr<Lexicon> installed = installedLexicon(model.localeName);
                  if (!installed.ok()) return installed.status();
                  *lexicon = std::move(*installed);
                  if (!names) return loadDenoisingDecoder(model);
                  // The names the decoder hears are the ones its transcripts write.
                  return loadDenoisingDecoder(model, [&names, &lexicon]() -> std::optional<ProjectNames> {
                    std::optional<ProjectNames> given = names();
                    if (given) {
                      for (const ProjectName& name : given->names) lexicon->projectNames.insert(name.name);
                    }
                    return given;
                  });
                },
                "The speech model for \"" + localeName + "\" could not be loaded from " +
                    model.folder + ".",
                std::move(onFailure), fileDecodersForThisMachine()) {}

  bool supportsOnDeviceRecognition() const override { return true; }
  bool supportsPunctuation() const override { return true; }

  // A started task keeps its recogniser alive until it has delivered its last
  // call, as the program drops its own references once the task is started.
  void startTask(std::shared_ptr<AudioBufferRequest> request, ResultHandler handler) override {
    const bool punctuated = request->options.addsPunctuation;
    if (punctuated) punctuation_->prefetch();
    worker_.startTask(std::move(request), formatting(std::move(handler), punctuated), shared_from_this());
  }
  void startTask(std::shared_ptr<FileRequest> request, ResultHandler handler) override {
    worker_.startTask(std::move(request), formatting(std::move(handler), false), shared_from_this());
  }
  double unheardSeconds() const override { return worker_.unheardSeconds(); }

 private:
  // `handler`, given each transcription as users read it, punctuated when
  // the request asked for it.
  ResultHandler formatting(ResultHandler handler, bool punctuated) const {
    if (!handler) return handler;
    return [handler = std::move(handler), lexicon = lexicon_, punctuation = punctuated ? punctuation_ : nullptr](
               std::optional<RecognitionResult> result, std::optional<RecognitionError> error) {
      if (result) {
        result->bestTranscription =
            transcriptAsRead(*result, *lexicon, punctuation ? punctuation->get() : nullptr);
        result->utterancePauses.clear();
      }
      handler(std::move(result), std::move(error));
    };
  }

  std::shared_ptr<Lexicon> lexicon_;
  std::shared_ptr<PunctuationModel> punctuation_;
  SpeechWorker worker_;
};

}  // namespace

std::string transcriptAsRead(const RecognitionResult& result, const Lexicon& lexicon,
                             const EventLanguageModel* punctuation, std::vector<Mark>* marks) {
  if (!punctuation) return formatTranscript(result.bestTranscription, lexicon);
  std::vector<SpokenPause> pauses;
  bool endSettled = result.isFinal;
  const size_t words = spokenWords(result.bestTranscription);
  for (const auto& [before, seconds] : result.utterancePauses) {
    if (before == words && std::isinf(seconds)) {
      endSettled = true;
      continue;
    }
    pauses.push_back({before, seconds});
  }
  const PunctuationRules rules{punctuation, kEndPhrases, kEndPhraseNegations, kEndPhraseNegationAdverbs};
  return formatPunctuatedTranscript(result.bestTranscription, pauses, endSettled, lexicon, rules, marks);
}

std::shared_ptr<SpeechRecognizer> makeSpeechRecognizer(const Locale& locale,
                                                       const std::string& modelDirectory,
                                                       FailureHandler onFailure,
                                                       ProjectNamesSource names) {
  std::optional<ModelFiles> model = findModel(modelDirectory, locale);
  if (!model) return nullptr;
  return std::make_shared<Recognizer>(*model, locale.identifier, std::move(onFailure), std::move(names));
}

}  // namespace px
