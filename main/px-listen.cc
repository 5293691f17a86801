// px-listen: voice input for an IDE. Listens to the microphone (or
// transcribes one file with --file), recognises speech on the device, and
// writes the turn as JSON lines on standard output.
//
// main wires the platform services to the program and gives the main thread
// to the run loop; the process ends only through `finish` or `fail`.
#include <memory>
#include <string>
#include <vector>

#include "main/process.h"
#include "main/startup.h"
#include "platform/background.h"
#include "platform/decoder.h"

int main(int argc, char** argv) {
  px::prepareStandardStreams();

  // Everything here lives until the process exits; handlers on other threads
  // may still use it then, so none of it is ever destroyed.
  auto* loop = px::makeMainLoop().release();
  auto* output = px::makeStandardOutput().release();
  auto* consent = px::makeSystemConsent().release();
  auto* process = new px::Process;
  process->services.loop = loop;
  process->services.output = output;
  process->services.consent = consent;
  process->services.now = px::wallClockNow;
  process->services.makeRecognizer = [](const px::Locale& locale) {
    return px::makeSpeechRecognizer(locale, px::defaultModelDirectory());
  };
  process->services.makeEngine = px::makeAudioEngine;
  process->services.runInBackground = px::runInBackground;
  process->services.openStandardInput = px::makeStandardInputReader;

  px::startUp(*process, std::vector<std::string>(argv, argv + argc));
  loop->run();
  return 0;
}
