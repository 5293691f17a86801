#include "main/startup.h"

#include <cstdlib>

#include "events/event_stream.h"
#include "main/options.h"
#include "main/permission_flow.h"
#include "turn/end_phrase.h"

namespace px {

void startUp(Process& process, std::vector<std::string> args) {
  process.args = std::move(args);
  // A person who asks how to use the program is not put in front of a live
  // microphone: the answer comes before anything else is opened.
  switch (questionIn(process.args)) {
    case Question::kHelp:
      answer(process, usageText());
      return;
    case Question::kVersion:
      answer(process, versionText(PX_VERSION));
      return;
    case Question::kNone:
      break;
  }
  process.filePath = arg(process.args, "--file");
  process.workspace = arg(process.args, "--workspace");
  process.silence = silenceFrom(arg(process.args, "--silence"));
  process.locale = makeLocale(arg(process.args, "--locale").value_or(std::string(kDefaultLocale)));

  if (process.workspace) {
    const Status opened = process.services.openWorkspace(*process.workspace);
    if (!opened.ok()) {
      fail(process, opened.message());
      return;
    }
  }

  std::shared_ptr<SpeechRecognizer> recognizer = process.services.makeRecognizer(process.locale);
  if (!recognizer) {
    fail(process, "Speech recognition is not available for " + process.locale.identifier + ".");
    return;
  }

  process.lastText.clear();
  process.lastChange = process.services.now();
  process.finished = false;
  process.continuers = continuerWords();
  StatusOr<std::unique_ptr<Regex>> endPhrase =
      compileRegex(kEndPhrasePattern, /*caseInsensitive=*/true);
  // The pattern is a constant: failing to compile it is a programming error.
  if (!endPhrase.ok()) std::abort();
  process.endPhrase = std::move(endPhrase).value();

  const Status asked = process.services.consent->requestSpeechAuthorization(
      [&process, recognizer](int status) { authorizationHandler(process, recognizer, status); });
  if (!asked.ok()) fail(process, asked.message());
}

}  // namespace px
