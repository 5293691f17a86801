// The permission flow: speech authorisation, then (live mode only) the
// microphone, then `start`.
//
// The two handlers are called by the consent service on threads of its
// choosing; each only moves the decision to the main queue. The decisions
// run on the main thread. Each holder shares the recogniser.
#pragma once

#include <memory>
#include <string>

#include "main/process.h"

namespace px {

// The message for a speech authorisation status other than authorised.
std::string speechPermissionMessage(int status);

inline constexpr const char* kMicrophoneDeniedMessage =
    "Microphone permission denied. Allow Pellix in System Settings > Privacy & Security > "
    "Microphone.";

// Any thread: queues `decideSpeechAuthorization` on the main queue.
void authorizationHandler(Process& process, std::shared_ptr<SpeechRecognizer> recognizer,
                          int status);
// Main thread.
void decideSpeechAuthorization(Process& process, std::shared_ptr<SpeechRecognizer> recognizer,
                               int status);

// Any thread: queues `decideMicrophoneAccess` on the main queue.
void microphoneAccessHandler(Process& process, std::shared_ptr<SpeechRecognizer> recognizer,
                             int granted);
// Main thread.
void decideMicrophoneAccess(Process& process, std::shared_ptr<SpeechRecognizer> recognizer,
                            bool granted);

}  // namespace px
