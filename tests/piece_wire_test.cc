// The bytes a piece decoded in a copy of the process hands back: every
// outcome comes back as it went, and bytes that are no outcome are a failure
// that says so.

#include "recognizer/piece_wire.h"

#include <gtest/gtest.h>

#include <string>

namespace px {
namespace {

std::string shown(const SamplesOutcome& outcome) {
  switch (outcome.kind) {
    case SamplesOutcome::Kind::kText:
      return "text: " + outcome.text;
    case SamplesOutcome::Kind::kStopped:
      return "stopped";
    case SamplesOutcome::Kind::kFailed:
      return "failed: " + outcome.failure.message();
  }
  return "?";
}

TEST(PieceWire, EveryOutcomeComesBackAsItWent) {
  const SamplesOutcome cases[] = {
      {SamplesOutcome::Kind::kText, "please run the tests"},
      {SamplesOutcome::Kind::kText, ""},
      {SamplesOutcome::Kind::kText, std::string("a\0b\xff\nc", 7)},
      {SamplesOutcome::Kind::kText, "t"},
      {SamplesOutcome::Kind::kStopped, ""},
      SamplesOutcome::failed(Status::error("The speech engine could not process the audio.")),
      SamplesOutcome::failed(Status::error("f")),
  };
  for (const SamplesOutcome& outcome : cases) {
    const SamplesOutcome back = decodePieceOutcome(encodePieceOutcome(outcome));
    EXPECT_EQ(shown(back), shown(outcome));
    EXPECT_EQ(back.text, outcome.text);
    EXPECT_EQ(back.failure, outcome.failure);
  }
}

TEST(PieceWire, BytesThatAreNoOutcomeAreAFailure) {
  const std::string unreadable = "failed: A part of the file decoded in a copy of the process came back unreadable.";
  struct Case {
    std::string bytes;
    std::string outcome;
  };
  const Case cases[] = {
      {"", unreadable},
      {"x", unreadable},
      {"T words", unreadable},
      {std::string(1, '\0'), unreadable},
      {"s and more", unreadable},
      {"f", "failed: A part of the file decoded in a copy of the process failed."},
      {"s", "stopped"},
      {"t", "text: "},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(decodePieceOutcome(c.bytes)), c.outcome) << c.bytes;
}

}  // namespace
}  // namespace px
