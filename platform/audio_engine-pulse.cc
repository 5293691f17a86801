// The audio engine on the PulseAudio client library (libpulse). It records
// from the default source of the user's audio server (PulseAudio, or
// PipeWire's Pulse service) as 16 kHz mono float32; the server converts
// whatever the device delivers, the engine converts nothing.
//
// Threads: a pa_threaded_mainloop runs the capture thread. Every libpulse
// object (context, stream, deadline event) is touched only with the mainloop
// lock held, or while the capture thread is not running. The tap is called on
// the capture thread, with the lock held, once per `bufferFrames` frames.
// `start`, `stop` and the destructor may be called from any thread other than
// the capture thread; `stop` may also be called from inside the tap. The
// engine must not be destroyed on its own capture thread.
//
// A tap that throws is not called again: capture ends there, as if `stop`
// had been called from inside it.
//
// After `stop` returns (called from outside the tap), the tap is not called
// again: the tap runs under the mainloop lock and `stop` takes that lock. The
// frames that did not yet fill a whole buffer are dropped. An engine captures
// once: `start` may be retried after it failed, not after `stop`.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio_engine.h"

namespace px {
namespace {

constexpr uint32_t kDefaultBufferFrames = 1024;
constexpr int kSampleRate = 16000;
constexpr int kChannels = 1;
// How long `start` waits for the server to answer, connection and stream
// together.
constexpr pa_usec_t kStartTimeout = 3 * PA_USEC_PER_SEC;

// The audio server's own words for `error` (a PA_ERR_* code). The library has
// none for a code it does not know.
Status pulseError(int error) {
  const char* text = pa_strerror(error);
  if (text == nullptr) {
    return Status::error("The audio server reported error " + std::to_string(error) + ".");
  }
  return Status::error(text);
}

// The engine whose tap the current thread is running, if any.
thread_local const void* tlTapEngine = nullptr;

class PulseAudioEngine final : public AudioEngine {
 public:
  PulseAudioEngine() : mainloop_(pa_threaded_mainloop_new()) {
    if (mainloop_ != nullptr) pa_threaded_mainloop_set_name(mainloop_, "px-audio");
  }

  ~PulseAudioEngine() override {
    stopped_ = true;
    {
      std::lock_guard<std::mutex> guard(control_);
      teardown();
    }
    if (mainloop_ != nullptr) pa_threaded_mainloop_free(mainloop_);
  }

  AudioFormat inputFormat() override { return AudioFormat{kSampleRate, kChannels}; }

  void installTap(uint32_t bufferFrames, AudioFormat, AudioTap tap) override {
    std::lock_guard<std::mutex> guard(control_);
    if (running_) return;  // the capture thread reads these without a lock
    bufferFrames_ = bufferFrames > 0 ? bufferFrames : kDefaultBufferFrames;
    tap_ = std::move(tap);
  }

  void prepare() override {}

  Status start() override {
    std::lock_guard<std::mutex> guard(control_);
    if (stopped_) return Status::error("Capture was stopped.");
    if (running_) return Status();
    if (mainloop_ == nullptr) return pulseError(PA_ERR_INTERNAL);
    if (pa_threaded_mainloop_start(mainloop_) < 0) return pulseError(PA_ERR_INTERNAL);
    running_ = true;
    pending_.clear();
    pending_.reserve(static_cast<size_t>(bufferFrames_) * kChannels);

    pa_threaded_mainloop_lock(mainloop_);
    Status connected = connectLocked();
    pa_threaded_mainloop_unlock(mainloop_);
    if (!connected.ok()) teardown();
    return connected;
  }

  void stop() override {
    if (tlTapEngine == this) {
      // Inside the tap, on the capture thread: the read callback ends the
      // stream when the tap returns.
      stopped_ = true;
      return;
    }
    stopped_ = true;
    if (mainloop_ != nullptr) {
      // Wakes a `start` that is waiting for the server, so it gives up now.
      pa_threaded_mainloop_lock(mainloop_);
      pa_threaded_mainloop_signal(mainloop_, 0);
      pa_threaded_mainloop_unlock(mainloop_);
    }
    std::lock_guard<std::mutex> guard(control_);
    teardown();
  }

 private:
  // Connects to the server and opens the record stream. Called on the
  // controlling thread with the mainloop lock held; waits at most
  // kStartTimeout for the server.
  Status connectLocked() {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "px-listen");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "px-listen");
    context_ = pa_context_new_with_proplist(api, "px-listen", props);
    pa_proplist_free(props);
    if (context_ == nullptr) return pulseError(PA_ERR_INTERNAL);
    pa_context_set_state_callback(context_, &PulseAudioEngine::onContextState, this);

    timedOut_ = false;
    deadline_ = pa_context_rttime_new(context_, pa_rtclock_now() + kStartTimeout,
                                      &PulseAudioEngine::onDeadline, this);

