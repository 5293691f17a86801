// The speech recognition service: a recogniser for a locale, the requests it
// recognises, and the results it delivers.
//
// A program makes a request, sets its options, and starts a task on it with a
// result handler. The task is not returned: it runs until it has delivered a
// final result or an error, and the recogniser owns it. The handler is called
// any number of times, on the service's own thread, never on the caller's and
// never inside `startTask`; it receives a result or nothing and an error or
// nothing. Each result carries the best transcription so far; a task's last
// call has a final result, or an error instead.
//
// Threads: `makeSpeechRecognizer` and `startTask` are called on the main
// thread. An `AudioBufferRequest` may be appended to and ended from any thread.
// Requests and recognisers are shared: whoever holds a reference keeps them
// alive.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio_buffer.h"
#include "platform/status.h"
#include "platform/text.h"
#include "turn/word_reading.h"

namespace px {

// Live audio given to a recogniser that it has not heard yet: its buffer
// requests add what is appended to them, and its decoding takes off each
// buffer once heard. Any thread.
class UnheardAudio {
 public:
  void add(const AudioBuffer& buffer) { microseconds_ += microseconds(buffer); }
  void heard(const AudioBuffer& buffer) { microseconds_ -= microseconds(buffer); }
  double seconds() const { return static_cast<double>(std::max<int64_t>(0, microseconds_.load())) / 1e6; }

 private:
  static int64_t microseconds(const AudioBuffer& buffer) {
    if (buffer.sampleRate <= 0) return 0;
    return std::llround(static_cast<double>(buffer.frames()) * 1e6 / buffer.sampleRate);
  }
  std::atomic<int64_t> microseconds_{0};
};

struct RecognitionResult {
  std::string bestTranscription;
  bool isFinal = false;
  // How sure the recogniser is of the words at the end of
  // `bestTranscription`: one value (0 to 1) for each word of the last
  // stretch of speech it has settled, heard to its pause, in order. Empty
  // while the end is a first guess that may still change; absent when the
  // recogniser does not say.
  std::optional<std::vector<double>> endConfidence = std::nullopt;
  // How well each of those words fits the sound beside the other words of
  // its stretch of speech (above 1: worse than they fit theirs), in the
  // same order; empty when the recogniser does not say.
  std::vector<double> endFit = {};
  // For each of those words, the words the recogniser held possible at its
  // place (the word itself among them), the likeliest first: a said "don't"
  // heard as "down" may still have "don't" among them. Empty when the
  // recogniser does not say.
  std::vector<std::vector<WordReading>> endReadings = {};
  // Between the recogniser's decoding and its own transcript step only,
  // which punctuates from them and empties them: the pauses between the
  // utterances of the spoken words, each as the number of words before it
  // and its length in seconds; a pause that follows the last word and still
  // lasts is infinite.
  std::vector<std::pair<size_t, double>> utterancePauses = {};
};

// Why a task ended without a final result. `status` is an error, its message
// a human-readable sentence that is shown as it is.
struct RecognitionError {
  Status status;
  // The recogniser cannot recognise anything (its model could not be
  // loaded): every task it is given fails the same way.
  bool recognizerUnusable = false;
};

using ResultHandler =
    std::function<void(std::optional<RecognitionResult>, std::optional<RecognitionError>)>;

// Options common to both kinds of request. Defaults are the service's.
struct RequestOptions {
  bool shouldReportPartialResults = true;
  bool requiresOnDeviceRecognition = false;
  bool addsPunctuation = false;
};

// Audio handed over buffer by buffer, then ended. Thread-safe: the audio
// thread appends while the recogniser's worker takes.
class AudioBufferRequest {
 public:
  RequestOptions options;

  void append(std::shared_ptr<const AudioBuffer> buffer);
  // No more audio follows; later appends are ignored.
  void endAudio();

  // For the recogniser: moves every buffer appended so far to the end of
  // `out` and tells whether the audio has ended (nothing more will come).
  // Never blocks.
  bool take(std::vector<std::shared_ptr<const AudioBuffer>>& out);
  // For the recogniser: `wake` is called (on the appending thread) after each
  // append and at the end of the audio. Set before the task starts.
  void setWake(std::function<void()> wake);
  // For the recogniser, before the task starts: what waits here now, and
  // what is appended from now on, is added to `unheard`.
  void countUnheardIn(std::shared_ptr<UnheardAudio> unheard);
  // For the recogniser, when this request's task has ended and `successor`'s
  // begins: moves every buffer appended so far to the end of `out`, and
  // passes every later append on to `successor`, so that audio that still
  // reaches this request is not lost. Does nothing more once the audio has
  // ended.
  void handOver(std::vector<std::shared_ptr<const AudioBuffer>>& out,
                std::shared_ptr<AudioBufferRequest> successor);

 private:
  std::mutex mutex_;
  std::deque<std::shared_ptr<const AudioBuffer>> buffers_;
  bool ended_ = false;
  std::function<void()> wake_;
  std::shared_ptr<UnheardAudio> unheard_;
  std::shared_ptr<AudioBufferRequest> successor_;
};

// A whole audio file, named by a path taken relative to the current directory.
struct FileRequest {
  explicit FileRequest(std::string p) : path(std::move(p)) {}
  std::string path;
  RequestOptions options;
};

class SpeechRecognizer {
 public:
  virtual ~SpeechRecognizer() = default;
  virtual bool supportsOnDeviceRecognition() const = 0;
  // Whether the recogniser can add punctuation to its transcriptions.
  virtual bool supportsPunctuation() const = 0;
  virtual void startTask(std::shared_ptr<AudioBufferRequest> request, ResultHandler handler) = 0;
  virtual void startTask(std::shared_ptr<FileRequest> request, ResultHandler handler) = 0;
  // How far it is behind the live audio given to it: the seconds appended
  // to its buffer requests that it has not heard yet. Any thread.
  virtual double unheardSeconds() const = 0;
};

}  // namespace px
