// Fakes of the platform services, shared by the tests, and a `Process` wired
// to them.
//
// Everything runs on the test's thread unless a test starts threads itself:
// the fake loop keeps its own clock, runs posted and delayed work only when
// the test asks, and stops running work once the fake output has seen the
// process end. Fault injection is by flags on the fakes. Like the real loop,
// the fake one hands work that throws to its failure handler, which the fake
// process wires to `fail`, as main does.
#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "events/event_stream.h"
#include "main/process.h"
#include "recognizer/decoder.h"
#include "recognizer/decoding_engine.h"
#include "recognizer/file_decoding.h"
#include "recognizer/live_decoding.h"
#include "recognizer/noise_suppressor.h"
#include "recognizer/sound_file.h"
#include "recognition/listen_state.h"
#include "recognition/start.h"

namespace px::testing {

class FakeOutput : public Output {
 public:
  void writeLine(std::string_view line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (exitStatus) return;
    lines.emplace_back(line);
  }
  void terminate(std::string_view lastLine, int status) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++terminateCalls;
    if (exitStatus) return;  // the process is already gone
    if (!lastLine.empty()) lines.emplace_back(lastLine);
    exitStatus = status;
  }
  bool exited() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return exitStatus.has_value();
  }

  std::vector<std::string> lines;
  std::optional<int> exitStatus;
  int terminateCalls = 0;

 private:
  mutable std::mutex mutex_;
};

// A main loop with a clock of its own. `post` may be called from any thread.
class FakeLoop : public MainLoop {
 public:
  explicit FakeLoop(FakeOutput& output) : output_(output) {}

  void post(std::function<void()> work) override { postAt(now(), std::move(work)); }
  void postAfter(double seconds, std::function<void()> work) override {
    postAt(now() + seconds, std::move(work));
  }
  void scheduleRepeating(double interval, std::function<void()> tick) override {
    std::lock_guard<std::mutex> lock(mutex_);
    timers_.push_back({interval, time_ + interval, std::move(tick)});
  }
  // Runs whatever is due now, then returns.
  void run() override { runUntil(now()); }

  Instant now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return time_;
  }
  void setNow(Instant t) {
    std::lock_guard<std::mutex> lock(mutex_);
    time_ = t;
  }
  size_t pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return work_.size();
  }
  size_t timers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.size();
  }

  // Runs, in time order, every work item and timer tick due up to `until`,
  // moving the clock to each; stops early once the process has ended.
  void runUntil(Instant until) {
    while (!output_.exited()) {
      std::function<void()> next;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        Timer* timer = nullptr;
        for (Timer& t : timers_)
          if (!timer || t.next < timer->next) timer = &t;
        bool workDue = !work_.empty() && work_.front().at <= until &&
                       (!timer || work_.front().at <= timer->next);
        if (workDue) {
          time_ = std::max(time_, work_.front().at);
          next = std::move(work_.front().work);
          work_.pop_front();
        } else if (timer && timer->next <= until) {
          time_ = std::max(time_, timer->next);
          timer->next += timer->interval;
          next = timer->tick;
        } else {
          break;
        }
      }
      try {
        next();
      } catch (...) {
        if (onFailure) onFailure(currentExceptionStatus("in work on the main thread"));
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!output_.exitStatus) time_ = std::max(time_, until);
  }
  void advance(double seconds) { runUntil(now() + seconds); }

  FailureHandler onFailure;
  // Drops the work and timers (and so whatever they hold).
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    work_.clear();
    timers_.clear();
  }

 private:
  struct Item {
    Instant at;
    std::function<void()> work;
  };
  struct Timer {
    double interval;
    Instant next;
    std::function<void()> tick;
  };
  void postAt(Instant at, std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Items due at the same time keep their order: insert after them.
    auto it = std::upper_bound(work_.begin(), work_.end(), at,
                               [](Instant t, const Item& item) { return t < item.at; });
    work_.insert(it, Item{at, std::move(work)});
  }

  FakeOutput& output_;
  mutable std::mutex mutex_;
  Instant time_ = 1000;
  std::deque<Item> work_;
  std::vector<Timer> timers_;
};

