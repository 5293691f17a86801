// File transcription: the whole file goes to the recogniser as one request
// without partial results; its first final result ends the run with a
// `final` event, an error with an `error` event.
//
// `transcribeFile` runs on the main thread. `fileResultHandler` runs on the
// speech service's thread and calls `finish` or `fail` there; in file mode
// nothing else touches the process-wide values.
#pragma once

#include <memory>
#include <optional>

#include "main/process.h"

namespace px {

void transcribeFile(Process& process, std::shared_ptr<SpeechRecognizer> recognizer);

void fileResultHandler(Process& process, const std::optional<RecognitionResult>& result,
                       const std::optional<RecognitionError>& error);

}  // namespace px
