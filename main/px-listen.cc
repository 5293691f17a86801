// px-listen: voice input for an IDE. Listens to the microphone (or
// transcribes one file with --file), recognises speech on the device, and
// writes the turn as JSON lines on standard output.
//
// main wires the platform services to the program and gives the main thread
// to the run loop; the process ends only through `finish` or `fail`.
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "events/event_stream.h"
#include "main/process.h"
#include "main/startup.h"
#include "platform/data_directory.h"
#include "recognition/start.h"
#include "platform/background.h"
#include "recognizer/decoder.h"
#include "recognizer/dictionary_file.h"
#include "recognizer/model_files.h"
#include "recognizer/project_names.h"
#include "recognizer/speech_recognizer.h"
#include "workspace/workspace_folder.h"
#include "platform/own_time.h"
#include "platform/process_copy.h"
#include "workspace/vocabulary_wire.h"
#include "workspace/workspace_vocabulary.h"

namespace {

// The words of the dictionary the engine starts with for `locale`, to tell a
// name's dictionary words from its new ones; none when it cannot be read.
std::unordered_set<std::string> engineWords(const px::Locale& locale) {
  const std::optional<px::ModelFiles> model = px::findModel(px::defaultModelDirectory(), locale);
  const std::optional<std::string> data = px::programDataDirectory();
  if (!model || !data) return {};
  return px::dictionaryWords(px::domainModelFiles(*data, model->localeName).wordsDictionary);
}

// --workspace: the folder is checked at start-up, so that a bad one is the
// run's error before anything else, and its names are learnt once `start`
// has written `ready` (beside the model load, which takes longer): learning
// from the start would hold `ready` back. They are learnt in a copy of the
// process, which ends after kLearningSeconds of its own time
// (platform/own_time.h) at the latest: a repository file that blocks
// libgit2 (a FIFO for .git/index) holds up only the copy, and the memory the
// scan takes is the copy's. The copy runs at idle priority, so on a busy
// machine it may wait long for a core: its budgets, the scan's and this
// one, are kept in its own time, so that it learns as much there as on a
// quiet machine, only later (kLearningAtMostSeconds of the wall clock at
// most). The recogniser's loading waits for the vocabulary
// (kNamesWaitSeconds at most, should the learning never begin) before it
// makes its search; it is empty when the learning failed.
constexpr double kLearningSeconds = 4.0;
// The wall clock's bound is kept near the own time's: a copy that waits that
// long for a core would hold the first words back for longer than the names
// are worth to a user who has just started speaking.
constexpr double kLearningAtMostSeconds = 5.0;
constexpr double kNamesWaitSeconds = kLearningAtMostSeconds + 1.0;

struct WorkspaceLearning {
  std::optional<std::string> folder;
  // Made when the folder is accepted, before the recogniser starts loading;
  // fulfilled once, by the learning or by its failure to start.
  std::shared_ptr<std::promise<px::WorkspaceVocabulary>> promise;
  std::shared_future<px::WorkspaceVocabulary> vocabulary;
};

// What the recogniser is to hear of a vocabulary. A name said as one word of
// the engine's dictionary ("utils") stays that word: the transcript step
// joins it into a path as it is.
px::ProjectNames projectNamesOf(const px::WorkspaceVocabulary& vocabulary) {
  px::ProjectNames names;
  std::unordered_set<std::string> newWords;
  for (const px::WordPhones& word : vocabulary.pronunciations) {
    names.pronunciations.push_back({word.word, word.phones});
    newWords.insert(word.word);
  }
  for (const auto& [name, ways] : vocabulary.names) {
    const bool dictionaryWord = ways.size() == 1 && ways[0].find(' ') == std::string::npos &&
                                ways[0].size() > 1 && newWords.count(ways[0]) == 0;
    if (!dictionaryWord) names.names.push_back({name, ways});
  }
  return names;
}

// The names for the recogniser, once learnt; none without --workspace.
px::ProjectNamesSource namesSource(const WorkspaceLearning& learning) {
  if (!learning.folder) return {};
  return [vocabulary = learning.vocabulary]() -> std::optional<px::ProjectNames> {
    if (vocabulary.wait_for(std::chrono::duration<double>(kNamesWaitSeconds)) != std::future_status::ready) {
      return std::nullopt;
    }
    return projectNamesOf(vocabulary.get());
  };
}

px::WorkspaceVocabulary learnInACopy(const std::string& folder, const px::Locale& locale) {
  // Loaded here, before the copy is made, so that the copy need not load
  // a library while another of this process's threads might have held the
  // loader's lock.
  std::unique_ptr<px::Pronouncer> pronouncer = px::makePronouncer();
  const px::Instant start = px::wallClockNow();
  px::StatusOr<std::unique_ptr<px::ProcessCopy>> copy = px::startProcessCopy([&] {
    const std::unordered_set<std::string> words = engineWords(locale);
    px::SpeechContext context;
    context.isWord = [&words](std::string_view word) { return words.count(std::string(word)) != 0; };
    // The copy's own time, for the scan's budget (and the names' recency,
    // which a few seconds do not change).
    const auto ownNow = [] { return px::wallClockNow() - px::secondsWaitedForACore(0); };
    return px::encodeVocabulary(
        px::learnWorkspace(folder, px::ScanLimits{}, ownNow, px::openGitTree, context, pronouncer.get()));
  });
  if (!copy.ok()) return {};
  const px::ProcessCopy& learning = *copy.value();
  const std::optional<std::string> bytes = copy.value()->result([start, &learning] {
    return px::pastItsTime(px::wallClockNow() - start, learning.secondsWaitedForACore(), kLearningSeconds,
                           kLearningAtMostSeconds);
  });
  if (!bytes) return {};
  return px::decodeVocabulary(*bytes).value_or(px::WorkspaceVocabulary{});
}

void beginLearning(px::Process& process, WorkspaceLearning& learning) {
  const px::Status started = process.services.runInBackground(
      [promise = learning.promise, folder = *learning.folder, locale = process.locale] {
        px::lowerThisThreadsPriority();
        promise->set_value(learnInACopy(folder, locale));
      });
  // Without a thread for it the run goes on as without the option.
  if (!started.ok()) learning.promise->set_value({});
}

}  // namespace

