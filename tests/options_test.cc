/*
 * Checks how the command line is read: finding an option's value, turning the silence text into a
 * number, and telling whether help or the version was asked for, along with the usage text and the
 * set of continuer words. The tests call the functions directly on strings, mostly from tables of
 * cases, so no program is started. They share no data, but one of them changes the numeric locale
 * of the whole process and has to put it back for those that run after it.
 */
#include "main/options.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>

namespace px {
namespace {

// Arguments are compared whole, from index 0 on, and the next one is returned whatever it looks
// like. So "--file --silence 3" gives "--silence" for --file and still "3" for --silence.
TEST(Options, ArgTakesTheValueAfterTheFirstOccurrence) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* option;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"absent", {"px-listen"}, "--file", std::nullopt},
      {"plain", {"px-listen", "--file", "a.wav"}, "--file", "a.wav"},
      {"first wins", {"px-listen", "--silence", "1", "--silence", "3"}, "--silence", "1"},
      {"last argument", {"px-listen", "--silence"}, "--silence", std::nullopt},
      {"empty value", {"px-listen", "--file", ""}, "--file", ""},
      {"value that is an option", {"px-listen", "--file", "--silence", "3"}, "--file", "--silence"},
      {"option inside a value", {"px-listen", "--file", "--silence", "3"}, "--silence", "3"},
      {"case-sensitive", {"px-listen", "--File", "a.wav"}, "--file", std::nullopt},
      {"joined by equals", {"px-listen", "--file=a.wav"}, "--file", std::nullopt},
      {"program path takes part", {"--locale", "fr-FR"}, "--locale", "fr-FR"},
      {"other arguments ignored", {"px-listen", "x", "--locale", "de-DE", "y"}, "--locale", "de-DE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(arg(c.args, c.option), c.expected);
  }
}

TEST(Options, SilenceNumberRule) {
  struct Case {
    std::optional<std::string> value;
    double expected;  // NaN: expect NaN
  };
  // 2.2 stands for text that is absent or refused. Hexadecimal is accepted: "0x1p1" is 1 times 2
  // to the power 1, so 2. The last case passes its length so that the zero byte stays inside the
  // string; a parser that stopped there would answer 1.
  const Case cases[] = {
      {std::nullopt, 2.2},
      {"1.5", 1.5},
      {"+1.5", 1.5},
      {"-1", -1},
      {".5", 0.5},
      {"1e1", 10},
      {"0x1p1", 2},
      {"0", 0},
      {"1.", 1},
      {"inf", INFINITY},
      {"-Infinity", -INFINITY},
      {"nAn", NAN},
      {"", 2.2},
      {" 1", 2.2},
      {"\t1", 2.2},
      {"\n1", 2.2},
      {"1 ", 2.2},
      {"1,5", 2.2},
      {"3s", 2.2},
      {"abc", 2.2},
      {".", 2.2},
      {"--locale", 2.2},
      {std::string("1\0" "5", 3), 2.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? "\"" + *c.value + "\"" : "absent");
    double got = silenceFrom(c.value);
    // NaN is unequal even to itself, so EXPECT_EQ could not pass for it.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(got));
    else
      EXPECT_EQ(got, c.expected);
  }
}

TEST(Options, SilenceIgnoresTheUsersLocale) {
  // A locale whose decimal separator is a comma must not change the rule.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The text setlocale returns may be overwritten by its next call, so it is copied before the
  // locale changes.
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  // A parser that followed the locale would stop at the point in "1.5" and accept "1,5". The
  // checks do not end the test on failure, so the locale is restored either way.
  EXPECT_EQ(silenceFrom("1.5"), 1.5);
  EXPECT_EQ(silenceFrom("1,5"), 2.2);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Options, HelpAndVersionAreFoundAnywhereTheFirstWins) {
  struct Case {
    std::vector<std::string> args;
    Question expected;
  };
  const Case cases[] = {
      {{"px-listen"}, Question::kNone},
      {{"px-listen", "--help"}, Question::kHelp},
      {{"px-listen", "--version"}, Question::kVersion},
      {{"px-listen", "--file", "a.wav", "--version", "--help"}, Question::kVersion},
      {{"px-listen", "--help", "--version"}, Question::kHelp},
      // As with every option, a value that is an option name counts as one.
      {{"px-listen", "--file", "--help"}, Question::kHelp},
      {{"px-listen", "--Help", "-h", "--help=1", "help"}, Question::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // The order on the command line decides, not the kind of question: "--version --help" asks for
    // the version and "--help --version" for help. Other spellings, "-h" among them, ask nothing.
    EXPECT_EQ(questionIn(c.args), c.expected);
  }
}

TEST(Options, UsageNamesEveryOption) {
  const std::string usage = usageText();
  for (const char* option : {"--file", "--silence", "--locale", "--workspace", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_NE(usage.back(), '\n');
  EXPECT_EQ(versionText("1.2.3"), "px-listen 1.2.3");
}

TEST(Options, ContinuersAreTheThirtyTwoWords) {
  auto words = continuerWords();
  EXPECT_EQ(words.size(), 32u);
  for (const char* w : {"and", "because", "um", "can", "the", "your"}) EXPECT_TRUE(words.count(w)) << w;
  // The words are held in lower case and looked up exactly, so a caller has to lower the case of a
  // word first.
  EXPECT_FALSE(words.count("And"));
}

}  // namespace
}  // namespace px
