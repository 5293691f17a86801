// The names a source file declares: functions, methods, classes, types,
// constants and variables, found by a small tokenizer per language (strings
// and comments skipped) and the declaration forms of each language. It is a
// reading for names people say, not a parser: a name it misses or adds by
// mistake costs a little vocabulary, nothing more.
//
// Pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace px {

enum class SourceLanguage {
  kNone,
  kPython,
  kJavaScript,  // and TypeScript
  kGo,
  kRust,
  kJava,
  kKotlin,
  kC,  // and C++
  kCSharp,
  kRuby,
  kPhp,
  kShell,
};

// The language of a file, from its name alone ("a/b/main.rs" is Rust); kNone
// for a file that is not source code of one of these languages.
SourceLanguage sourceLanguageOf(std::string_view fileName);

// The names `text` declares, in the order they occur, repeats included; at
// most `limit` of them. Each is a run of ASCII letters, digits, '_' (and '$'
// inside JavaScript names) that occurs in `text`, has a letter, and is not a
// keyword of the language. Any bytes are accepted.
std::vector<std::string> declaredNames(std::string_view text, SourceLanguage language,
                                       size_t limit = 4096);

}  // namespace px
