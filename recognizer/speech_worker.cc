#include "recognizer/speech_worker.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>

#include "recognizer/file_decoding.h"
#include "recognizer/live_decoding.h"

namespace px {

// What the worker's thread and its owner share. The thread holds a
// reference until it ends; requests' wake functions hold weak ones.
struct SpeechWorker::Queue {
  struct FileTask {
    std::shared_ptr<FileRequest> request;
    ResultHandler handler;
    std::shared_ptr<const void> keepAlive;
  };
  struct BufferTask {
    std::shared_ptr<AudioBufferRequest> request;
    ResultHandler handler;
    std::shared_ptr<const void> keepAlive;
  };
  using Task = std::variant<FileTask, BufferTask>;

  static const ResultHandler& handlerOf(const Task& task) {
    return std::visit([](const auto& t) -> const ResultHandler& { return t.handler; }, task);
  }

  Loader load;
  const std::string loadFailure;
  const FailureHandler onFailure;
  const size_t fileDecoders;
  const std::shared_ptr<UnheardAudio> unheard = std::make_shared<UnheardAudio>();
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Task> tasks;
  uint64_t wakes = 0;
  bool stopping = false;
  bool ended = false;   // the thread has returned
  bool parked = false;  // the thread will never return

  // The thread's own: the task it is running.
  std::optional<Task> current;

  Queue(Loader l, std::string failure, FailureHandler handler, size_t decoders)
      : load(std::move(l)),
        loadFailure(std::move(failure)),
        onFailure(std::move(handler)),
        fileDecoders(decoders) {}

  void enqueue(Task task) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      tasks.push_back(std::move(task));
    }
    changed.notify_all();
  }

  void wake() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++wakes;
    }
    changed.notify_all();
  }

  // The next task, or nothing once stopping.
  std::optional<Task> next() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return stopping || !tasks.empty(); });
    if (stopping) return std::nullopt;
    Task task = std::move(tasks.front());
    tasks.pop_front();
    return task;
  }

  bool stopped() {
    std::lock_guard<std::mutex> lock(mutex);
    return stopping;
  }

  // The thread: serves the tasks until stopped. A failure that escapes
  // (running out of memory in the engine, say) would end the process with
  // no line: it goes to `onFailure` instead, and the thread ends.
  void run() {
    try {
      serve();
    } catch (...) {
      setEngineFatalHandler(nullptr);
      onFailure(currentExceptionStatus("in the speech recogniser"));
      current.reset();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      ended = true;
    }
    changed.notify_all();
  }

  void serve() {
    std::unique_ptr<Decoder> decoder;
    bool loaded = false;
    setEngineFatalHandler([this, &loaded](const Status& report) {
      serveUnusable(report.withContext(loaded ? "The speech recogniser stopped working. "
                                              : loadFailure + " "));
    });
    StatusOr<std::unique_ptr<Decoder>> result = load();
    if (!result.ok()) serveUnusable(result.status());
    decoder = std::move(*result);
    loaded = true;

    LiveDecoding live(*decoder, unheard);
    FileDecoding fileDecoding;
    fileDecoding.startPiece = startPieceInProcessCopy;
    fileDecoding.maxDecoders = fileDecoders;
    while ((current = next())) {
      if (auto* file = std::get_if<FileTask>(&*current)) {
        decodeFile(*decoder, *file->request, fileDecoding, [this] { return stopped(); },
                   file->handler);
      } else {
        runBuffers(live, std::get<BufferTask>(*current));
      }
      current.reset();
    }
    setEngineFatalHandler(nullptr);
  }

  void runBuffers(LiveDecoding& live, const BufferTask& task) {
    AudioBufferRequest& request = *task.request;
    struct WakeRelease {
      AudioBufferRequest& request;
      ~WakeRelease() { request.setWake(nullptr); }
    } wakeRelease{request};
    live.begin(task.request, task.handler);
    for (;;) {
      uint64_t seen = 0;
      {
        std::lock_guard<std::mutex> lock(mutex);
        seen = wakes;
      }
      if (live.decodeAvailable()) return;
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return stopping || wakes != seen; });
      if (stopping) return;
    }
  }

  // From here on the recogniser can recognise nothing: the running task and
  // every later one get `failure`, an error. The engine may be in the middle of a call
  // that must not be returned to (it would exit the process), so this never
  // returns: once the worker is stopped the thread stays parked here, and
  // what the engine had built stays reachable from its stack.
  [[noreturn]] void serveUnusable(const Status& failure) {
    setEngineFatalHandler(nullptr);
    const RecognitionError error{failure, /*recognizerUnusable=*/true};
    if (current) {
      if (const ResultHandler& handler = handlerOf(*current)) handler(std::nullopt, error);
      current.reset();
    }
    while (std::optional<Task> task = next()) {
      if (const ResultHandler& handler = handlerOf(*task)) handler(std::nullopt, error);
    }
    std::unique_lock<std::mutex> lock(mutex);
    parked = true;
    changed.notify_all();
    for (;;) changed.wait(lock);
  }
};

SpeechWorker::SpeechWorker(Loader load, std::string loadFailure, FailureHandler onFailure,
                           size_t fileDecoders)
    : queue_(std::make_shared<Queue>(std::move(load), std::move(loadFailure),
                                     std::move(onFailure), fileDecoders)) {
  thread_ = std::thread([queue = queue_] { queue->run(); });
}

SpeechWorker::~SpeechWorker() {
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->stopping = true;
  }
  queue_->changed.notify_all();
  // A handler may hold the last reference to its recogniser; the thread
  // cannot wait for itself, and ends on its own after the stop. A thread
  // parked for good is let go.
  bool parked = false;
  if (thread_.get_id() != std::this_thread::get_id()) {
    std::unique_lock<std::mutex> lock(queue_->mutex);
    queue_->changed.wait(lock, [&] { return queue_->ended || queue_->parked; });
    parked = queue_->parked;
  }
  if (thread_.get_id() == std::this_thread::get_id() || parked) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void SpeechWorker::startTask(std::shared_ptr<AudioBufferRequest> request, ResultHandler handler,
                             std::shared_ptr<const void> keepAlive) {
  if (!request) return;
  request->setWake([weak = std::weak_ptr<Queue>(queue_)] {
    if (auto queue = weak.lock()) queue->wake();
  });
  request->countUnheardIn(queue_->unheard);
  queue_->enqueue(Queue::BufferTask{std::move(request), std::move(handler), std::move(keepAlive)});
}

double SpeechWorker::unheardSeconds() const { return queue_->unheard->seconds(); }

void SpeechWorker::startTask(std::shared_ptr<FileRequest> request, ResultHandler handler,
                             std::shared_ptr<const void> keepAlive) {
  if (!request) return;
  queue_->enqueue(Queue::FileTask{std::move(request), std::move(handler), std::move(keepAlive)});
}

}  // namespace px
