// Start-up: reads the options, creates the recogniser, sets the process-wide
// values and asks for speech authorisation. Runs once, on the main thread,
// before the run loop; main then hands the thread to the loop.
//
// Standard output is made line-buffered before this, by main
// (prepareStandardStreams). `process.services` must be set.
#pragma once

#include <string>
#include <vector>

#include "main/process.h"

namespace px {

// Returns once authorisation has been requested. With --help or --version
// it ends the run through `answer` instead; when the --workspace folder
// cannot be read or the locale has no recogniser, through `fail` (and, with
// a test's output, returns without having set the later values).
void startUp(Process& process, std::vector<std::string> args);

}  // namespace px
