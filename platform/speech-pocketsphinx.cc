// Speech recognition on the device with PocketSphinx.
//
// Each recogniser has one worker thread that owns its decoder. The worker
// loads the model as soon as the recogniser is made, then runs the tasks in
// the order they were started, one at a time; handlers are called on it.
// Audio given to a buffer request waits in the request until the worker takes
// it, so audio that arrives while the model loads is decoded once it is ready.

#include <pocketsphinx.h>
#include <soxr.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmd_ln.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <variant>
#include <vector>

#include "platform/audio_file.h"
#include "platform/data_directory.h"
#include "platform/language_model-pocketsphinx.h"
#include "platform/speech.h"

namespace px {
namespace {

// A live task ends after this much continuous speech, even without a pause.
constexpr double kLongestUtteranceSeconds = 30.0;

// pocketsphinx_continuous feeds files in blocks of this many samples; the
// utterance boundaries depend on it, so files are fed the same way.
constexpr size_t kFileBlockSamples = 2048;

// Search settings. With the engine's defaults a small machine decodes at
// about real time, too slow for live listening. These skip the flat-lexicon
// second pass and prune the first pass harder (fewer active HMMs and word
// exits per frame, a narrower beam on words' last phones): decoding is two to
// three times faster, and on the read-speech test recordings the word error
// rate is lower than with the defaults (bench/README.md has the figures).
constexpr const char* kSearchSettings[][2] = {
    {"-fwdflat", "no"},
    {"-bestpath", "yes"},
    {"-maxhmmpf", "5000"},
    {"-maxwpf", "20"},
    {"-lpbeam", "1e-35"},
    // Steady noise (a fan, an air conditioner) is not speech: the engine's
    // voice-activity detector compares each frame with the noise level it
    // tracks, and with its default ratio the first moments of a noisy room
    // pass as a word. Soft speech is still heard, as the ratio is to the
    // noise, not an absolute level; 4.0 loses speech that starts with the
    // audio, 3.5 does not (bench/README.md).
    {"-vad_threshold", "3.5"},
};

struct ModelPaths {
  std::string localeName;  // the engine's folder name, such as "en-us"
  std::string acousticModel;
  std::string languageModel;
  std::string dictionary;
};

bool isDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<ModelPaths> findModel(const Locale& locale) {
  auto plain = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
  };
  if (!plain(locale.language) || !plain(locale.region)) return std::nullopt;
  const std::string name = locale.language + "-" + locale.region;
  const std::string folder = std::string(PX_POCKETSPHINX_MODELDIR) + "/" + name;
  ModelPaths paths{name, folder + "/" + name, folder + "/" + name + ".lm.bin",
                   folder + "/cmudict-" + name + ".dict"};
  if (!isDirectory(paths.acousticModel) || !isRegularFile(paths.languageModel) ||
      !isRegularFile(paths.dictionary)) {
    return std::nullopt;
  }
  return paths;
}

void silenceEngineLogging() {
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

int16_t toPcm(float sample) {
  float scaled = std::round(sample * 32767.0f);
  return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

void deliver(const ResultHandler& handler, std::optional<RecognitionResult> result,
             std::optional<RecognitionError> error) {
  if (handler) handler(std::move(result), std::move(error));
}

// Turns float buffers of any rate and layout into 16-bit mono at the model's
// rate, keeping the resampler's state between buffers of one task.
class LiveConverter {
 public:
  explicit LiveConverter(int outRate) : outRate_(outRate) {}
  ~LiveConverter() { reset(); }
  LiveConverter(const LiveConverter&) = delete;
  LiveConverter& operator=(const LiveConverter&) = delete;

  // Appends the converted samples of `buffer` to `out`.
  void convert(const AudioBuffer& buffer, std::vector<int16_t>& out) {
    if (buffer.channels <= 0 || buffer.sampleRate <= 0) return;
    if (buffer.sampleRate != inRate_) {
      flush(out);
      reset();
      inRate_ = buffer.sampleRate;
      if (inRate_ != outRate_) {
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
        soxr_error_t error = nullptr;
        soxr_ = soxr_create(inRate_, outRate_, 1, &error, &io, &quality, nullptr);
        if (error) soxr_ = nullptr;
      }
    }
    const size_t frames = buffer.frames();
    mono_.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
      float sum = 0;
      for (int c = 0; c < buffer.channels; ++c) sum += buffer.samples[i * buffer.channels + c];
      mono_[i] = sum / buffer.channels;
    }
    if (inRate_ == outRate_) {
      for (float s : mono_) out.push_back(toPcm(s));
    } else if (soxr_) {
      run(mono_.data(), frames, out);
    }
  }

  // Appends what the resampler still holds.
  void flush(std::vector<int16_t>& out) {
    if (soxr_) run(nullptr, 0, out);
  }

 private:
  void run(const float* in, size_t count, std::vector<int16_t>& out) {
    const bool draining = in == nullptr;
    size_t capacity = count * outRate_ / std::max(inRate_, 1) + 64;
    resampled_.resize(capacity);
    for (;;) {
      size_t used = 0, made = 0;
      soxr_process(soxr_, in, count, &used, resampled_.data(), capacity, &made);
      if (in) in += used;
      count -= used;
      for (size_t i = 0; i < made; ++i) out.push_back(toPcm(resampled_[i]));
      if (draining ? made == 0 : (count == 0 && made < capacity)) return;
    }
  }

  void reset() {
    if (soxr_) soxr_delete(soxr_);
    soxr_ = nullptr;
    inRate_ = 0;
  }

  const int outRate_;
  int inRate_ = 0;
  soxr_t soxr_ = nullptr;
  std::vector<float> mono_;
  std::vector<float> resampled_;
};

// The decoder and what belongs to it. Worker thread only.
class Decoder {
 public:
  Decoder() = default;
  ~Decoder() {
    if (ps_) {
      if (inUtterance_) ps_end_utt(ps_);
      ps_free(ps_);
    }
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  bool load(const ModelPaths& paths) {
    silenceEngineLogging();
    std::vector<const char*> arguments = {"-hmm", paths.acousticModel.c_str(), "-dict",
                                          paths.dictionary.c_str()};
    for (const auto& setting : kSearchSettings) {
      arguments.push_back(setting[0]);
      arguments.push_back(setting[1]);
    }
    cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(arguments.size()),
                                      const_cast<char**>(arguments.data()), FALSE);
    if (!config) return false;
    ps_ = ps_init(config);
    sampleRate_ = static_cast<int>(cmd_ln_float32_r(config, "-samprate"));
    cmd_ln_free_r(config);
    if (!ps_ || sampleRate_ <= 0) return false;
    const auto data = programDataDirectory();
    if (!data || !useLanguageModels(ps_, ps_get_config(ps_), paths.languageModel,
                                    domainModelFiles(*data, paths.localeName))) {
      return false;
    }
    initialCmn_ = saveCmn();
    return true;
  }

  int sampleRate() const { return sampleRate_; }

  // Starts a fresh stream as a new decoder would: files then come out the
  // same whatever was decoded before them. Live listening keeps its own
  // adaptation to the microphone, put back by `endIndependentStream`.
  void beginIndependentStream() {
    liveCmn_ = saveCmn();
    restoreCmn(initialCmn_);
    ps_start_stream(ps_);
  }
  void endIndependentStream() { restoreCmn(liveCmn_); }

  bool startUtterance() {
    if (ps_start_utt(ps_) < 0) return false;
    inUtterance_ = true;
    inSpeech_ = false;
    speechSamples_ = 0;
    return true;
  }

  bool process(const int16_t* samples, size_t count) {
    if (count == 0) return true;
    if (ps_process_raw(ps_, samples, count, FALSE, FALSE) < 0) return false;
    inSpeech_ = ps_get_in_speech(ps_) != 0;
    if (inSpeech_ || speechSamples_ > 0) speechSamples_ += count;
    return true;
  }

  bool inSpeech() const { return inSpeech_; }
  bool heardSpeech() const { return speechSamples_ > 0; }
  // Samples fed since speech began in this utterance.
  size_t speechSamples() const { return speechSamples_; }

  std::string hypothesis() {
    int32 score = 0;
    const char* text = ps_get_hyp(ps_, &score);
    return text ? std::string(text) : std::string();
  }

  // Ends the utterance; its final transcription, or nothing on failure.
  std::optional<std::string> endUtterance() {
    inUtterance_ = false;
    if (ps_end_utt(ps_) < 0) return std::nullopt;
    return hypothesis();
  }

 private:
  struct CmnState {
    std::vector<mfcc_t> mean, sum;
    int32 frames = 0;
  };
  cmn_t* cmn() {
    feat_t* features = ps_get_feat(ps_);
    return features ? features->cmn_struct : nullptr;
  }
  CmnState saveCmn() {
    CmnState state;
    if (cmn_t* c = cmn()) {
      state.mean.assign(c->cmn_mean, c->cmn_mean + c->veclen);
      state.sum.assign(c->sum, c->sum + c->veclen);
      state.frames = c->nframe;
    }
    return state;
  }
  void restoreCmn(const CmnState& state) {
    cmn_t* c = cmn();
    if (!c || state.mean.size() != static_cast<size_t>(c->veclen)) return;
    std::copy(state.mean.begin(), state.mean.end(), c->cmn_mean);
    std::copy(state.sum.begin(), state.sum.end(), c->sum);
    c->nframe = state.frames;
  }

  ps_decoder_t* ps_ = nullptr;
  int sampleRate_ = 0;
  bool inUtterance_ = false;
  bool inSpeech_ = false;
  size_t speechSamples_ = 0;
  CmnState initialCmn_, liveCmn_;
};

// A started task keeps its recogniser alive until it has delivered its last
// result, as the program drops its own references once the task is started.
struct FileTask {
  std::shared_ptr<FileRequest> request;
  ResultHandler handler;
  std::shared_ptr<const void> recognizer;
};
struct BufferTask {
  std::shared_ptr<AudioBufferRequest> request;
  ResultHandler handler;
  std::shared_ptr<const void> recognizer;
};
using Task = std::variant<FileTask, BufferTask>;

// What the recogniser and its worker share. The worker holds a reference
// until it ends; requests' wake functions hold weak ones.
class Engine {
 public:
  Engine(ModelPaths paths, std::string localeName)
      : paths_(std::move(paths)), localeName_(std::move(localeName)) {}

  void enqueue(Task task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(task));
    }
    changed_.notify_all();
  }