int main(int argc, char** argv) {
  px::prepareStandardStreams();

  // Everything here lives until the process exits; handlers on other threads
  // may still use it then, so none of it is ever destroyed.
  auto* process = new px::Process;
  // A failure that no caller can take back (an exception that escaped a
  // handler on any thread, a thread that could not be started) would leave
  // the turn unable to end: it ends the run instead, with its message.
  const px::FailureHandler failRun = [process](const px::Status& status) {
    px::fail(*process, status.message());
  };
  auto* loop = px::makeMainLoop(failRun).release();
  auto* output = px::makeStandardOutput().release();
  auto* consent = px::makeSystemConsent(failRun).release();
  process->services.loop = loop;
  process->services.output = output;
  process->services.consent = consent;
  process->services.now = px::wallClockNow;
  auto* learning = new WorkspaceLearning;
  process->services.makeRecognizer = [failRun, learning](const px::Locale& locale) {
    return px::makeSpeechRecognizer(locale, px::defaultModelDirectory(), failRun, namesSource(*learning));
  };
  process->services.makeEngine = px::makeAudioEngine;
  process->services.runInBackground = [failRun](std::function<void()> work) {
    return px::runInBackground(std::move(work), failRun);
  };
  process->services.openStandardInput = px::makeStandardInputReader;
  process->services.openWorkspace = [learning](const std::string& folder) {
    const px::Status usable = px::checkWorkspaceFolder(folder);
    if (usable.ok()) {
      learning->folder = folder;
      learning->promise = std::make_shared<std::promise<px::WorkspaceVocabulary>>();
      learning->vocabulary = learning->promise->get_future().share();
    }
    return usable;
  };
  process->start = [learning](px::Process& process, std::shared_ptr<px::SpeechRecognizer> recognizer) {
    px::start(process, std::move(recognizer));
    if (learning->folder) beginLearning(process, *learning);
  };

  px::startUp(*process, std::vector<std::string>(argv, argv + argc));
  loop->run();
  return 0;
}
