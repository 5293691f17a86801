#include "turn/stop_command.h"

#include "recognition/live_listening.h"

namespace px {

bool isStopLine(std::string_view line) {
  return trimSpacesAndTabs(repairUtf8(line)) == "stop";
}

void watchStandardInput(Process& process, std::shared_ptr<ListenState> state, LineReader& input) {
  while (std::optional<std::string> line = input.readLine()) {
    if (!isStopLine(*line)) continue;
    process.services.loop->post([&process, state] { endNow(process, *state, std::nullopt); });
  }
}

}  // namespace px
