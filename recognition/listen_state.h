// The record that the handlers of one live turn share.
//
// `start` creates it on the main thread; the audio tap, the recognition
// tasks' result handler, the silence timer and the stdin watcher hold it (or,
// the tap, only its request cell) by shared reference until the process ends.
// Every field but `request` is read and written on the main thread only. The
// current request is shared with the audio thread: every access to it, on any
// thread, is made while holding `requestLock`.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio_engine.h"
#include "platform/clock.h"
#include "recognition/speech.h"

namespace px {

// The request the audio tap feeds, and its lock.
struct RequestCell {
  std::mutex requestLock;
  // Never null: a placeholder request until the first task starts.
  std::shared_ptr<AudioBufferRequest> currentRequest;
};

struct ListenState {
  std::shared_ptr<AudioEngine> engine;
  std::string committedText;
  std::string taskText;
  // The transcript whose end phrase may have followed a negation (the
  // recogniser held one possible at the word before it): when the turn ends
  // with this text, the phrase stays in it, as part of the request.
  std::string negatedText;
  bool stopping = false;
  int64_t segmentCount = 0;
  std::shared_ptr<RequestCell> request;
  std::shared_ptr<SpeechRecognizer> recognizer;
  Instant listenStart = 0;
};

}  // namespace px
