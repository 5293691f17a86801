/*
 * Blocks its thread reading lines until the input ends; a stop line calls back and reading goes
 * on.
 */
#include "turn/stop_command.h"

#include "platform/text.h"

namespace px {

bool isStopLine(std::string_view line) {
  return trimSpacesAndTabs(repairUtf8(line)) == "stop";
}

void watchStandardInput(LineReader& input, const std::function<void()>& onStop) {
  while (std::optional<std::string> line = input.readLine()) {
    if (isStopLine(*line)) onStop();
  }
}

}  // namespace px
