// The command line: option lookup, `--help` and `--version`, the `--silence`
// number rule, and the continuer words. Pure functions, callable from any thread.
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

// Whether the run only answers a question about the program: `--help` or
// `--version`, whichever comes first anywhere in `args` (a value that is an
// option name counts as that option, as `arg` finds it).
enum class Question { kNone, kHelp, kVersion };
Question questionIn(const std::vector<std::string>& args);

// The texts the answers print, each ending without a line feed.
std::string usageText();
std::string versionText(std::string_view version);

// The `silence` value for the `--silence` argument (absent when not given).
double silenceFrom(const std::optional<std::string>& value);

// The words after which a speaker usually goes on.
std::unordered_set<std::string> continuerWords();

}  // namespace px
