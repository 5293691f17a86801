// Live decoding: the audio of a recogniser's buffer requests, decoded task
// after task by one decoder.
//
// A task runs across pauses. Inside it the audio is still decoded in the
// decoder's own utterances, which end at pauses (or are cut after
// `kLongestUtteranceSeconds` of continuous speech), so the cost per buffer
// does not grow with the task. Each result carries the transcription of
// everything the task has heard: its utterances joined by one space, then the
// current hypothesis; a result whose end is an utterance the decoder has
// ended carries the decoder's confidence in that utterance's words, one
// whose end is the current hypothesis an empty one. Each result also carries
// the pauses between its words, for the recogniser's punctuation: between
// utterances, and inside the ended ones. A task ends with a
// final result when its audio is ended, at the first pause after
// `kTaskSeconds` of audio, or after
// `kLongestTaskSeconds` at the latest; and with an error when the decoder
// fails. Audio that the ended task's request still holds, or that reaches it
// afterwards, is decoded by the next task, before that task's own audio.
//
// Threads: the recogniser's worker only. It has no thread and no engine of
// its own: the decoder it is given belongs to the worker and outlives it.
// Handlers are called on the calling thread.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/decoder.h"
#include "recognizer/resampler.h"
#include "recognition/speech.h"

namespace px {

inline constexpr double kTaskSeconds = 50;
inline constexpr double kLongestTaskSeconds = 65;
inline constexpr double kLongestUtteranceSeconds = 30;

class LiveDecoding {
 public:
  // Each buffer it has decoded is taken off `unheard`, when given.
  explicit LiveDecoding(Decoder& decoder, std::shared_ptr<UnheardAudio> unheard = nullptr);
  LiveDecoding(const LiveDecoding&) = delete;
  LiveDecoding& operator=(const LiveDecoding&) = delete;

  // Starts a task on `request`, whose results go to `handler`.
  void begin(std::shared_ptr<AudioBufferRequest> request, ResultHandler handler);
  // Decodes all the audio there is now. True once the task has ended (its
  // last result or its error delivered); false while it waits for audio.
  bool decodeAvailable();

 private:
  enum class Step { kGoOn, kEndTask, kFail };
  Step feed(std::span<const int16_t> samples);
  void convert(const AudioBuffer& buffer);
  void flushConversion();
  // `guessed`: the text ends in the current hypothesis, not in a pause.
  void report(std::string text, const std::vector<double>& endConfidence, bool guessed);
  std::vector<std::pair<size_t, double>> pausesFor(bool guessed) const;
  // The fit of the settled words a result's `endConfidence` is of.
  std::vector<double> fitFor(const std::vector<double>& endConfidence) const;
  std::vector<std::vector<WordReading>> readingsFor(const std::vector<double>& endConfidence) const;
  // Ends the decoder's utterance: its words join the task's.
  Status endUtterance();
  void endTask();
  void failTask();

  Decoder& decoder_;
  const std::shared_ptr<UnheardAudio> unheard_;
  const size_t taskSamples_, longestTaskSamples_, longestUtteranceSamples_;

  std::unique_ptr<Resampler> resampler_;
  int resamplerRate_ = 0;
  std::vector<float> mono_, resampled_;
  std::vector<int16_t> pcm_;

  // Audio taken from requests but not decoded yet, in capture order.
  std::deque<std::shared_ptr<const AudioBuffer>> pending_;
  // The request of a task that ended before its audio did.
  std::shared_ptr<AudioBufferRequest> previous_;

  // The running task.
  std::shared_ptr<AudioBufferRequest> request_;
  ResultHandler handler_;
  bool partials_ = true;
  std::string heard_;     // its ended utterances, joined
  std::string reported_;  // its last partial result
  std::vector<double> reportedConfidence_;
  // The decoder's confidence in the words of the task's last ended
  // utterance that held words (empty when it could not say).
  std::vector<double> settled_;
  // How well those words fit the sound (empty when it could not say).
  std::vector<double> settledFit_;
  // The words the decoder held possible at each of them (empty when it
  // could not say).
  std::vector<std::vector<WordReading>> settledReadings_;
  size_t decoded_ = 0;    // samples decoded in it
  // The pauses between the words of its utterances (the words before each,
  // seconds), between utterances and, as the decoder tells them, inside
  // them; where the last utterance that held words ended; the pause before
  // the current utterance's speech.
  std::vector<std::pair<size_t, double>> pauses_;
  size_t heardWords_ = 0;
  size_t wordsEnd_ = 0;
  double pauseBefore_ = 0;

  // Why the decoder failed, when `feed` or `endTask` says it did.
  Status failure_;

  // The decoder's current utterance.
  bool inUtterance_ = false;
  size_t speechSamples_ = 0;  // decoded since speech began in it
};

}  // namespace px
