// The command line: option lookup, the `--silence` number rule, and the
// continuer words. Pure functions, callable from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace px {

inline constexpr double kDefaultSilence = 2.2;
inline constexpr std::string_view kDefaultLocale = "en-US";

// The argument that follows the first argument equal to `name` (the program
// path takes part in the search), or absent when there is none.
std::optional<std::string> arg(const std::vector<std::string>& args, std::string_view name);

// `text` read as a number the way strtod reads it in the "C" locale, accepted
// only when it is not empty, does not start with white space and is consumed
// whole; otherwise absent. No range check.
std::optional<double> parseSeconds(std::string_view text);

// The `silence` value for the `--silence` argument (absent when not given).
double silenceFrom(const std::optional<std::string>& value);

// The words after which a speaker usually goes on.
std::unordered_set<std::string> continuerWords();

}  // namespace px
