// Privacy consent for speech recognition and the microphone.
//
// Each request's handler is called once, on a thread of the service's
// choosing (never synchronously inside the request). The caller owns the
// Consent object and must keep it alive until the handler has run. A request
// that cannot be made returns an error, and its handler is never called.
#pragma once

#include <functional>
#include <memory>

#include "platform/status.h"

namespace px {

// Speech-recognition authorisation status.
enum : int {
  kSpeechNotDetermined = 0,
  kSpeechDenied = 1,
  kSpeechRestricted = 2,
  kSpeechAuthorized = 3,
};

class Consent {
 public:
  virtual ~Consent() = default;
  virtual Status requestSpeechAuthorization(std::function<void(int status)> handler) = 0;
  // `granted` is non-zero when access is granted.
  virtual Status requestMicrophoneAccess(std::function<void(int granted)> handler) = 0;
};

// The system's consent. Linux has no consent service for speech or the
// microphone: this one answers "authorised" and "granted", each from a
// thread of its own, as a system service would. A failure that escapes a
// handler there is handed to `onFailure`.
std::unique_ptr<Consent> makeSystemConsent(FailureHandler onFailure);

}  // namespace px