class FakeConsent : public Consent {
 public:
  Status requestSpeechAuthorization(std::function<void(int)> handler) override {
    ++speechRequests;
    if (speechRequestFails) return Status::error("The speech request could not be made.");
    speechHandler = std::move(handler);
    return Status();
  }
  Status requestMicrophoneAccess(std::function<void(int)> handler) override {
    ++microphoneRequests;
    if (microphoneRequestFails) return Status::error("The microphone request could not be made.");
    microphoneHandler = std::move(handler);
    return Status();
  }
  // Fault injection: the request cannot be made (no thread for the answer).
  bool speechRequestFails = false;
  bool microphoneRequestFails = false;
  std::function<void(int)> speechHandler;
  std::function<void(int)> microphoneHandler;
  int speechRequests = 0;
  int microphoneRequests = 0;
};

// A recogniser whose tasks the test drives: each started task is recorded
// with its request and handler, and the test calls the handler.
class FakeRecognizer : public SpeechRecognizer {
 public:
  struct BufferTask {
    std::shared_ptr<AudioBufferRequest> request;
    ResultHandler handler;
  };
  struct FileTask {
    std::shared_ptr<FileRequest> request;
    ResultHandler handler;
  };

  bool supportsOnDeviceRecognition() const override { return onDevice; }
  bool supportsPunctuation() const override { return punctuation; }
  double unheardSeconds() const override { return unheard; }
  void startTask(std::shared_ptr<AudioBufferRequest> request, ResultHandler handler) override {
    bufferTasks.push_back({std::move(request), std::move(handler)});
  }
  void startTask(std::shared_ptr<FileRequest> request, ResultHandler handler) override {
    fileTasks.push_back({std::move(request), std::move(handler)});
  }

  // Delivers to the most recent buffer task.
  void deliver(std::optional<RecognitionResult> result,
               std::optional<RecognitionError> error = std::nullopt) {
    bufferTasks.back().handler(std::move(result), std::move(error));
  }

  bool onDevice = true;
  bool punctuation = false;
  double unheard = 0;  // what `unheardSeconds` says
  std::vector<BufferTask> bufferTasks;
  std::vector<FileTask> fileTasks;
};

class FakeEngine : public AudioEngine {
 public:
  AudioFormat inputFormat() override { return format; }
  void installTap(uint32_t frames, AudioFormat f, AudioTap t) override {
    calls.push_back("installTap");
    tapFrames = frames;
    tapFormat = f;
    tap = std::move(t);
  }
  void prepare() override { calls.push_back("prepare"); }
  Status start() override {
    calls.push_back("start");
    return startError ? Status::error(*startError) : Status();
  }
  void stop() override {
    calls.push_back("stop");
    if (stopThrows) throw std::runtime_error("the engine would not stop");
  }

  // Hands a buffer to the tap, as the capture thread would.
  void capture(size_t frames = 1024) {
    auto buffer = std::make_shared<AudioBuffer>();
    buffer->samples.assign(frames, 0.25f);
    tap(buffer);
  }
  int stops() const { return static_cast<int>(std::count(calls.begin(), calls.end(), "stop")); }

  AudioFormat format{48000, 2};
  std::optional<std::string> startError;  // fault injection: start fails with this text
  bool stopThrows = false;                 // fault injection: stop throws
  std::vector<std::string> calls;
  uint32_t tapFrames = 0;
  AudioFormat tapFormat;
  AudioTap tap;
};

class FakeLineReader : public LineReader {
 public:
  explicit FakeLineReader(std::vector<std::string> l) : lines(l.begin(), l.end()) {}
  std::optional<std::string> readLine() override {
    if (lines.empty()) return std::nullopt;
    std::string line = std::move(lines.front());
    lines.pop_front();
    return line;
  }
  std::deque<std::string> lines;
};

// A decoder for a made-up language, to script what the recogniser hears:
// a sample's value names a word (0 is silence, n is `kWords[n]`), and a run
// of one value is one utterance of that word. Speech ends after `kPause` of
// silence. Audio is `kRate` samples a second. Everything it decodes is
// recorded, in order, so a test can check that no audio was lost or reordered;
// audio it skims is counted apart and gives no words.
class ScriptedDecoder : public Decoder {
 public:
  static constexpr int kRate = 100;
  static constexpr size_t kPause = 50;  // half a second
  static constexpr const char* kWords[] = {"", "one", "two", "three", "four", "five",
                                           "six", "seven", "eight", "nine"};

  // The float sample that means word `n`, and back.
  static float sampleOf(int n) { return static_cast<float>(n) / 64.0f; }
  static int wordOf(int16_t pcm) { return (pcm + 256) / 512; }

