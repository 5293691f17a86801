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

class LinuxConsent final : public Consent {
 public:
  explicit LinuxConsent(FailureHandler onFailure) : onFailure_(std::move(onFailure)) {}

  Status requestSpeechAuthorization(std::function<void(int status)> handler) override {
    return answerLater(std::move(handler), kSpeechAuthorized, "speech recognition");
  }
  Status requestMicrophoneAccess(std::function<void(int granted)> handler) override {
    return answerLater(std::move(handler), 1, "the microphone");
  }

 private:
  Status answerLater(std::function<void(int)> handler, int answer, const char* what) {
    if (!handler) return Status();
    try {
      std::thread([handler = std::move(handler), answer, onFailure = onFailure_]() {
        try {
          handler(answer);
        } catch (...) {
          if (onFailure) onFailure(currentExceptionStatus("while answering a permission request"));
        }
      }).detach();
    } catch (const std::system_error& e) {
      return Status::error(std::string("The permission for ") + what +
                           " could not be asked for: no thread could be started (" + e.what() +
                           ").");
    }
    return Status();
  }

  const FailureHandler onFailure_;
};

}  // namespace

std::unique_ptr<Consent> makeSystemConsent(FailureHandler onFailure) {
  return std::make_unique<LinuxConsent>(std::move(onFailure));
}

}  // namespace px
