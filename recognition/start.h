// The entry of recognition, once the permissions are granted: file
// transcription when `--file` was given, live listening otherwise. Called
// once, on the main thread.
#pragma once

#include <memory>

#include "main/process.h"

namespace px {

void start(Process& process, std::shared_ptr<SpeechRecognizer> recognizer);

}  // namespace px