    // A null server means the user's default: $PULSE_SERVER, client.conf,
    // then the usual sockets. Never start a server of our own.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return pulseError(pa_context_errno(context_));
    }
    for (;;) {
      pa_context_state_t state = pa_context_get_state(context_);
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state)) return pulseError(pa_context_errno(context_));
      if (Status interrupted = interruption(); !interrupted.ok()) return interrupted;
      pa_threaded_mainloop_wait(mainloop_);
    }

    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_FLOAT32NE;
    sampleFormat.rate = kSampleRate;
    sampleFormat.channels = kChannels;
    pa_proplist* streamProps = pa_proplist_new();
    pa_proplist_sets(streamProps, PA_PROP_MEDIA_ROLE, "production");
    stream_ = pa_stream_new_with_proplist(context_, "Voice input", &sampleFormat, nullptr, streamProps);
    pa_proplist_free(streamProps);
    if (stream_ == nullptr) return pulseError(pa_context_errno(context_));
    pa_stream_set_state_callback(stream_, &PulseAudioEngine::onStreamState, this);
    pa_stream_set_read_callback(stream_, &PulseAudioEngine::onRead, this);

    // One fragment per tap buffer keeps the latency near one buffer.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(bufferFrames_ * pa_frame_size(&sampleFormat));
    if (pa_stream_connect_record(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
      return pulseError(pa_context_errno(context_));
    }
    for (;;) {
      pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) return pulseError(pa_context_errno(context_));
      if (Status interrupted = interruption(); !interrupted.ok()) return interrupted;
      pa_threaded_mainloop_wait(mainloop_);
    }

    freeDeadlineLocked();
    return Status();
  }

  Status interruption() const {
    if (timedOut_) return pulseError(PA_ERR_TIMEOUT);
    if (stopped_) return Status::error("Capture was stopped.");
    return Status();
  }

  void freeDeadlineLocked() {
    if (deadline_ != nullptr) {
      pa_threaded_mainloop_get_api(mainloop_)->time_free(deadline_);
      deadline_ = nullptr;
    }
  }

  // Frees the stream and the context and joins the capture thread. Called
  // with control_ held, never on the capture thread.
  void teardown() {
    if (mainloop_ == nullptr) return;
    pa_threaded_mainloop_lock(mainloop_);
    if (stream_ != nullptr) {
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    freeDeadlineLocked();
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(mainloop_);
    if (running_) {
      pa_threaded_mainloop_stop(mainloop_);
      running_ = false;
    }
  }

  // Capture thread, lock held.
  static void onContextState(pa_context*, void* userdata) {
    auto* self = static_cast<PulseAudioEngine*>(userdata);
    pa_threaded_mainloop_signal(self->mainloop_, 0);
  }

  // Capture thread, lock held. When the server goes away the stream fails
  // and no more data arrives: capture has ended and the thread idles until
  // `stop` or the destructor.
  static void onStreamState(pa_stream*, void* userdata) {
    auto* self = static_cast<PulseAudioEngine*>(userdata);
    pa_threaded_mainloop_signal(self->mainloop_, 0);
  }

  // Capture thread, lock held.
  static void onDeadline(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                         void* userdata) {
    auto* self = static_cast<PulseAudioEngine*>(userdata);
    api->time_free(event);
    self->deadline_ = nullptr;
    self->timedOut_ = true;
    pa_threaded_mainloop_signal(self->mainloop_, 0);
  }

  // Capture thread, lock held: moves what the server sent into whole
  // buffers and hands each to the tap.
  static void onRead(pa_stream* stream, size_t, void* userdata) {
    auto* self = static_cast<PulseAudioEngine*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      // A null pointer is a hole (audio the server lost); it is skipped.
      if (data != nullptr && !self->stopped_) {
        // Nothing may leave this callback by an exception: the server
        // library's C code called it. A tap that throws (out of memory) ends
        // capture, as the server going away does, and the turn ends by its
        // time rules.
        try {
          self->accept(static_cast<const float*>(data), bytes / sizeof(float));
        } catch (...) {
          tlTapEngine = nullptr;
          self->stopped_ = true;
        }
      }
      pa_stream_drop(stream);
      if (self->stopped_) {
        // Stopped from inside the tap: end the stream here; the controlling
        // thread frees it later.
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        return;
      }
    }
  }

  void accept(const float* samples, size_t count) {
    const size_t wanted = static_cast<size_t>(bufferFrames_) * kChannels;
    while (count > 0 && !stopped_) {
      size_t take = std::min(count, wanted - pending_.size());
      pending_.insert(pending_.end(), samples, samples + take);
      samples += take;
      count -= take;
      if (pending_.size() < wanted) break;
      auto buffer = std::make_shared<AudioBuffer>();
      buffer->samples = std::move(pending_);
      buffer->sampleRate = kSampleRate;
      buffer->channels = kChannels;
      pending_ = std::vector<float>();
      pending_.reserve(wanted);
      if (tap_) {
        tlTapEngine = this;
        tap_(std::move(buffer));
        tlTapEngine = nullptr;
      }
    }
  }

  pa_threaded_mainloop* const mainloop_;
  std::mutex control_;  // serialises start, stop and the destructor
  bool running_ = false;  // the capture thread runs; under control_
  std::atomic<bool> stopped_{false};

  // Set before the capture thread starts; read by it afterwards.
  uint32_t bufferFrames_ = kDefaultBufferFrames;
  AudioTap tap_;

  // Under the mainloop lock.
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* deadline_ = nullptr;
  bool timedOut_ = false;
  std::vector<float> pending_;
};

}  // namespace

std::shared_ptr<AudioEngine> makeAudioEngine() {
  // libpulse may log to stderr, which the program has sent to /dev/null.
  // (Its switch to syslog is an environment variable; changing the
  // environment while other threads run is not safe, so it is left alone.)
  return std::make_shared<PulseAudioEngine>();
}

}  // namespace px
