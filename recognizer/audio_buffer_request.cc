#include "recognition/speech.h"

namespace px {

void AudioBufferRequest::append(std::shared_ptr<const AudioBuffer> buffer) {
  std::function<void()> wake;
  std::shared_ptr<AudioBufferRequest> successor;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_ || !buffer) return;
    if (successor_) {
      successor = successor_;
    } else {
      if (unheard_) unheard_->add(*buffer);
      buffers_.push_back(std::move(buffer));
      wake = wake_;
    }
  }
  if (successor) successor->append(std::move(buffer));
  if (wake) wake();
}

void AudioBufferRequest::endAudio() {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_) return;
    ended_ = true;
    wake = wake_;
  }
  if (wake) wake();
}

bool AudioBufferRequest::take(std::vector<std::shared_ptr<const AudioBuffer>>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!buffers_.empty()) {
    out.push_back(std::move(buffers_.front()));
    buffers_.pop_front();
  }
  return ended_;
}

void AudioBufferRequest::handOver(std::vector<std::shared_ptr<const AudioBuffer>>& out,
                                  std::shared_ptr<AudioBufferRequest> successor) {
  std::lock_guard<std::mutex> lock(mutex_);
  while (!buffers_.empty()) {
    out.push_back(std::move(buffers_.front()));
    buffers_.pop_front();
  }
  if (!ended_ && successor.get() != this) successor_ = std::move(successor);
}

void AudioBufferRequest::setWake(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = std::move(wake);
}

void AudioBufferRequest::countUnheardIn(std::shared_ptr<UnheardAudio> unheard) {
  std::lock_guard<std::mutex> lock(mutex_);
  unheard_ = std::move(unheard);
  if (!unheard_) return;
  for (const std::shared_ptr<const AudioBuffer>& buffer : buffers_) unheard_->add(*buffer);
}

}  // namespace px
