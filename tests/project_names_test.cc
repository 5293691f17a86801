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
  const struct {
    size_t phones;
    double ordinaryLog10;
    bool apart;
  } cases[] = {
      {9, -12.4, true},                       // "learn workspace"
      {kShortestWay, never, true},            // new words only
      {kShortestWay - 1, never, false},       // "newline"
      {4, -3.7, false},                       // "init"
      {6, -6.5, false},                       // "long line"
      {8, kMostOrdinaryLog10, true},          // at the bound
      {8, kMostOrdinaryLog10 + 0.01, false},  // just above it
  };
  for (const auto& c : cases) EXPECT_EQ(standsApart(c.phones, c.ordinaryLog10), c.apart) << c.phones << " " << c.ordinaryLog10;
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
