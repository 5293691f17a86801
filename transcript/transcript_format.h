// The transcript as users read it: the recogniser writes lower-case words
// ("go to line forty two in main dot cpp"), and this step, at the
// recogniser's edge, writes them as a person would type them ("Go to line 42
// in main.cpp"). Every result the recogniser delivers passes through it.
//
// What it does, word by word (adding no punctuation; the punctuated form
// below adds it):
// - numbers as digits: from 10 up always ("forty two" 42, "eight thousand and
//   eighty" 8080), with decimals ("three point one" 3.1) and percent ("fifty
//   percent" 50%) always, and 0 to 9 only in a numeric place: after a word
//   such as "line", "port" or "version" (or a language's or tool's name, or
//   a flag), before a unit such as "seconds" or "megabytes", or as a
//   setting's value, after "to", "of", "at" or "is" that follows a word such
//   as "limit", "size" or "timeout" ("a batch size of eight" 8). Elsewhere
//   small numbers stay words ("one of the tests", "at once", "this one",
//   "three replicas"), and so does a number that begins an ordinal ("twenty
//   first");
// - numbers said in groups: a unit and a number from 10 to 99 anywhere
//   ("one sixty four" 164, "three sixty" 360), two such numbers in a numeric
//   place or as a year ("port thirty thirty" 3030, "twenty thirty" 2030),
//   "oh" and a digit after one ("nineteen oh seven" 1907, a release after a
//   runtime's name or from 21 up: "twenty four oh four" 24.04); numbers
//   joined by "dot" ("ten dot one dot two dot three" 10.1.2.3) and after
//   "v" ("v three" v3); "C++" and its standard ("C++17");
// - digits said one by one with "oh" for zero: three or more digit words with
//   an "oh" that is not the first ("four oh four" 404, "eight oh eight oh"
//   8080; "oh no" and "one oh" stay words), and "oh" after "point" ("two
//   point oh" 2.0);
// - times and dates: an hour and minutes after "at", "by" and the like, or
//   with "a m" / "p m" ("at eleven forty" at 11:40, "four p m" 4 PM); month
//   and day names in capitals ("may" and "march" only where a date goes),
//   with their day as a number ("june fifth" June 5, "the ninth of july"
//   July 9);
// - "i", "i'm", "i'll", "i've", "i'd" with a capital I;
// - each lexicon token as its written form ("json" JSON, "cplusplus" C++),
//   and a term said letter by letter when that spelling is one of its spoken
//   ways ("u r l" URL, "the a p i" The API), the longest spelling first;
//   letters that spell no term stay as they are ("a b c", "i" still I);
// - a file name joined: "package dot json" package.json, the word just before
//   "dot" (a term in lower case unless it is a named file: vite.config.ts,
//   Cargo.toml) and each "dot <word>" after it up to an extension, said as
//   a word or letter by letter ("app dot j s" app.js); a named file is not
//   given its extension twice (CMakeLists.txt); a dotfile: "dot" and a term
//   where no file name goes before it ("dot npmrc" .npmrc, "dot github"
//   .github);
// - paths: "slash" between parts joins them, a leading one is "/" ("lib
//   slash main dot ts" lib/main.ts, "open slash etc" open /etc), "back
//   slash" "\", "dot slash" "./", "dot dot slash" "../", "tilde slash" "~/";
//   "underscore" and "dash" join two words ("load_config", "web-app");
// - flags: "dash dash" (or "minus minus") and up to four words that may be a
//   flag's, joined by "-" ("--dry-run"), "dash" and up to three letters
//   ("-rf"); a flag ends at a word such as "and", "the" or "flag", a number,
//   or an end phrase's word;
// - names in a case style on request: "camel case", "pascal case", "snake
//   case", "kebab case", "constant case", "all caps", "screaming snake
//   (case)" and up to six words, ending where a flag does ("camel case user
//   name in the model" userName in the model); the style's words are not
//   written, and without a name after them they stay words;
// - the first letter in capitals, unless the text begins with a term, a
//   number or a file name ("npm install" stays as it is); a term that is
//   only an extension is a word there ("log in" Log in).
// - a name of the user's project that the recogniser heard as a word of its
//   own (the lexicon's `projectNames`) exactly as it stands, which no rule
//   reads; "slash" between it and another name or a folder makes a path as
//   between file names ("src slash main.cc" src/main.cc); a name that is a
//   term of the lexicon is the lexicon's, but in a path the project's;
// The words of the end phrases ("over", "send it", "okay pellix") are never
// changed (the lexicon cannot hold them) nor joined to what goes before
// them, so the end-phrase rule, which ignores case, finds them as before.
//
// Any bytes in, valid UTF-8 out (bad bytes become U+FFFD), words separated
// by single spaces, and never more than `maxFormattedSize` bytes; its cost
// grows linearly with the text.
//
// A pure function: any thread, no state.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transcript/lexicon.h"
#include "transcript/punctuation.h"

namespace px {

std::string formatTranscript(std::string_view spoken, const Lexicon& lexicon);

// A pause between two of the recogniser's utterances: after the first
// `words` spoken words, `seconds` long (kPauseGoesOn while it lasts).
struct SpokenPause {
  size_t words = 0;
  double seconds = 0;
};

// The same, punctuated (punctuation.h): a mark may follow a written piece
// (a word, a term, a number, a file name, a path, a flag), never a spoken
// word inside one, and a sentence begins with a capital where the text
// would begin with one. `endSettled` says that a pause follows the last
// word, so that the last sentence is closed. Without punctuation the
// result is `formatTranscript`'s but for the marks and the capitals.
// `marks`, when given, receives the mark after each spoken word.
std::string formatPunctuatedTranscript(std::string_view spoken, std::span<const SpokenPause> pauses,
                                       bool endSettled, const Lexicon& lexicon,
                                       const PunctuationRules& rules,
                                       std::vector<Mark>* marks = nullptr);

// The most bytes `formatTranscript` returns for a text of `spokenBytes`: a bad
// byte becomes three, and a written form is at most `kMaxWrittenGrowth` times
// as long as its token; everything else only shortens the text.
inline constexpr size_t maxFormattedSize(size_t spokenBytes) { return 3 * spokenBytes; }
static_assert(kMaxWrittenGrowth <= 3);

}  // namespace px
