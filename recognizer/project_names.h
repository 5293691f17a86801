// The names of the user's project that the recogniser is to hear (a
// workspace's files and identifiers): each name with the ways it is said,
// and the phones of the words among those ways that the engine's dictionary
// lacks. Each name becomes one word of the engine's dictionary, spelt as the
// name and pronounced as each of its ways, and a member of the names
// model's class, so that it is likely where names stand ("open ...",
// "rename ... to ...") and nowhere else; the transcript step then writes it
// as it stands (transcript/transcript_format.h).
//
// Plain values. The source is called once, on the recogniser's worker,
// while it loads, before any utterance is decoded; it may block, for a
// bounded time, and gives nothing when there are no names.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "recognizer/dictionary_file.h"

namespace px {

struct ProjectName {
  std::string name;               // as the project writes it
  std::vector<std::string> ways;  // lower-case words separated by single spaces
};

struct ProjectNames {
  std::vector<ProjectName> names;            // most likely first
  std::vector<Pronunciation> pronunciations;  // of the ways' new words
};

using ProjectNamesSource = std::function<std::optional<ProjectNames>()>;

// The class of the names model that the project's names fill.
inline constexpr const char* kNameClass = "[name]";

// Whether a way of saying a name stands apart from ordinary speech enough
// for the decoder to offer the name in its place, among a project's `names`
// names: a way of fewer than `kShortestWay` phones ("init", "f d",
// "newline") fits a piece of almost any sentence, and a way that the
// ordinary language models find about as likely as everyday words
// (`ordinaryLog10`, the log10 probability of its words in a row: "long
// line", "stop after") is heard as those words far more often than said as
// a name. How likely is too likely depends on how many names there are:
// each such way is one more chance for a name to take the place of ordinary
// words, so a project of a few hundred names keeps its two-word names ("split
// words", "read number"), while among a large tree's thousands the same
// likelihood lets many of them in ("make bed" for "make the"): beyond
// `kNamesBeforeCrowding` names the bound falls by `kBoundFallPerDecade` for
// each tenfold of names (bench/trials/HISTORY.md). A name without any other
// way is then not offered, and its words are written as heard.
inline constexpr size_t kShortestWay = 6;
inline constexpr double kMostOrdinaryLog10 = -7.5;
inline constexpr size_t kNamesBeforeCrowding = 500;
inline constexpr double kBoundFallPerDecade = 3.0;
// The bound for a project of `names` names: kMostOrdinaryLog10 up to
// kNamesBeforeCrowding, lower beyond.
double mostOrdinaryLog10(size_t names);
bool standsApart(size_t phones, double ordinaryLog10, size_t names);

// Whether `name` can be a word of the engine's dictionary: no white space
// and none of the marks by which the engine tells its own entries
// (alternates "word(2)", fillers "<sil>" and "[noise]", "+breath+").
bool canBeEngineWord(const std::string& name);

// The phones of `way` (words separated by spaces), each word's from
// `phonesOf`; empty when a word has none.
std::string phonesOfWay(const std::string& way,
                        const std::function<std::string(const std::string& word)>& phonesOf);

}  // namespace px
