// Where the engine's noise floor starts from: the room's 40 ms of median
// energy, heard in an utterance of its own that is dropped.

#include "recognizer/noise_floor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/fakes.h"

namespace px {
namespace {

using testing::FakeDecodingEngine;

// At 100 samples a second a chunk of 40 ms is 4 samples; `levels` gives each
// chunk's samples one value.
std::vector<int16_t> chunks(const std::vector<int16_t>& levels, size_t extra = 0) {
  std::vector<int16_t> room;
  for (int16_t level : levels) room.insert(room.end(), 4, level);
  room.insert(room.end(), extra, 99);
  return room;
}

TEST(NoiseFloor, StartsFromTheChunkOfMedianEnergy) {
  struct Case {
    const char* name;
    std::vector<int16_t> room;
    std::optional<size_t> start;  // where the chunk starts
  };
  const Case cases[] = {
      {"no room", {}, std::nullopt},
      {"less than two chunks", chunks({5}, 3), std::nullopt},
      {"two chunks: the louder", chunks({7, 3}), 0},
      {"three chunks", chunks({9, 1, 5}), 8},
      {"five chunks", chunks({2, 8, 4, 6, 1}), 8},
      {"loudness, not sign", chunks({-9, 1, 5}), 8},
      {"equal energies: the later", chunks({3, 3, 3}), 4},
      {"what fills no chunk is left out", chunks({1, 2, 3}, 3), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::span<const int16_t>> chunk = noiseFloorChunk(c.room, 100);
    ASSERT_EQ(chunk.has_value(), c.start.has_value());
    if (!chunk) continue;
    EXPECT_EQ(chunk->size(), 4u);
    EXPECT_EQ(chunk->data() - c.room.data(), static_cast<std::ptrdiff_t>(*c.start));
  }
  // At 16 kHz a chunk is 640 samples.
  const std::vector<int16_t> room(3 * 640, 1);
  ASSERT_TRUE(noiseFloorChunk(room, 16000));
  EXPECT_EQ(noiseFloorChunk(room, 16000)->size(), 640u);
  EXPECT_FALSE(noiseFloorChunk(std::vector<int16_t>(1279, 1), 16000));
}

TEST(NoiseFloor, TheChunkIsHeardInAnUtteranceThatIsDropped) {
  FakeDecodingEngine engine;
  ASSERT_TRUE(startNoiseFloor(engine, chunks({9, 0, 5})).ok());
  EXPECT_EQ(engine.log, (std::vector<std::string>{"hear 5x4 @1", "end", "start"}));

  FakeDecodingEngine quiet;
  ASSERT_TRUE(startNoiseFloor(quiet, chunks({9})).ok());
  EXPECT_TRUE(quiet.log.empty()) << "no chunk, nothing heard";

  FakeDecodingEngine failing;
  failing.failStarting = true;
  const Status started = startNoiseFloor(failing, chunks({9, 0, 5}));
  EXPECT_EQ(started.message(), "The fake engine cannot start an utterance.");
}

}  // namespace
}  // namespace px
