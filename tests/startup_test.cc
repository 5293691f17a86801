/*
 * Runs `startUp` on a fake process and checks both the values it sets and the requests it makes of
 * the outside world. The tests pin down an order: help and version are answered first, then the
 * workspace is opened, then a recogniser is requested for the locale, and only then is speech
 * permission asked. A failure at one step writes a single error line, sets exit status 1 and
 * leaves the later steps undone. Each run has its own `FakeProcess`, so the recorded requests
 * belong to that run alone.
 */
#include "main/startup.h"

#include <gtest/gtest.h>

#include "main/permission_flow.h"
#include "tests/fakes.h"

namespace px {
namespace {

using testing::FakeProcess;

TEST(StartUp, DefaultsWithNoArguments) {
  FakeProcess fake;
  startUp(fake.process, {"px-listen"});
  EXPECT_FALSE(fake.process.filePath);
  EXPECT_EQ(fake.process.silence, 2.2);
  ASSERT_EQ(fake.requestedLocales.size(), 1u);
  EXPECT_EQ(fake.requestedLocales[0].identifier, "en-US");
  EXPECT_EQ(fake.process.lastText, "");
  EXPECT_EQ(fake.process.lastChange, fake.loop.now());
  EXPECT_FALSE(fake.process.finished);
  EXPECT_EQ(fake.process.continuers.size(), 32u);
  ASSERT_TRUE(fake.process.endPhrase);
  EXPECT_EQ(fake.consent.speechRequests, 1);
  EXPECT_TRUE(fake.lines().empty()) << "nothing is written before an answer";
}

TEST(StartUp, ReadsTheOptions) {
  FakeProcess fake;
  startUp(fake.process, {"px-listen", "--silence", "1.5", "--file", "", "--locale", "en_US"});
  // An empty path still counts as given, unlike the unset `filePath` when the option is absent.
  EXPECT_EQ(fake.process.filePath, "");
  EXPECT_EQ(fake.process.silence, 1.5);
  // The identifier is kept as typed, with its underscore.
  EXPECT_EQ(fake.process.locale.identifier, "en_US");
}

TEST(StartUp, UnsupportedLocaleFailsBeforeAnyPermission) {
  FakeProcess fake;
  fake.supportedLocale = false;
  startUp(fake.process, {"px-listen", "--locale", "xx-YY"});
  ASSERT_EQ(fake.lines().size(), 1u);
  EXPECT_EQ(fake.lines()[0],
            R"({"type":"error","message":"Speech recognition is not available for xx-YY."})");
  EXPECT_EQ(fake.output.exitStatus, 1);
  EXPECT_EQ(fake.consent.speechRequests, 0);
  EXPECT_FALSE(fake.process.endPhrase) << "later values are never set";
}

TEST(StartUp, HelpAndVersionAnswerBeforeAnythingIsOpened) {
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  };
  const Case cases[] = {
      {{"px-listen", "--help"}, "usage: px-listen"},
      {{"px-listen", "--locale", "xx-YY", "--version"}, std::string("px-listen ") + PX_VERSION},
      {{"px-listen", "--workspace", "/nonexistent", "--help"}, "usage: px-listen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    FakeProcess fake;
    // Makes any attempt at a recogniser fail, so exit status 0 also shows that the locale was not
    // tried, even where "--locale xx-YY" comes before "--version".
    fake.supportedLocale = false;
    startUp(fake.process, c.args);
    ASSERT_EQ(fake.lines().size(), 1u);
    // Compares only the opening of the line; substr shortens itself if the line is shorter, so
    // that shows as a mismatch.
    EXPECT_EQ(fake.lines()[0].substr(0, c.firstLine.size()), c.firstLine);
    EXPECT_EQ(fake.output.exitStatus, 0);
    EXPECT_TRUE(fake.requestedLocales.empty()) << "no recogniser is made";
    EXPECT_TRUE(fake.workspaces.empty());
    EXPECT_EQ(fake.consent.speechRequests, 0);
  }
}

TEST(StartUp, WorkspaceIsOpenedOnceAndItsErrorEndsTheRun) {
  {
    FakeProcess fake;
    startUp(fake.process, {"px-listen", "--workspace", "proj", "--workspace", "other"});
    // When the option is repeated the first value wins, and "other" is never opened.
    EXPECT_EQ(fake.workspaces, std::vector<std::string>{"proj"});
    EXPECT_EQ(fake.process.workspace, "proj");
    EXPECT_EQ(fake.consent.speechRequests, 1);
    EXPECT_TRUE(fake.lines().empty());
  }
  {
    FakeProcess fake;
    startUp(fake.process, {"px-listen"});
    EXPECT_TRUE(fake.workspaces.empty()) << "without the option nothing is scanned";
    EXPECT_FALSE(fake.process.workspace);
  }
  {
    FakeProcess fake;
    // The message holds plain quotes, which must come out escaped in the JSON line.
    fake.workspaceStatus = Status::error("The workspace folder \"x\" could not be read: it does not exist.");
    startUp(fake.process, {"px-listen", "--workspace", "x"});
    ASSERT_EQ(fake.lines().size(), 1u);
    EXPECT_EQ(fake.lines()[0],
              R"({"type":"error","message":"The workspace folder \"x\" could not be read: it does not exist."})");
    EXPECT_EQ(fake.output.exitStatus, 1);
    // An empty list shows that the workspace is opened before any recogniser is requested.
    EXPECT_TRUE(fake.requestedLocales.empty());
    EXPECT_EQ(fake.consent.speechRequests, 0);
  }
}

}  // namespace
}  // namespace px