  int sampleRate() const override { return kRate; }
  Status startUtterance() override {
    if (failing()) return failure();
    ++utterancesStarted;
    words_.clear();
    last_ = 0;
    silent_ = 0;
    heard_ = false;
    return Status();
  }
  Status process(std::span<const int16_t> samples) override {
    if (onProcess) onProcess();
    if (processThrows) throw std::bad_alloc();
    if (failAfterSamples && decoded.size() + samples.size() > *failAfterSamples) return failure();
    for (int16_t pcm : samples) {
      const int word = wordOf(pcm);
      if (skimming_) {
        ++skimmed;
      } else {
        decoded.push_back(word);
      }
      if (word != 0) {
        if (word != last_ && !skimming_ && word != neverWritten) words_.push_back(kWords[word]);
        heard_ = true;
        silent_ = 0;
      } else {
        ++silent_;
      }
      last_ = word;
    }
    return Status();
  }
  StatusOr<std::string> endUtterance() override {
    if (failing()) return failure();
    if (takenBack) std::erase(words_, std::string(kWords[*takenBack]));
    std::string text = hypothesis();
    ended_ = words_;
    words_.clear();
    heard_ = false;
    return text;
  }
  bool inSpeech() const override { return heard_ && silent_ < kPause; }
  std::string hypothesis() override {
    std::string text;
    for (const std::string& w : words_) text += (text.empty() ? "" : " ") + w;
    return text;
  }
  std::vector<double> wordConfidences() override {
    std::vector<double> out;
    for (const std::string& w : ended_) {
      const auto it = confidence.find(w);
      out.push_back(it == confidence.end() ? 1.0 : it->second);
    }
    return out;
  }
  std::vector<double> wordFits() override {
    std::vector<double> out;
    for (const std::string& w : ended_) {
      const auto it = fit.find(w);
      out.push_back(it == fit.end() ? 1.0 : it->second);
    }
    return out;
  }
  std::vector<std::vector<WordReading>> wordReadings() override {
    std::vector<std::vector<WordReading>> out;
    for (const std::string& w : ended_) {
      const auto it = readings.find(w);
      out.push_back(it == readings.end() ? std::vector<WordReading>{} : it->second);
    }
    return out;
  }
  void beginIndependentStream() override { ++independentStreams; }
  void endIndependentStream() override {
    if (onStreamEnd) onStreamEnd();
  }
  Status setSkimming(bool skimming) override {
    if (failSkimming) return Status::error("The scripted decoder cannot skim.");
    skimming_ = skimming;
    return Status();
  }

  // Fault injection: processing fails once it would go past this many
  // samples, saying "The scripted decoder failed after N samples."
  std::optional<size_t> failAfterSamples;
  // Words heard as a real engine can mishear noise: `takenBack` shows in the
  // hypothesis but the end of its utterance drops it (a click first taken for
  // a word); `neverWritten` is speech that is never transcribed (a cough).
  std::optional<int> takenBack, neverWritten;
  // How sure it is of a word, by the word (1 when not named).
  std::map<std::string, double> confidence;
  // How well a word fits the sound beside its utterance's others, by the
  // word (1 when not named).
  std::map<std::string, double> fit;
  // The other words it held possible at a word, by the word (none when not
  // named).
  std::map<std::string, std::vector<WordReading>> readings;
  // Fault injection: skimming cannot be set ("The scripted decoder cannot skim.").
  bool failSkimming = false;
  // Fault injection: processing throws, as running out of memory does.
  bool processThrows = false;
  // Called at each `process` and at each stream's end, on the decoding
  // thread: a test holds a decoder back with them to force an order.
  std::function<void()> onProcess, onStreamEnd;
  std::vector<int> decoded;  // the word of every sample decoded, in order
  size_t skimmed = 0;        // samples skimmed
  int utterancesStarted = 0;
  int independentStreams = 0;

 private:
  bool failing() const { return failAfterSamples && decoded.size() >= *failAfterSamples; }
  Status failure() const {
    return Status::error("The scripted decoder failed after " + std::to_string(*failAfterSamples) +
                         " samples.");
  }
  std::vector<std::string> words_;
  std::vector<std::string> ended_;  // the last ended utterance's words
  int last_ = 0;
  size_t silent_ = 0;
  bool heard_ = false;
  bool skimming_ = false;
};

