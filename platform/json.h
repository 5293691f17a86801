// The JSON writer: a flat object of string keys and string values as one
// compact line of UTF-8 JSON text. Callable from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace px {

using JsonObject = std::vector<std::pair<std::string, std::string>>;

// The compact JSON text of `object`, without a line break; an error when it
// cannot be serialised (a string that is not valid UTF-8).
StatusOr<std::string> serializeJson(const JsonObject& object);

}  // namespace px
