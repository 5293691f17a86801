/*
 * Takes the engine's log messages on the thread that logs them, drops all but errors and fatal
 * ones, and passes those two on as cleaned text.
 */
#include "recognizer/engine_log-pocketsphinx.h"

#include <sphinxbase/err.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

#include "recognizer/decoder.h"
#include "recognizer/engine_message.h"

namespace px {
namespace {

thread_local EngineFatalHandler fatalHandler;
thread_local std::string firstError;

void engineMessage(void*, err_lvl_t level, const char* format, ...) {
  if (level != ERR_ERROR && level != ERR_FATAL) return;
  char line[2048];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  const std::string text = engineReportText(line);
  if (level == ERR_ERROR) {
    // Later errors don't replace the kept text until `clearEngineReport`; one whose text comes out
    // empty leaves the place free for the next.
    if (firstError.empty()) firstError = text;
    return;
  }
  // With no handler set on this thread, the callback returns to the engine.
  if (fatalHandler) fatalHandler(engineStopped(text));
}

}  // namespace

void routeEngineMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    err_set_logfp(nullptr);
    err_set_callback(engineMessage, nullptr);
  });
}

void clearEngineReport() { firstError.clear(); }

std::string engineReport() { return firstError; }

void setEngineFatalHandler(EngineFatalHandler handler) { fatalHandler = std::move(handler); }

}  // namespace px
