// File decoding: a whole audio file through one decoder or several side by
// side, as one final result or one error.
//
// The file is decoded in utterances that end where the decoder hears speech
// end, fed in blocks as the engine's own command-line tool feeds it; the
// result joins them with single spaces. The stream is independent: a file
// comes out the same whatever the decoder heard before it.
//
// A long file is cut into pieces, one per core, at the first pause after each
// of evenly spaced nominal boundaries. The worker's decoder decodes the first
// piece; each later piece is decoded elsewhere by a copy of that decoder
// (`FileDecoding::startPiece`: in production a copy of the process, which
// shares the loaded model with it). A piece's decoder skims the audio before
// its piece (`Decoder::setSkimming`), so it starts the piece in the state one
// decoder would have reached there, and the joined pieces give the words one
// decoder gives.
//
// Threads: `decodeFile` and `decodeSamples` run on the recogniser's worker;
// `handler` is called on it, once. The worker's decoder belongs to the
// caller; a piece's copy belongs to the piece.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "recognizer/decoder.h"
#include "recognition/speech.h"
#include "platform/status.h"

namespace px {

// What decoding samples came to.
struct SamplesOutcome {
  enum class Kind { kText, kStopped, kFailed };
  SamplesOutcome() = default;
  SamplesOutcome(Kind k, std::string t, Status why = Status())
      : kind(k), text(std::move(t)), failure(std::move(why)) {}
  static SamplesOutcome failed(Status why) { return {Kind::kFailed, {}, std::move(why)}; }

  Kind kind = Kind::kText;
  std::string text;  // the transcript, when kText
  Status failure;    // why, when kFailed
};

// A piece being decoded elsewhere.
class PieceJob {
 public:
  virtual ~PieceJob() = default;
  // Waits for the piece's outcome; once `stopped` says so, the piece is
  // stopped and the outcome is kStopped. A piece that ended without an
  // outcome (its process crashed) failed.
  virtual SamplesOutcome wait(const std::function<bool()>& stopped) = 0;
};

using PieceDecoding = std::function<SamplesOutcome(Decoder&)>;
// Starts `decode` on a copy of `decoder` as it is now, elsewhere; null when
// no copy can be made.
using PieceStarter =
    std::function<std::unique_ptr<PieceJob>(Decoder& decoder, const PieceDecoding& decode)>;

// The production starter: each piece in a copy of the process.
std::unique_ptr<PieceJob> startPieceInProcessCopy(Decoder& decoder, const PieceDecoding& decode);

// How many decoders a file may use.
struct FileDecoding {
  // Where pieces after the first are decoded; empty: the worker's decoder only.
  PieceStarter startPiece;
  // Decoders a file may use at once, the worker's own included.
  size_t maxDecoders = 1;
  // Each decoder gets at least this much audio: a shorter file is decoded
  // by fewer decoders, one below twice this.
  double secondsPerDecoder = 20.0;
  // The first piece is longer by this much audio, for what the others skim.
  double headStartSeconds = 0.5;
};

// The decoders on the machine: one per core, at most four.
size_t fileDecodersForThisMachine();

// How many decoders `samples` samples at `sampleRate` get.
size_t decodersFor(size_t samples, int sampleRate, const FileDecoding& decoding);

// Decodes samples at `decoder`'s rate as a file's (see above); `stopped` is
// asked between blocks, and once it says so every piece stops.
SamplesOutcome decodeSamples(Decoder& decoder, std::span<const int16_t> samples,
                             const FileDecoding& decoding, const std::function<bool()>& stopped);

// Reads `request`'s file, decodes it and delivers the outcome to `handler`;
// once `stopped` says so, decoding stops and nothing is delivered.
void decodeFile(Decoder& decoder, const FileRequest& request, const FileDecoding& decoding,
                const std::function<bool()>& stopped, const ResultHandler& handler);

}  // namespace px
