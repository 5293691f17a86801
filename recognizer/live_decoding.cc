/*
 * Turns queued audio buffers into 16-bit mono at the decoder's rate, runs them through the decoder
 * and hands the task's growing text to its handler. `begin` must come before `decodeAvailable`,
 * which moves the request's buffers into `pending_`, converts each into `pcm_` and lets `feed` say
 * whether the task goes on, ends or fails. `pending_`, `previous_` and the resampler outlive a
 * task, so audio left over at its end opens the next one. The text, confidences, pauses and sample
 * counts start afresh in `begin`.
 */
#include "recognizer/live_decoding.h"

#include <limits>

namespace px {
namespace {

std::string joined(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + " " + b;
}

// Counts runs of non-space characters, so leading, trailing or doubled spaces add no words: " a  b
// " holds 2.
size_t wordCount(const std::string& text) {
  size_t words = 0;
  bool inWord = false;
  for (char c : text) {
    const bool space = c == ' ';
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

}  // namespace

LiveDecoding::LiveDecoding(Decoder& decoder, std::shared_ptr<UnheardAudio> unheard)
    : decoder_(decoder),
      unheard_(std::move(unheard)),
      taskSamples_(static_cast<size_t>(kTaskSeconds * decoder.sampleRate())),
      longestTaskSamples_(static_cast<size_t>(kLongestTaskSeconds * decoder.sampleRate())),
      longestUtteranceSamples_(static_cast<size_t>(kLongestUtteranceSeconds * decoder.sampleRate())) {}

void LiveDecoding::begin(std::shared_ptr<AudioBufferRequest> request, ResultHandler handler) {
  request_ = std::move(request);
  handler_ = std::move(handler);
  partials_ = request_->options.shouldReportPartialResults;
  heard_.clear();
  reported_.clear();
  reportedConfidence_.clear();
  settled_.clear();
  settledFit_.clear();
  settledReadings_.clear();
  decoded_ = 0;
  pauses_.clear();
  heardWords_ = 0;
  wordsEnd_ = 0;
  pauseBefore_ = 0;
  // What the old request still holds goes behind the buffers left in `pending_`, which were taken
  // from it earlier, so capture order is kept.
  if (previous_) {
    std::vector<std::shared_ptr<const AudioBuffer>> rest;
    previous_->handOver(rest, request_);
    pending_.insert(pending_.end(), rest.begin(), rest.end());
    previous_.reset();
  }
}

bool LiveDecoding::decodeAvailable() {
  std::vector<std::shared_ptr<const AudioBuffer>> taken;
  const bool ended = request_->take(taken);
  pending_.insert(pending_.end(), taken.begin(), taken.end());
  while (!pending_.empty()) {
    std::shared_ptr<const AudioBuffer> buffer = std::move(pending_.front());
    pending_.pop_front();
    convert(*buffer);
    const Step step = feed(pcm_);
    // Comes after `feed` and before the step is acted on, so the buffer that ends or fails a task
    // is taken off too.
    if (unheard_) unheard_->heard(*buffer);
    switch (step) {
      case Step::kGoOn:
        break;
      case Step::kEndTask:
        endTask();
        // The buffers behind this one stay in `pending_` for the next task. `request_` is null
        // from here on, so `begin` must run before the next call.
        previous_ = std::move(request_);
        return true;
      case Step::kFail:
        failTask();
        previous_ = std::move(request_);
        return true;
    }
  }
  if (!ended) return false;
  // The last audio there will be: what the resampler holds, then the end of
  // the utterance.
  pcm_.clear();
  flushConversion();
  if (feed(pcm_) == Step::kFail) {
    failTask();
  } else {
    endTask();
  }
  request_.reset();
  return true;
}

LiveDecoding::Step LiveDecoding::feed(std::span<const int16_t> samples) {
  // A conversion may yield no samples; no utterance is opened for them.
  if (samples.empty()) return Step::kGoOn;
  if (!inUtterance_) {
    if (failure_ = decoder_.startUtterance(); !failure_.ok()) return Step::kFail;
    inUtterance_ = true;
    speechSamples_ = 0;
  }
  if (failure_ = decoder_.process(samples); !failure_.ok()) return Step::kFail;
  decoded_ += samples.size();
  // Speech is first found in this chunk, so the pause runs from the last words' end to the chunk's
  // start. At 16000 Hz, words ending at sample 32000 and a chunk starting at 40000 give 8000 /
  // 16000 = 0.5 s.
  if (speechSamples_ == 0 && decoder_.inSpeech()) {
    const size_t began = decoded_ - samples.size();
    pauseBefore_ = began > wordsEnd_ ? static_cast<double>(began - wordsEnd_) / decoder_.sampleRate() : 0.0;
  }
  if (decoder_.inSpeech() || speechSamples_ > 0) speechSamples_ += samples.size();

  const bool pause = speechSamples_ > 0 && !decoder_.inSpeech();
  if (pause || speechSamples_ >= longestUtteranceSamples_) {
    // The utterance is over, or cut: the task goes on with the next one.
    if (failure_ = endUtterance(); !failure_.ok()) return Step::kFail;
    report(heard_, settled_, false);
    // A cut falls in the middle of speech, so it does not end the task here even past
    // `taskSamples_`; the limit below still can.
    if (pause && decoded_ >= taskSamples_) return Step::kEndTask;
  } else if (speechSamples_ > 0) {
    // Until the first pass has a guess, the end is still what was settled.
    std::string guess = decoder_.hypothesis();
    if (guess.empty()) {
      report(heard_, settled_, false);
    } else {
      report(joined(heard_, guess), {}, true);
    }
  }
  // The limit may be reached with an utterance still open; `endTask` then ends it and takes in its
  // words.
  return decoded_ >= longestTaskSamples_ ? Step::kEndTask : Step::kGoOn;
}

Status LiveDecoding::endUtterance() {
  StatusOr<std::string> text = decoder_.endUtterance();
  inUtterance_ = false;
  if (!text.ok()) return text.status();
  // An utterance without words leaves the settled values and `wordsEnd_` alone, so the next pause
  // is measured from the last real words, across the empty utterance.
  if (!text->empty()) {
    settled_ = decoder_.wordConfidences();
    settledFit_ = decoder_.wordFits();
    settledReadings_ = decoder_.wordReadings();
    // Confidences that do not match the words say nothing about them.
    if (settled_.size() != wordCount(*text)) settled_.clear();
    // Checked after `settled_` may have been cleared, so fits and readings go with it: each list
    // is empty or has one entry per word.
    if (settledFit_.size() != settled_.size()) settledFit_.clear();
    if (settledReadings_.size() != settled_.size()) settledReadings_.clear();
    if (heardWords_ > 0) pauses_.emplace_back(heardWords_, pauseBefore_);
    // The pauses inside it, where the decoder can say.
    const size_t words = wordCount(*text);
    const std::vector<double> gaps = decoder_.wordGaps();
    // There is one gap fewer than words. With 3 words heard before and gaps {0, 0.2, 0} in a text
    // of 4, k = 1 records (5, 0.2): five words stand before that pause. `heardWords_` must
    // therefore grow only afterwards.
    if (gaps.size() + 1 == words) {
      for (size_t k = 0; k < gaps.size(); ++k)
        if (gaps[k] > 0) pauses_.emplace_back(heardWords_ + k + 1, gaps[k]);
    }
    heardWords_ += words;
    wordsEnd_ = decoded_;
  }
  heard_ = joined(heard_, *text);
  return Status();
}

std::vector<std::pair<size_t, double>> LiveDecoding::pausesFor(bool guessed) const {
  std::vector<std::pair<size_t, double>> pauses = pauses_;
  if (heardWords_ == 0) return pauses;
  // The last entry stands after the settled words. With a guess following, it is the measured
  // pause before that guess; otherwise nothing follows yet and the pause is infinite, as in (3,
  // infinity) after three words.
  if (guessed) {
    pauses.emplace_back(heardWords_, pauseBefore_);
  } else {
    pauses.emplace_back(heardWords_, std::numeric_limits<double>::infinity());
  }
  return pauses;
}

std::vector<double> LiveDecoding::fitFor(const std::vector<double>& endConfidence) const {
  // With an empty list the result may end in a guess, while `settledFit_` still describes the
  // words before it.
  return endConfidence.empty() ? std::vector<double>{} : settledFit_;
}

std::vector<std::vector<WordReading>> LiveDecoding::readingsFor(const std::vector<double>& endConfidence) const {
  return endConfidence.empty() ? std::vector<std::vector<WordReading>>{} : settledReadings_;
}

void LiveDecoding::report(std::string text, const std::vector<double>& endConfidence, bool guessed) {
  // A text taken back to nothing (a click first heard as a word) is reported
  // too, so that the turn no longer counts it as speech; an empty text that
  // follows nothing reported in this task is no change. The same text is
  // reported again when its end is settled.
  if (!partials_ || (text == reported_ && endConfidence == reportedConfidence_)) return;
  // Copied before `text` is moved into the result below.
  reported_ = text;
  reportedConfidence_ = endConfidence;
  if (handler_)
    handler_(RecognitionResult{std::move(text), false, endConfidence, fitFor(endConfidence),
                               readingsFor(endConfidence), pausesFor(guessed)},
             std::nullopt);
}

void LiveDecoding::endTask() {
  // Audio can end in mid-speech, so the open utterance is settled before the final result is
  // built. `endUtterance` clears `inUtterance_` even when it fails, so `failTask` does not end it
  // a second time.
  if (inUtterance_) {
    if (failure_ = endUtterance(); !failure_.ok()) {
      failTask();
      return;
    }
  }
  if (handler_) {
    handler_(RecognitionResult{heard_, true, settled_, settledFit_, settledReadings_, pausesFor(false)},
             std::nullopt);
  }
  handler_ = nullptr;
}

void LiveDecoding::failTask() {
  if (inUtterance_) {
    (void)decoder_.endUtterance();
    inUtterance_ = false;
  }
  if (handler_) {
    const std::string failed = "The speech recogniser failed while decoding the audio.";
    handler_(std::nullopt, RecognitionError{failure_.ok() ? Status::error(failed)
                                                          : failure_.withContext(failed + " ")});
  }
  handler_ = nullptr;
}

void LiveDecoding::convert(const AudioBuffer& buffer) {
  pcm_.clear();
  // A buffer without a rate or channels holds no audio that can be placed.
  if (buffer.channels <= 0 || buffer.sampleRate <= 0) return;
  // On a change of rate the old resampler's tail goes into `pcm_` first, ahead of the new buffer's
  // samples. If no resampler can be made, that tail is all this buffer yields, and the next buffer
  // tries again.
  if (buffer.sampleRate != resamplerRate_ || !resampler_) {
    flushConversion();
    resampler_ = makeResampler(buffer.sampleRate, decoder_.sampleRate());
    resamplerRate_ = buffer.sampleRate;
    if (!resampler_) return;
  }
  const size_t frames = buffer.frames();
  mono_.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    float sum = 0;
    // Samples are interleaved: in stereo, frame 2 is read from indexes 4 and 5. Their mean becomes
    // the mono sample.
    for (int c = 0; c < buffer.channels; ++c) sum += buffer.samples[i * buffer.channels + c];
    mono_[i] = sum / buffer.channels;
  }
  resampled_.clear();
  resampler_->process(mono_, resampled_);
  for (float s : resampled_) pcm_.push_back(toDecoderSample(s));
}

// Appends to `pcm_` without clearing it; callers clear it first.
void LiveDecoding::flushConversion() {
  if (!resampler_) return;
  resampled_.clear();
  resampler_->flush(resampled_);
  for (float s : resampled_) pcm_.push_back(toDecoderSample(s));
}

}  // namespace px
