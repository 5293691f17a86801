// The JSON writer on nlohmann-json.
//
// Each key and value is serialised by the library as a JSON string (which
// escapes the quotation mark, the backslash and every control character, and
// writes all other characters as UTF-8), and the object is assembled around
// them, so the keys keep the order they are given in.

#include <nlohmann/json.hpp>

#include <optional>

#include "platform/json.h"

namespace px {
namespace {

// A JSON string literal for `text`; absent when `text` is not valid UTF-8.
std::optional<std::string> stringLiteral(const std::string& text) {
  try {
    return nlohmann::json(text).dump(-1, ' ', /*ensure_ascii=*/false,
                                     nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

StatusOr<std::string> serializeJson(const JsonObject& object) {
  static const char* const kInvalid = "The event could not be written: a text is not valid UTF-8.";
  try {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : object) {
      const std::optional<std::string> k = stringLiteral(key);
      const std::optional<std::string> v = stringLiteral(value);
      if (!k || !v) return Status::error(kInvalid);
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
