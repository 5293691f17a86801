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
#include <vector>

#include "recognition/speech.h"
#include "transcript/event_language_model.h"
#include "transcript/lexicon.h"
#include "transcript/punctuation.h"
#include "recognizer/project_names.h"

namespace px {

// The recogniser for `locale` with the models under `modelDirectory`, or null
// when there is no model for the locale. Returns at once; the model loads in
// the background, and when it cannot be loaded every task ends with an error
// that says so (`recognizerUnusable`). A failure that escapes its thread
// (running out of memory, say) goes to `onFailure`, on that thread. The
// project's `names`, if given, are asked for while the model loads (on its
// thread, which waits as long as the source blocks), so that the first
// utterance is heard with them; the transcripts write them as they stand.
// The transcript step every result of the recogniser passes: its words as
// users read them, punctuated from its pauses (`utterancePauses`; a final
// result's end is settled) when given a `punctuation` model, which a live
// request that asks for punctuation gets. `marks`, when given, receives the
// mark after each spoken word. Any thread; for tools that decode without a
// recogniser too.
std::string transcriptAsRead(const RecognitionResult& result, const Lexicon& lexicon,
                             const EventLanguageModel* punctuation, std::vector<Mark>* marks = nullptr);

std::shared_ptr<SpeechRecognizer> makeSpeechRecognizer(const Locale& locale,
                                                       const std::string& modelDirectory,
                                                       FailureHandler onFailure,
                                                       ProjectNamesSource names = {});

}  // namespace px
