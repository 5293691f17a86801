/*
 * Judges by spelling, phone count and likelihood which names and ways of saying them suit the
 * decoder, and joins a way's phones word by word. The functions keep no state.
 */
#include "recognizer/project_names.h"

#include <cmath>

namespace px {

double mostOrdinaryLog10(size_t names) {
  if (names <= kNamesBeforeCrowding) return kMostOrdinaryLog10;
  // With 5000 names, log10(5000 / 500) is 1, so the bound falls from -7.5 to -10.5.
  return kMostOrdinaryLog10 -
         kBoundFallPerDecade * std::log10(static_cast<double>(names) / static_cast<double>(kNamesBeforeCrowding));
}

bool standsApart(size_t phones, double ordinaryLog10, size_t names) {
  return phones >= kShortestWay && ordinaryLog10 <= mostOrdinaryLog10(names);
}

bool canBeEngineWord(const std::string& name) {
  if (name.empty() || name[0] == '<' || name[0] == '[' || name[0] == '+') return false;
  for (char c : name) {
    if (c == ' ' || (c >= '\t' && c <= '\r') || c == '(' || c == ')') return false;
  }
  return true;
}

std::string phonesOfWay(const std::string& way,
                        const std::function<std::string(const std::string& word)>& phonesOf) {
  std::string phones;
  size_t i = 0;
  while (i < way.size()) {
    while (i < way.size() && way[i] == ' ') ++i;
    const size_t begin = i;
    while (i < way.size() && way[i] != ' ') ++i;
    // After trailing spaces nothing is left, and an empty word must not be looked up.
    if (i == begin) break;
    const std::string word = phonesOf(way.substr(begin, i - begin));
    // One word without phones voids the whole way, rather than leaving a pronunciation with a gap.
    if (word.empty()) return {};
    if (!phones.empty()) phones += ' ';
    phones += word;
  }
  return phones;
}

}  // namespace px
