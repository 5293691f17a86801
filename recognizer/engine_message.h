// What the speech engine reports, made part of the program's messages. The
// engine logs a line for each error ("ERROR: \"dict.c\", line 275: Failed to
// open dictionary file ..."); the backend keeps the text of the first since
// it was last asked, and a failure's message ends with it.
//
// Plain functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace px {

// The text of one of the engine's log lines: without its level and the place
// in the engine's source ("ERROR: \"dict.c\", line 275: "), without white
// space at either end, and with any line break or other control character
// inside it made a space.
std::string engineReportText(std::string_view line);

// An error saying `what` failed (a sentence without its full stop) and, when
// `report` is not empty, what the engine reported:
//   <what>: the speech engine reported "<report>".
Status engineFailure(const std::string& what, const std::string& report);

// An error saying the engine stopped for good (a fatal error, after which it
// would end the process) and what it reported:
//   The speech engine stopped, reporting "<report>".
Status engineStopped(const std::string& report);

}  // namespace px
