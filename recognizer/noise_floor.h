// Where the engine's noise floor starts from. The floor (behind the engine's
// voice-activity detection) starts at the first frame the engine hears in a
// stream, then rises slowly but falls fast; started from a moment quieter
// than the room (a fade-in, the last of an earlier sound) it would take the
// room for speech until it caught up. So where the program knows the room it
// starts the floor from the room's typical 40 ms instead: those of median
// energy, heard first in an utterance of their own that is dropped. The live
// stream's opening (opening_hold.h) and live speech heard again with its
// cepstral mean (cepstral_mean.h) start it so.
//
// Threads: as the engine's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/status.h"
#include "recognizer/decoding_engine.h"

namespace px {

// The 40 ms of `room` (audio at `sampleRate`) of median energy, or nothing
// when `room` is shorter than twice that. Of chunks of equal energy, the
// one that starts first counts as the lower.
std::optional<std::span<const int16_t>> noiseFloorChunk(std::span<const int16_t> room, int sampleRate);

// In an utterance: hears `room`'s chunk in an utterance that is ended and
// replaced by a fresh one; does nothing when `room` has no chunk.
Status startNoiseFloor(DecodingEngine& engine, std::span<const int16_t> room);

}  // namespace px
