#include "main/permission_flow.h"

#include "events/event_stream.h"

namespace px {

std::string speechPermissionMessage(int status) {
  const char* word = status == kSpeechDenied ? "denied" : "not granted";
  return std::string("Speech recognition permission is ") + word +
         ". Allow Pellix in System Settings > Privacy & Security > Speech Recognition.";
}

void authorizationHandler(Process& process, std::shared_ptr<SpeechRecognizer> recognizer,
                          int status) {
  process.services.loop->post([&process, recognizer = std::move(recognizer), status] {
    decideSpeechAuthorization(process, recognizer, status);
  });
}

void decideSpeechAuthorization(Process& process, std::shared_ptr<SpeechRecognizer> recognizer,
                               int status) {
  if (status != kSpeechAuthorized) {
    fail(process, speechPermissionMessage(status));
    return;
  }
  if (process.filePath) {
    process.start(process, std::move(recognizer));
    return;
  }
  const Status asked = process.services.consent->requestMicrophoneAccess(
      [&process, recognizer = std::move(recognizer)](int granted) {
        microphoneAccessHandler(process, recognizer, granted);
      });
  if (!asked.ok()) fail(process, asked.message());
}

void microphoneAccessHandler(Process& process, std::shared_ptr<SpeechRecognizer> recognizer,
                             int granted) {
  process.services.loop->post([&process, recognizer = std::move(recognizer), granted] {
    decideMicrophoneAccess(process, recognizer, granted != 0);
  });
}

void decideMicrophoneAccess(Process& process, std::shared_ptr<SpeechRecognizer> recognizer,
                            bool granted) {
  if (granted) {
    process.start(process, std::move(recognizer));
    return;
  }
  fail(process, kMicrophoneDeniedMessage);
}

}  // namespace px
