#include "events/event_stream.h"

#include "platform/text.h"

namespace px {
namespace {

// Every text is repaired before it is serialised: bytes that are not valid
// UTF-8 (a file name from an old disk, a model's dictionary in another
// encoding) become U+FFFD, as in lines read from standard input. With valid
// strings only, serialisation cannot fail.
JsonObject repaired(const JsonObject& event) {
  JsonObject out;
  out.reserve(event.size());
  for (const auto& [key, value] : event) out.emplace_back(repairUtf8(key), repairUtf8(value));
  return out;
}

// The line for a terminal event. Only running out of memory can keep it from
// being built; the run still ends with a line of the same type then, because
// a caller waiting for the run's last line must always get one.
std::string terminalLine(const JsonObject& event, const char* fallback) {
  try {
    StatusOr<std::string> line = serializeJson(repaired(event));
    return line.ok() ? std::move(line).value() : fallback;
  } catch (...) {
    return fallback;
  }
}

}  // namespace

void emit(Process& process, const JsonObject& event) {
  std::string line;
  try {
    StatusOr<std::string> serialised = serializeJson(repaired(event));
    // An event that cannot be serialised is dropped: it is not the run's
    // last line, and the run goes on. With repaired text only running out of
    // memory gets here.
    if (!serialised.ok()) return;
    line = std::move(serialised).value();
  } catch (...) {
    return;  // out of memory: dropped for the same reason
  }
  process.services.output->writeLine(line);
}

void finish(Process& process, const std::string& text) {
  if (process.finished) return;
  process.finished = true;
  process.services.output->terminate(
      terminalLine({{"type", "final"}, {"text", text}}, R"({"type":"final","text":""})"), 0);
}

void fail(Process& process, const std::string& message) {
  process.services.output->terminate(
      terminalLine({{"type", "error"}, {"message", message}},
                   R"({"type":"error","message":"The run failed."})"),
      1);
}

void answer(Process& process, const std::string& text) {
  process.finished = true;
  process.services.output->terminate(repairUtf8(text), 0);
}

}  // namespace px
