// The live stream's opening is held until 0.3 s of it are in; a file's is
// not held, and after it the live hold is as it was.

#include "recognizer/opening_hold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace px {
namespace {

TEST(OpeningHold, HoldsTheLiveOpeningUntilItIsAllIn) {
  struct Case {
    const char* name;
    std::vector<size_t> blocks;  // samples handed in, at 100 a second
    size_t complete;             // the block after which the opening is in; blocks.size(): never
  };
  const Case cases[] = {
      {"in one block", {30}, 0},
      {"in more than one block", {10, 10, 10}, 2},
      {"in a block that goes past it", {20, 25}, 1},
      {"not all in", {10, 19}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpeningHold hold(100);
    ASSERT_TRUE(hold.holding());
    ASSERT_TRUE(hold.empty());
    size_t held = 0;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      held += c.blocks[i];
      EXPECT_EQ(hold.hold(std::vector<int16_t>(c.blocks[i], static_cast<int16_t>(i + 1))), i >= c.complete)
          << "block " << i;
    }
    EXPECT_FALSE(hold.empty());
    const std::vector<int16_t> opening = hold.release();
    EXPECT_EQ(opening.size(), held);
    if (!opening.empty()) {
      EXPECT_EQ(opening.front(), 1) << "in order";
    }
    EXPECT_FALSE(hold.holding());
    EXPECT_TRUE(hold.empty());
  }
  // At 16 kHz, 4800 samples.
  OpeningHold live(16000);
  EXPECT_FALSE(live.hold(std::vector<int16_t>(4799)));
  EXPECT_TRUE(live.hold(std::vector<int16_t>(1)));
}

TEST(OpeningHold, AnIndependentStreamIsNotHeld) {
  OpeningHold hold(100);
  hold.beginIndependentStream();
  EXPECT_FALSE(hold.holding());
  hold.endIndependentStream();
  EXPECT_TRUE(hold.holding()) << "the live opening is still to come";

  (void)hold.release();
  hold.beginIndependentStream();
  hold.endIndependentStream();
  EXPECT_FALSE(hold.holding()) << "the live opening was heard";
}

}  // namespace
}  // namespace px
