#include "recognition/start.h"

#include "recognition/file_transcription.h"
#include "recognition/live_listening.h"

namespace px {

void start(Process& process, std::shared_ptr<SpeechRecognizer> recognizer) {
  if (process.filePath) {
    transcribeFile(process, std::move(recognizer));
    return;
  }
  startListening(process, std::move(recognizer));
}

}  // namespace px