// A recogniser that decodes its buffer requests with the program's live
// decoding over a scripted decoder, on the test's thread and only when the
// test calls `hear`: a turn runs through the real decoding rules without a
// worker thread. Its tasks hold their handlers, which hold the turn: a test
// calls `clear` before the turn goes.
class DecodingRecognizer : public SpeechRecognizer {
 public:
  bool supportsOnDeviceRecognition() const override { return true; }
  bool supportsPunctuation() const override { return false; }
  double unheardSeconds() const override { return 0; }
  void startTask(std::shared_ptr<AudioBufferRequest> request, ResultHandler handler) override {
    tasks_.push_back({std::move(request), std::move(handler)});
  }
  void startTask(std::shared_ptr<FileRequest>, ResultHandler) override {}

  // Decodes all the audio the tasks have been given, task after task.
  void hear() {
    while (!tasks_.empty()) {
      if (!running_) {
        live_.begin(tasks_.front().request, tasks_.front().handler);
        running_ = true;
      }
      if (!live_.decodeAvailable()) return;
      running_ = false;
      tasks_.pop_front();
    }
  }
  void clear() {
    tasks_.clear();
    live_.begin(std::make_shared<AudioBufferRequest>(), nullptr);
  }

  ScriptedDecoder decoder;

 private:
  struct Task {
    std::shared_ptr<AudioBufferRequest> request;
    ResultHandler handler;
  };
  LiveDecoding live_{decoder};
  std::deque<Task> tasks_;
  bool running_ = false;
};

// A noise suppressor for the scripted decoder's language: word 9 is the
// noise, and it turns each whole frame's nines into silence. Every frame it
// cleaned is logged under its `name`, for a test to see which suppressor
// cleaned what.
class FakeNoiseSuppressor : public NoiseSuppressor {
 public:
  FakeNoiseSuppressor(std::string name, size_t frame, std::vector<std::string>* log)
      : name_(std::move(name)), frame_(frame), log_(log) {}
  size_t frameSamples() const override { return frame_; }
  Status suppress(std::span<int16_t> frame) override {
    if (frame.size() != frame_) return Status::error("The fake suppressor was given a wrong frame.");
    if (failAfterFrames && frames_ >= *failAfterFrames) {
      return Status::error("The fake suppressor " + name_ + " failed after " +
                           std::to_string(*failAfterFrames) + " frames.");
    }
    ++frames_;
    if (log_) log_->push_back(name_);
    if (frames_ <= learnFrames) return Status();  // not learnt yet: left as it is
    for (int16_t& pcm : frame) {
      if (ScriptedDecoder::wordOf(pcm) == 9) pcm = 0;
    }
    return Status();
  }

  // Fault injection: fails from that frame on, saying "The fake suppressor
  // NAME failed after N frames."
  std::optional<size_t> failAfterFrames;
  size_t learnFrames = 0;                 // frames it hears before it cleans

 private:
  std::string name_;
  size_t frame_;
  std::vector<std::string>* log_;
  size_t frames_ = 0;
};

// A speech engine that logs every call the decoder's rules make of it, for
// tests of those rules (engine_decoder.h). At `kRate` samples a second a
// sample is a frame of its own, and a sample above 0 is speech: its value is
// the frame's one cepstral value, which the engine counts towards its mean
// (below 0 a frame has no energy and is not counted). When an utterance ends
// the mean becomes the running sum over the count. Its front end makes the
// same frames. The log shows the audio heard as runs ("hear 0x3 5x2" is
// three samples of 0, then two of 5) with the mean it was heard with.
class FakeDecodingEngine : public DecodingEngine {
 public:
  static constexpr int kRate = 100;

  FakeDecodingEngine() { mean_ = {{1.0f}, {10.0f}, 10}; }

