// End phrases: a spoken "over", "send it" and the like at the very end of a
// transcript ends the turn, and is cut from the text.
//
// `kEndPhrasePattern` is compiled once at start-up, case-insensitive, into
// the process's `endPhrase`. `stripEndPhrase` is called on the main thread;
// it keeps no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace px {

inline constexpr std::string_view kEndPhrasePattern =
    "[,.\\s]*\\b(over|that's it|that is it|that's all|that is all|go ahead|send it|"
    "you can start|start now|done pellix|okay pellix)[.!]?\\s*$";

// The text before a trailing end phrase, trimmed of spaces and tabs at both
// ends (possibly empty), or absent when `text` does not end in an end phrase.
std::optional<std::string> stripEndPhrase(const Regex& endPhrase, std::string_view text);

}  // namespace px
