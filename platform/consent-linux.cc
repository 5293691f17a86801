// Consent on Linux: there is no system service that grants or withholds
// speech recognition or the microphone, so both are always allowed. Each
// answer is delivered on a thread of its own, never inside the request, so
// that callers see the same order of events as with a real service.

#include "platform/consent.h"

#include <system_error>
#include <thread>
#include <utility>

namespace px {
namespace {

void answerLater(std::function<void(int)> handler, int answer) {
  if (!handler) return;
  try {
    std::thread([handler = std::move(handler), answer]() {
      try {
        handler(answer);
      } catch (...) {
      }
    }).detach();
  } catch (const std::system_error&) {
  }
}

class LinuxConsent final : public Consent {
 public:
  void requestSpeechAuthorization(std::function<void(int status)> handler) override {
    answerLater(std::move(handler), kSpeechAuthorized);
  }
  void requestMicrophoneAccess(std::function<void(int granted)> handler) override {
    answerLater(std::move(handler), 1);
  }
};

}  // namespace

std::unique_ptr<Consent> makeSystemConsent() { return std::make_unique<LinuxConsent>(); }

}  // namespace px
