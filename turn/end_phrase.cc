// End phrases: the text before the leftmost match of the end-phrase pattern.

#include "turn/end_phrase.h"

namespace px {

std::optional<std::string> stripEndPhrase(const Regex& endPhrase, std::string_view text) {
  const std::optional<Match> match = endPhrase.firstMatch(text);
  if (!match) return std::nullopt;
  return trimSpacesAndTabs(text.substr(0, match->begin));
}

}  // namespace px
