// px-listen: voice input for an IDE. Listens to the microphone (or
// transcribes one file with --file), recognises speech on the device, and
// writes the turn as JSON lines on standard output.
//
// main wires the platform services to the program and gives the main thread
// to the run loop; the process ends only through `finish` or `fail`.
#include <memory>
#include <string>
#include <vector>

#include "events/event_stream.h"
#include "main/process.h"
#include "main/startup.h"
#include "recognition/start.h"
#include "platform/background.h"
#include "recognizer/decoder.h"
#include "recognizer/speech_recognizer.h"
#include "workspace/workspace_folder.h"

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
  process->services.makeRecognizer = [failRun](const px::Locale& locale) {
    return px::makeSpeechRecognizer(locale, px::defaultModelDirectory(), failRun);
  };
  process->services.makeEngine = px::makeAudioEngine;
  process->services.runInBackground = [failRun](std::function<void()> work) {
    return px::runInBackground(std::move(work), failRun);
  };
  process->services.openStandardInput = px::makeStandardInputReader;
  process->services.openWorkspace = px::checkWorkspaceFolder;
  process->start = px::start;

  px::startUp(*process, std::vector<std::string>(argv, argv + argc));
  loop->run();
  return 0;
}