  void wake() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++wakes_;
    }
    changed_.notify_all();
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

  void run() {
    Decoder decoder;
    const bool loaded = decoder.load(paths_);
    for (;;) {
      std::optional<Task> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      if (!loaded) {
        const ResultHandler& handler = std::visit([](auto& t) -> const ResultHandler& {
          return t.handler;
        }, *task);
        deliver(handler, std::nullopt,
                RecognitionError{"The speech model for \"" + localeName_ +
                                 "\" could not be loaded."});
        continue;
      }
      if (auto* file = std::get_if<FileTask>(&*task)) {
        runFile(decoder, *file);
      } else {
        runBuffers(decoder, std::get<BufferTask>(*task));
      }
    }
  }

 private:
  bool stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
  }

  void runFile(Decoder& decoder, const FileTask& task) {
    const std::string& path = task.request->path;
    const RecognitionError engineFailure{"The speech recogniser failed while decoding the audio file \"" +
                                         path + "\"."};
    decoder.beginIndependentStream();
    struct StreamEnd {
      Decoder& decoder;
      ~StreamEnd() { decoder.endIndependentStream(); }
    } streamEnd{decoder};
    if (!decoder.startUtterance()) {
      deliver(task.handler, std::nullopt, engineFailure);
      return;
    }

    // Utterances split where the recogniser hears speech end, as
    // pocketsphinx_continuous does with a file.
    std::string transcript;
    auto addUtterance = [&](const std::string& text) {
      if (text.empty()) return;
      if (!transcript.empty()) transcript += ' ';
      transcript += text;
    };
    bool failed = false, stopped = false;
    std::vector<int16_t> pending;
    auto feed = [&](const int16_t* samples, size_t count) {
      if (!decoder.process(samples, count)) return false;
      if (decoder.heardSpeech() && !decoder.inSpeech()) {
        auto text = decoder.endUtterance();
        if (!text || !decoder.startUtterance()) return false;
        addUtterance(*text);
      }
      return true;
    };
    auto error = readAudioFile(path, decoder.sampleRate(), [&](std::span<const float> samples) {
      if (stopping()) {
        stopped = true;
        return false;
      }
      for (float s : samples) pending.push_back(toPcm(s));
      size_t used = 0;
      while (pending.size() - used >= kFileBlockSamples) {
        if (!feed(pending.data() + used, kFileBlockSamples)) {
          failed = true;
          return false;
        }
        used += kFileBlockSamples;
      }
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
      return true;
    });
    if (stopped) return;
    if (!failed && !error && !feed(pending.data(), pending.size())) failed = true;
    const bool spoke = decoder.heardSpeech();
    auto last = decoder.endUtterance();
    if (error) {
      deliver(task.handler, std::nullopt, RecognitionError{error->description});
    } else if (failed || !last) {
      deliver(task.handler, std::nullopt, engineFailure);
    } else {
      if (spoke) addUtterance(*last);
      deliver(task.handler, RecognitionResult{transcript, true}, std::nullopt);
    }
  }

  void runBuffers(Decoder& decoder, const BufferTask& task) {
    const RecognitionError engineFailure{"The speech recogniser failed while decoding the audio."};
    AudioBufferRequest& request = *task.request;
    const bool partials = request.options.shouldReportPartialResults;
    struct WakeRelease {
      AudioBufferRequest& request;
      ~WakeRelease() { request.setWake(nullptr); }
    } wakeRelease{request};
    if (!decoder.startUtterance()) {
      deliver(task.handler, std::nullopt, engineFailure);
      return;
    }
    const size_t longest =
        static_cast<size_t>(kLongestUtteranceSeconds * decoder.sampleRate());
    LiveConverter converter(decoder.sampleRate());
    std::vector<std::shared_ptr<const AudioBuffer>> buffers;
    std::vector<int16_t> pcm;
    std::string lastPartial;
    uint64_t seenWakes = 0;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seenWakes = wakes_;
      }
      buffers.clear();
      const bool ended = request.take(buffers);
      bool finished = false;
      for (size_t i = 0; i <= buffers.size() && !finished; ++i) {
        pcm.clear();
        if (i < buffers.size()) {
          converter.convert(*buffers[i], pcm);
        } else if (ended) {
          converter.flush(pcm);
        } else {
          break;
        }
        if (!decoder.process(pcm.data(), pcm.size())) {
          decoder.endUtterance();
          deliver(task.handler, std::nullopt, engineFailure);
          return;
        }
        finished = (decoder.heardSpeech() && !decoder.inSpeech()) ||
                   decoder.speechSamples() >= longest || (ended && i == buffers.size());
        if (!finished && partials && decoder.heardSpeech()) {
          std::string text = decoder.hypothesis();
          if (!text.empty() && text != lastPartial) {
            lastPartial = text;
            deliver(task.handler, RecognitionResult{text, false}, std::nullopt);
          }
        }
      }
      if (finished) {
        auto text = decoder.endUtterance();
        if (!text) {
          deliver(task.handler, std::nullopt, engineFailure);
        } else {
          deliver(task.handler, RecognitionResult{*text, true}, std::nullopt);
        }
        return;
      }
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || wakes_ != seenWakes; });
      if (stopping_) return;
    }
  }

  const ModelPaths paths_;
  const std::string localeName_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task> queue_;
  uint64_t wakes_ = 0;
  bool stopping_ = false;
};