  int sampleRate() const override { return kRate; }
  int32_t prespeechFrames() const override { return prespeech; }
  void startStream() override { log.push_back("stream"); }
  Status startUtterance() override {
    log.push_back("start");
    if (failStarting) return Status::error("The fake engine cannot start an utterance.");
    inSpeech_ = false;
    return Status();
  }
  Status process(std::span<const int16_t> samples) override {
    if (failProcessing) return Status::error("The fake engine cannot process audio.");
    log.push_back("hear " + runs(samples) + " @" + number(mean_.mean[0]));
    for (int16_t sample : samples) {
      if (sample > 0) {
        mean_.sum[0] += sample;
        ++mean_.frames;
      }
      inSpeech_ = sample > 0;
    }
    return Status();
  }
  Status endUtterance() override {
    log.push_back("end");
    if (mean_.frames > 0) mean_.mean[0] = mean_.sum[0] / static_cast<float>(mean_.frames);
    return Status();
  }
  bool inSpeech() const override { return inSpeech_; }
  std::string hypothesis() override { return "words"; }
  Status useLanguageModels(const std::string& generalModel, const DomainModelFiles& domain,
                           const ProjectNamesSource& names) override {
    const std::optional<ProjectNames> given = names ? names() : std::nullopt;
    log.push_back("language models " + generalModel + " " + domain.languageModel +
                  (given && !given->names.empty() ? " and names" : ""));
    return languageModelsFail ? Status::error("The fake language model is damaged.") : Status();
  }
  CepstralMean cepstralMean() const override { return mean_; }
  void setCepstralMean(const CepstralMean& mean) override {
    if (mean.mean.size() != mean_.mean.size()) return;
    log.push_back("mean " + number(mean.mean[0]) + " " + number(mean.sum[0]) + "/" +
                  std::to_string(mean.frames));
    mean_ = mean;
  }
  StatusOr<std::unique_ptr<EngineFrontEnd>> makeFrontEnd() override {
    log.push_back("front end");
    return std::unique_ptr<EngineFrontEnd>(std::make_unique<FrontEnd>(log));
  }
  Status setSkimming(bool skimming) override {
    log.push_back(skimming ? "skim" : "search");
    return Status();
  }
  std::vector<std::string> pronunciations(const std::string&) override { return {}; }

  // "axN bxM ...": the runs of equal samples in `samples`.
  static std::string runs(std::span<const int16_t> samples) {
    std::string text;
    for (size_t at = 0; at < samples.size();) {
      size_t end = at;
      while (end < samples.size() && samples[end] == samples[at]) ++end;
      text += (text.empty() ? "" : " ") + std::to_string(samples[at]) + "x" + std::to_string(end - at);
      at = end;
    }
    return text;
  }
  // `value` with up to three decimals, without trailing zeros.
  static std::string number(double value) {
    std::string text = std::to_string(std::round(value * 1000) / 1000);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  }

  int32_t prespeech = 0;
  bool failStarting = false;        // fault injection: utterances cannot start
  bool failProcessing = false;      // fault injection: audio cannot be processed
  bool languageModelsFail = false;  // fault injection: the language models cannot be read
  std::vector<std::string> log;

 private:
  class FrontEnd : public EngineFrontEnd {
   public:
    explicit FrontEnd(std::vector<std::string>& log) : log_(log) {}
    size_t width() const override { return 1; }
    void startUtterance() override { log_.push_back("front end start"); }
    Status process(std::span<const int16_t> samples,
                   const std::function<void(std::span<const float>)>& frame) override {
      log_.push_back("listen " + runs(samples));
      for (int16_t sample : samples) {
        const float value = sample > 0 ? sample : -1.0f;
        frame({&value, 1});
        inSpeech_ = sample > 0;
      }
      return Status();
    }
    bool inSpeech() const override { return inSpeech_; }

   private:
    std::vector<std::string>& log_;
    bool inSpeech_ = false;
  };

  CepstralMean mean_;
  bool inSpeech_ = false;
};

// Pieces of a file decoded on threads of their own, each by a fresh scripted
// decoder (all a scripted decoder holds between streams is what the test set
// on it, so a fresh one stands for a copy). The decoders are kept, in the
// order their pieces started, for the test to look at afterwards.
class FakePieceStarter {
 public:
  PieceStarter starter() {
    return [this](Decoder&, const PieceDecoding& decode) -> std::unique_ptr<PieceJob> {
      if (fails) return nullptr;
      decoders.push_back(std::make_unique<ScriptedDecoder>());
      ScriptedDecoder& decoder = *decoders.back();
      if (setUp) setUp(decoder);
      return std::make_unique<Job>(decoder, decode);
    };
  }

  std::function<void(ScriptedDecoder&)> setUp;  // on the test's thread, before the piece starts
  bool fails = false;                           // fault injection: no copy can be made
  std::vector<std::unique_ptr<ScriptedDecoder>> decoders;

