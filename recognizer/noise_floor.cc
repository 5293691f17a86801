/*
 * Cuts a stretch of room sound into 40 ms chunks, picks the one of median energy and plays it into
 * the engine's open utterance, which is then swapped for a new one.
 */
#include "recognizer/noise_floor.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace px {

std::optional<std::span<const int16_t>> noiseFloorChunk(std::span<const int16_t> room, int sampleRate) {
  // 16000 Hz gives 640 samples. A rate below 25 gives 0, with which the loop below would never
  // advance.
  const size_t chunk = static_cast<size_t>(sampleRate / 25);
  if (chunk == 0 || room.size() < 2 * chunk) return std::nullopt;
  std::vector<std::pair<double, size_t>> energies;  // of each chunk, and where it starts
  for (size_t at = 0; at + chunk <= room.size(); at += chunk) {
    double energy = 0;
    for (size_t i = at; i < at + chunk; ++i) energy += static_cast<double>(room[i]) * room[i];
    energies.push_back({energy, at});
  }
  // For an even count this is the upper of the middle two: index 2 of 4. Pairs compare by energy,
  // then by start.
  const auto median = energies.begin() + static_cast<std::ptrdiff_t>(energies.size() / 2);
  std::nth_element(energies.begin(), median, energies.end());
  return room.subspan(median->second, chunk);
}

Status startNoiseFloor(DecodingEngine& engine, std::span<const int16_t> room) {
  const std::optional<std::span<const int16_t>> chunk = noiseFloorChunk(room, engine.sampleRate());
  if (!chunk) return Status();
  if (Status s = engine.process(*chunk); !s.ok()) return s;
  if (Status s = engine.endUtterance(); !s.ok()) return s;
  return engine.startUtterance();
}

}  // namespace px
