#include "main/startup.h"

#include <cstdlib>

#include "events/event_stream.h"
#include "main/options.h"
#include "main/permission_flow.h"
#include "turn/end_phrase.h"

namespace px {

void startUp(Process& process, std::vector<std::string> args) {
  process.args = std::move(args);
  process.filePath = arg(process.args, "--file");
  process.silence = silenceFrom(arg(process.args, "--silence"));
  process.locale = makeLocale(arg(process.args, "--locale").value_or(std::string(kDefaultLocale)));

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
