// The transcript as users read it: the recogniser writes lower-case words
// ("go to line forty two in main dot cpp"), and this step, at the
// recogniser's edge, writes them as a person would type them ("Go to line 42
// in main.cpp"). Every result the recogniser delivers passes through it.
//
// What it does, word by word, adding no punctuation:
// - numbers as digits: from 10 up always ("forty two" 42, "eight thousand and
//   eighty" 8080), with decimals ("three point one" 3.1) and percent ("fifty
//   percent" 50%) always, and 0 to 9 only in a numeric place: after a word
//   such as "line", "port" or "version" (or a language's or tool's name),
//   before a unit such as "seconds" or "megabytes", or as a setting's value,
//   after "to", "of", "at" or "is" that follows a word such as "limit",
//   "size" or "timeout" ("a batch size of eight" 8). Elsewhere small numbers
//   stay words ("one of the tests", "at once", "this one", "three
//   replicas"), and so does a number that begins an ordinal ("twenty first");
// - digits said one by one with "oh" for zero: three or more digit words with
//   an "oh" that is not the first ("four oh four" 404, "eight oh eight oh"
//   8080; "oh no" and "one oh" stay words), and "oh" after "point" ("two
//   point oh" 2.0);
// - "i", "i'm", "i'll", "i've", "i'd" with a capital I;
// - each lexicon token as its written form ("json" JSON, "cplusplus" C++),
//   and a term said letter by letter when that spelling is one of its spoken
//   ways ("u r l" URL, "the a p i" The API), the longest spelling first;
//   letters that spell no term stay as they are ("a b c", "i" still I);
// - a file name joined: "package dot json" package.json, the word just before
//   "dot" and each "dot <word>" after it up to an extension term;
// - the first letter in capitals, unless the text begins with a term, a
//   number or a file name ("npm install" stays as it is).
// The words of the end phrases ("over", "send it", "okay pellix") are never
// changed (the lexicon cannot hold them), so the end-phrase rule, which
// ignores case, finds them as before.
//
// Any bytes in, valid UTF-8 out (bad bytes become U+FFFD), words separated
// by single spaces, and never more than `maxFormattedSize` bytes.
//
// A pure function: any thread, no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "transcript/lexicon.h"

namespace px {

std::string formatTranscript(std::string_view spoken, const Lexicon& lexicon);

// The most bytes `formatTranscript` returns for a text of `spokenBytes`: a bad
// byte becomes three, and a written form is at most `kMaxWrittenGrowth` times
// as long as its token; everything else only shortens the text.
inline constexpr size_t maxFormattedSize(size_t spokenBytes) { return 3 * spokenBytes; }
static_assert(kMaxWrittenGrowth <= 3);

}  // namespace px