class PocketSphinxRecognizer : public SpeechRecognizer,
                               public std::enable_shared_from_this<PocketSphinxRecognizer> {
 public:
  PocketSphinxRecognizer(ModelPaths paths, std::string localeName)
      : engine_(std::make_shared<Engine>(std::move(paths), std::move(localeName))) {
    worker_ = std::thread([engine = engine_] { engine->run(); });
  }

  ~PocketSphinxRecognizer() override {
    engine_->stop();
    // A handler may hold the last reference to its recogniser; the worker
    // cannot wait for itself, and finishes on its own after the stop.
    if (worker_.get_id() == std::this_thread::get_id()) {
      worker_.detach();
    } else {
      worker_.join();
    }
  }

  bool supportsOnDeviceRecognition() const override { return true; }
  bool supportsPunctuation() const override { return false; }

  void startTask(std::shared_ptr<AudioBufferRequest> request, ResultHandler handler) override {
    if (!request) return;
    request->setWake([weak = std::weak_ptr<Engine>(engine_)] {
      if (auto engine = weak.lock()) engine->wake();
    });
    engine_->enqueue(BufferTask{std::move(request), std::move(handler), shared_from_this()});
  }

  void startTask(std::shared_ptr<FileRequest> request, ResultHandler handler) override {
    if (!request) return;
    engine_->enqueue(FileTask{std::move(request), std::move(handler), shared_from_this()});
  }

 private:
  std::shared_ptr<Engine> engine_;
  std::thread worker_;
};

}  // namespace

std::shared_ptr<SpeechRecognizer> makeSpeechRecognizer(const Locale& locale) {
  auto paths = findModel(locale);
  if (!paths) return nullptr;
  return std::make_shared<PocketSphinxRecognizer>(std::move(*paths), locale.identifier);
}

}  // namespace px
