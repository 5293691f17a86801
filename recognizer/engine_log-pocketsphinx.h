// The engine's log, routed: nothing of it goes to standard error (the
// program writes nothing there). The text of the first error the engine
// reports on a thread is kept for that thread's next message; a fatal one,
// after which the engine would end the process, goes to the thread's handler
// (`setEngineFatalHandler`, decoder.h) instead, which does not return.
//
// Only the PocketSphinx backend includes this header.
#pragma once

#include <string>

namespace px {

// Routes the log as above; once for the process, later calls do nothing.
void routeEngineMessages();

// Forgets what the engine reported on this thread: call before an engine
// call whose failure the report should explain.
void clearEngineReport();
// The text of the first error the engine reported on this thread since it was
// last cleared (engine_message.h), or empty.
std::string engineReport();

}  // namespace px
