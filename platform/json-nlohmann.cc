// The JSON writer on nlohmann-json.
//
// Each key and value is serialised by the library as a JSON string (which
// escapes the quotation mark, the backslash and every control character, and
// writes all other characters as UTF-8), and the object is assembled around
// them, so the keys keep the order they are given in.

#include <nlohmann/json.hpp>

#include "platform/json.h"

namespace px {
namespace {

// A JSON string literal for `text`, or the error that `text` is not valid
// UTF-8. Any other failure (running out of memory) is thrown on.
StatusOr<std::string> stringLiteral(const std::string& text) {
  try {
    return nlohmann::json(text).dump(-1, ' ', /*ensure_ascii=*/false,
                                     nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::type_error&) {
    return Status::error("The event could not be written: a text is not valid UTF-8.");
  }
}

}  // namespace

StatusOr<std::string> serializeJson(const JsonObject& object) {
  try {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : object) {
      const StatusOr<std::string> k = stringLiteral(key);
      if (!k.ok()) return k.status();
      const StatusOr<std::string> v = stringLiteral(value);
      if (!v.ok()) return v.status();
      if (!first) out += ',';
      first = false;
      out += *k;
      out += ':';
      out += *v;
    }
    out += '}';
    return out;
  } catch (...) {
    return currentExceptionStatus("while writing an event");
  }
}

}  // namespace px
