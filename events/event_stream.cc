#include "events/event_stream.h"

namespace px {

void emit(Process& process, const JsonObject& event) {
  std::optional<std::string> line = serializeJson(event);
  if (!line) return;
  process.services.output->writeLine(*line);
}

void finish(Process& process, const std::string& text) {
  if (process.finished) return;
  process.finished = true;
  std::optional<std::string> line = serializeJson({{"type", "final"}, {"text", text}});
  process.services.output->terminate(line.value_or(""), 0);
}

void fail(Process& process, const std::string& message) {
  std::optional<std::string> line = serializeJson({{"type", "error"}, {"message", message}});
  process.services.output->terminate(line.value_or(""), 1);
}

}  // namespace px
