#include "recognition/file_transcription.h"

#include "events/event_stream.h"

namespace px {

void transcribeFile(Process& process, std::shared_ptr<SpeechRecognizer> recognizer) {
  auto request = std::make_shared<FileRequest>(*process.filePath);
  if (recognizer->supportsOnDeviceRecognition()) request->options.requiresOnDeviceRecognition = true;
  request->options.shouldReportPartialResults = false;
  recognizer->startTask(std::move(request),
                        [&process](std::optional<RecognitionResult> result,
                                   std::optional<RecognitionError> error) {
                          fileResultHandler(process, result, error);
                        });
}

void fileResultHandler(Process& process, const std::optional<RecognitionResult>& result,
                       const std::optional<RecognitionError>& error) {
  if (result && result->isFinal) {
    finish(process, result->bestTranscription);
    return;
  }
  if (error) fail(process, error->status.message());
}

}  // namespace px