 private:
  class Job : public PieceJob {
   public:
    Job(ScriptedDecoder& decoder, PieceDecoding decode)
        : thread_([this, &decoder, decode = std::move(decode)] { outcome_ = decode(decoder); }) {}
    ~Job() override {
      if (thread_.joinable()) thread_.join();
    }
    SamplesOutcome wait(const std::function<bool()>& stopped) override {
      if (thread_.joinable()) thread_.join();
      if (stopped()) return {SamplesOutcome::Kind::kStopped, {}};
      return outcome_;
    }

   private:
    SamplesOutcome outcome_;
    std::thread thread_;
  };
};

// A sound file as the library would hand it over (sound_file.h): its
// header's channels, rate and length, its interleaved samples handed out in
// reads, and its log. Fault injection: reading stops with an error after
// `failAfterFrames` frames.
class FakeSoundFile : public SoundFile {
 public:
  int channels() const override { return channelCount; }
  int sampleRate() const override { return rate; }
  std::optional<int64_t> frames() const override { return length; }
  int64_t read(float* out, int64_t frames) override {
    if (channelCount <= 0) return 0;
    const int64_t total = static_cast<int64_t>(samples.size()) / channelCount;
    const int64_t end = failAfterFrames ? std::min(total, *failAfterFrames) : total;
    const int64_t n = std::max<int64_t>(0, std::min(frames, end - at_));
    std::copy(samples.begin() + at_ * channelCount, samples.begin() + (at_ + n) * channelCount, out);
    at_ += n;
    if (n == 0 && at_ < total) failed_ = true;
    return n;
  }
  bool failed() const override { return failed_; }
  std::string log() const override { return logText; }

  int channelCount = 1;
  int rate = 16000;
  std::optional<int64_t> length;
  std::vector<float> samples;  // interleaved
  std::string logText;
  std::optional<int64_t> failAfterFrames;

 private:
  int64_t at_ = 0;
  bool failed_ = false;
};

// A process over the fakes above. Background work is recorded, not run.
struct FakeProcess {
  FakeProcess() : loop(output) {
    loop.onFailure = [this](const Status& status) { fail(process, status.message()); };
    process.services.loop = &loop;
    process.services.output = &output;
    process.services.consent = &consent;
    process.services.now = [this] { return loop.now(); };
    process.services.makeRecognizer = [this](const Locale& locale) {
      requestedLocales.push_back(locale);
      return supportedLocale ? recognizer : nullptr;
    };
    process.services.makeEngine = [this] {
      ++enginesMade;
      return engine;
    };
    process.services.runInBackground = [this](std::function<void()> work) {
      if (backgroundFails) {
        return Status::error(
            "No thread could be started for background work: Resource temporarily unavailable.");
      }
      background.push_back(std::move(work));
      return Status();
    };
    process.services.openStandardInput = [this] {
      return std::make_unique<FakeLineReader>(stdinLines);
    };
    process.services.openWorkspace = [this](const std::string& folder) {
      workspaces.push_back(folder);
      return workspaceStatus;
    };
    process.start = px::start;
  }
  ~FakeProcess() {
    // Tasks hold the turn's state, which holds the recogniser: break the cycle.
    recognizer->bufferTasks.clear();
    recognizer->fileTasks.clear();
    engine->tap = nullptr;
    loop.clear();
    background.clear();
  }

  // The event lines written so far.
  const std::vector<std::string>& lines() const { return output.lines; }

  FakeOutput output;
  FakeLoop loop;
  FakeConsent consent;
  std::shared_ptr<FakeRecognizer> recognizer = std::make_shared<FakeRecognizer>();
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  bool supportedLocale = true;
  std::vector<std::string> workspaces;
  Status workspaceStatus;
  std::vector<Locale> requestedLocales;
  int enginesMade = 0;
  std::vector<std::function<void()>> background;
  bool backgroundFails = false;  // fault injection: no thread can be started for background work
  std::vector<std::string> stdinLines;
  Process process;
};

// A live turn's state over the fakes of `fake`, as listening would set it up
// (placeholder request, engine, recogniser, listenStart = now).
inline std::shared_ptr<ListenState> makeListenState(FakeProcess& fake) {
  auto state = std::make_shared<ListenState>();
  state->engine = fake.engine;
  state->request = std::make_shared<RequestCell>();
  state->request->currentRequest = std::make_shared<AudioBufferRequest>();
  state->recognizer = fake.recognizer;
  state->listenStart = fake.loop.now();
  return state;
}

}  // namespace px::testing
