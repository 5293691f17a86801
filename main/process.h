// The process: its platform services and the process-wide values that the
// handlers share.
//
// One `Process` exists for the whole run; main creates it and it is never
// destroyed, so handlers may hold a reference to it. The values are set once
// at start-up; afterwards only `lastText`, `lastChange` and `finished` change,
// and only on the main thread (in file mode, the one result handler runs on
// the speech service's thread while nothing else touches them). No lock
// guards them. Tests build a `Process` over fakes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/audio_engine.h"
#include "platform/clock.h"
#include "platform/consent.h"
#include "platform/line_reader.h"
#include "platform/main_loop.h"
#include "platform/output.h"
#include "recognition/speech.h"
#include "platform/status.h"
#include "platform/text.h"

namespace px {

// The platform as the program sees it. The pointers are not owned.
struct Services {
  MainLoop* loop = nullptr;
  Output* output = nullptr;
  Consent* consent = nullptr;
  std::function<Instant()> now;
  std::function<std::shared_ptr<SpeechRecognizer>(const Locale&)> makeRecognizer;
  std::function<std::shared_ptr<AudioEngine>()> makeEngine;
  // Starts work on a thread of its own, or says why it could not.
  std::function<Status(std::function<void()>)> runInBackground;
  std::function<std::unique_ptr<LineReader>()> openStandardInput;
  // Checks that the folder given with --workspace can be read and starts
  // learning its names, beside the model load; an error says why it cannot
  // be read. Called at most once, on the main thread, before the recogniser
  // is made.
  std::function<Status(const std::string& folder)> openWorkspace;
};

struct Process {
  Services services;
  // What runs once the permissions are granted: recognition's `start`. main
  // sets it, so that start-up and the permission flow need not include the
  // recognition code they hand over to.
  std::function<void(Process&, std::shared_ptr<SpeechRecognizer>)> start;

  std::vector<std::string> args;
  std::optional<std::string> filePath;
  std::optional<std::string> workspace;
  double silence = 2.2;
  Locale locale;
  std::string lastText;
  Instant lastChange = 0;
  bool finished = false;
  std::unordered_set<std::string> continuers;
  std::unique_ptr<Regex> endPhrase;
};

}  // namespace px
