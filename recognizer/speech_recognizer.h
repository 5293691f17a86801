// The on-device recogniser behind the speech service: a model found for the
// locale, a decoder loaded from it in the background, and a worker thread that
// runs the tasks. Every transcription it delivers, partial or final, is
// written as users read it (transcript/transcript_format.h), with the coding
// lexicon that loads beside the model. main makes one and hands it to the
// program as a `SpeechRecognizer`; nothing else in the program sees what is
// behind it.
#pragma once

#include <memory>
#include <string>

#include "recognition/speech.h"

namespace px {

// The recogniser for `locale` with the models under `modelDirectory`, or null
// when there is no model for the locale. Returns at once; the model loads in
// the background, and when it cannot be loaded every task ends with an error
// that says so (`recognizerUnusable`). A failure that escapes its thread
// (running out of memory, say) goes to `onFailure`, on that thread.
std::shared_ptr<SpeechRecognizer> makeSpeechRecognizer(const Locale& locale,
                                                       const std::string& modelDirectory,
                                                       FailureHandler onFailure);

}  // namespace px
