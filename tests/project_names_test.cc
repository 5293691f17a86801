// A project's names as words of the engine's dictionary: which names can be
// one, and the phones of a way of saying one.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include "recognizer/project_names.h"

namespace px {
namespace {

TEST(ProjectNames, WhichNamesCanBeEngineWords) {
  const struct {
    const char* name;
    bool can;
  } cases[] = {
      {"fetchAvatarUrl", true}, {"user_profile.py", true}, {"src/main.cc", true}, {"C++", true},
      {"", false},              {"my file.txt", false},    {"report\t1", false},  {"read(2)", false},
      {"<sil>", false},         {"[noise]", false},        {"+breath+", false},
  };
  for (const auto& c : cases) EXPECT_EQ(canBeEngineWord(c.name), c.can) << c.name;
}

TEST(ProjectNames, AWayMustStandApartFromOrdinarySpeech) {
  const double never = -std::numeric_limits<double>::infinity();
  const size_t few = kNamesBeforeCrowding;
  const struct {
    size_t phones;
    double ordinaryLog10;
    size_t names;
    bool apart;
  } cases[] = {
      {9, -12.4, few, true},                       // "learn workspace"
      {kShortestWay, never, few, true},            // new words only
      {kShortestWay - 1, never, few, false},       // "newline"
      {kShortestWay - 1, never, 10, false},        // however few the names
      {4, -3.7, few, false},                       // "init"
      {6, -6.5, few, false},                       // "long line"
      {8, kMostOrdinaryLog10, few, true},          // at the bound
      {8, kMostOrdinaryLog10 + 0.01, few, false},  // just above it
      {8, kMostOrdinaryLog10, 1, true},            // no looser for fewer names
      {8, kMostOrdinaryLog10 + 0.01, 1, false},
      // Among ten times as many names, a way must be kBoundFallPerDecade
      // less likely: "make bed" is kept among a few hundred names, left out
      // among a large tree's.
      {6, -8.3, few, true},
      {6, -8.3, 10 * few, false},
      {6, kMostOrdinaryLog10 - kBoundFallPerDecade, 10 * few, true},
      {6, kMostOrdinaryLog10 - kBoundFallPerDecade + 0.01, 10 * few, false},
      {11, -12.4, 3000, true},                     // a long name among the most kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(standsApart(c.phones, c.ordinaryLog10, c.names), c.apart)
        << c.phones << " " << c.ordinaryLog10 << " " << c.names;
  }
}

TEST(ProjectNames, AWayIsPronouncedWordByWord) {
  const std::map<std::string, std::string> phones = {
      {"fetch", "F EH CH"}, {"avatar", "AE V AH T AA R"}, {"dot", "D AA T"}, {"p", "P IY"}, {"y", "W AY"}};
  const auto phonesOf = [&](const std::string& word) {
    auto found = phones.find(word);
    return found == phones.end() ? std::string() : found->second;
  };
  EXPECT_EQ(phonesOfWay("fetch avatar", phonesOf), "F EH CH AE V AH T AA R");
  EXPECT_EQ(phonesOfWay(" fetch  dot p y ", phonesOf), "F EH CH D AA T P IY W AY");
  // A word with no phones leaves the way unsayable.
  EXPECT_EQ(phonesOfWay("fetch kwargs", phonesOf), "");
  EXPECT_EQ(phonesOfWay("", phonesOf), "");
}

}  // namespace
}  // namespace px
