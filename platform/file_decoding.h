// File decoding: a whole audio file through one decoder or several side by
// side, as one final result or one error.
//
// The file is decoded in utterances that end where the decoder hears speech
// end, fed in blocks as the engine's own command-line tool feeds it; the
// result joins them with single spaces. The stream is independent: a file
// comes out the same whatever the decoder heard before it.
//
// A long file is cut into pieces, one per decoder, at the first pause after
// each of evenly spaced nominal boundaries. The decoder of a later piece
// skims the audio before it (`Decoder::setSkimming`), so it starts its piece
// in the state the one decoder would have reached there, and the joined
// pieces give the same words as one decoder. Extra decoders are loaded for
// the request that needs them, on the pieces' own threads, and go with it.
//
// Threads: `decodeFile` runs on the recogniser's worker; `handler` is called
// on it, once. The worker's decoder belongs to the caller; extra decoders
// belong to the piece that loaded them. `loadDecoder` and `stopped` are
// called from the pieces' threads too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/decoder.h"
#include "platform/speech.h"
#include "platform/status.h"

namespace px {

// How many decoders a file may use, and where more come from.
struct FileDecoding {
  // Loads one more decoder of the same model; empty: the worker's decoder only.
  std::function<StatusOr<std::unique_ptr<Decoder>>()> loadDecoder;
  // Decoders a file may use at once, the worker's own included.
  size_t maxDecoders = 1;
  // Each decoder gets at least this much audio: a shorter file is decoded
  // by fewer decoders, one below twice this (no extra model to load).
  double secondsPerDecoder = 20.0;
  // The first piece is longer by this much audio: its decoder starts at once,
  // while the others are still loading (about what a decoder decodes in the
  // time another loads).
  double headStartSeconds = 4.0;
};

// The decoders on the machine: one per core, at most four.
size_t fileDecodersForThisMachine();

// How many decoders `samples` samples at `sampleRate` get.
size_t decodersFor(size_t samples, int sampleRate, const FileDecoding& decoding);

// What decoding samples came to.
struct SamplesOutcome {
  enum class Kind { kText, kStopped, kFailed };
  Kind kind = Kind::kText;
  std::string text;  // the transcript, when kText
};

// Decodes samples at `decoder`'s rate as a file's (see above); `stopped` is
// asked between blocks, and once it says so every piece stops.
SamplesOutcome decodeSamples(Decoder& decoder, std::span<const int16_t> samples,
                             const FileDecoding& decoding, const std::function<bool()>& stopped);

// Reads `request`'s file, decodes it and delivers the outcome to `handler`;
// once `stopped` says so, decoding stops and nothing is delivered.
void decodeFile(Decoder& decoder, const FileRequest& request, const FileDecoding& decoding,
                const std::function<bool()>& stopped, const ResultHandler& handler);

}  // namespace px
