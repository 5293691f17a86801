#include "recognizer/file_decoding.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "recognizer/audio_file.h"
#include "recognizer/piece_wire.h"
#include "platform/process_copy.h"

namespace px {
namespace {

// pocketsphinx_continuous feeds files in blocks of this many samples; the
// utterance boundaries depend on it, so files are fed the same way.
constexpr size_t kFileBlockSamples = 2048;
constexpr size_t kMostDecoders = 4;

// A piece: recognised from the first pause at or after `from` (the start of
// the audio for the first piece) to the first pause at or after `to` (the end
// of the audio for the last). Everything before it is skimmed.
struct Piece {
  size_t from = 0;
  std::optional<size_t> to;
};

// Decodes `piece` of `samples` from the start of an independent stream.
SamplesOutcome decodePiece(Decoder& decoder, std::span<const int16_t> samples, const Piece& piece,
                           const std::function<bool()>& stopped) {
  decoder.beginIndependentStream();
  struct StreamEnd {
    Decoder& decoder;
    ~StreamEnd() { decoder.endIndependentStream(); }
  } streamEnd{decoder};

  bool skimming = piece.from > 0;
  if (skimming) {
    if (Status skims = decoder.setSkimming(true); !skims.ok()) return SamplesOutcome::failed(skims);
  }
  // Skimming ends between utterances; a piece that is all skimmed (no
  // pause after its start) ends it after its last utterance.
  auto stopSkimming = [&]() -> Status {
    if (!skimming) return Status();
    skimming = false;
    return decoder.setSkimming(false);
  };
  if (Status started = decoder.startUtterance(); !started.ok()) {
    (void)stopSkimming();
    return SamplesOutcome::failed(started);
  }

  std::string transcript;
  auto addUtterance = [&](const std::string& text) {
    if (skimming || text.empty()) return;
    if (!transcript.empty()) transcript += ' ';
    transcript += text;
  };
  bool heardSpeech = false;
  for (size_t at = 0; at < samples.size();) {
    if (stopped()) {
      (void)decoder.endUtterance();
      (void)stopSkimming();
      return {SamplesOutcome::Kind::kStopped, {}};
    }
    const size_t length = std::min(kFileBlockSamples, samples.size() - at);
    Status ok = decoder.process(samples.subspan(at, length));
    at += length;
    if (ok.ok() && decoder.inSpeech()) heardSpeech = true;
    if (ok.ok() && heardSpeech && !decoder.inSpeech()) {
      // A pause: the audio from `at` on is a new utterance.
      StatusOr<std::string> text = decoder.endUtterance();
      heardSpeech = false;
      ok = text.status();
      if (ok.ok()) addUtterance(*text);
      if (ok.ok() && skimming && at >= piece.from) ok = stopSkimming();
      if (ok.ok() && !skimming && piece.to && at >= *piece.to) {
        return {SamplesOutcome::Kind::kText, transcript};
      }
      if (ok.ok()) ok = decoder.startUtterance();
      if (!ok.ok()) {
        (void)stopSkimming();
        return SamplesOutcome::failed(ok);
      }
    }
    if (!ok.ok()) {
      (void)decoder.endUtterance();
      (void)stopSkimming();
      return SamplesOutcome::failed(ok);
    }
  }
  const bool spoke = heardSpeech;
  StatusOr<std::string> last = decoder.endUtterance();
  if (!last.ok()) {
    (void)stopSkimming();
    return SamplesOutcome::failed(last.status());
  }
  if (spoke) addUtterance(*last);
  if (Status stoppedSkimming = stopSkimming(); !stoppedSkimming.ok()) return SamplesOutcome::failed(stoppedSkimming);
  return {SamplesOutcome::Kind::kText, transcript};
}

// A piece decoded in a copy of the process: its outcome comes back in the
// bytes of piece_wire.h.
class ProcessPiece : public PieceJob {
 public:
  explicit ProcessPiece(std::unique_ptr<ProcessCopy> copy) : copy_(std::move(copy)) {}
  SamplesOutcome wait(const std::function<bool()>& stopped) override {
    std::optional<std::string> bytes = copy_->result(stopped);
    if (stopped()) return {SamplesOutcome::Kind::kStopped, {}};
    if (!bytes) {
      return SamplesOutcome::failed(Status::error(
          "The copy of the process that decoded a part of the file ended without handing it back."));
    }
    return decodePieceOutcome(*bytes);
  }

 private:
  std::unique_ptr<ProcessCopy> copy_;
};

}  // namespace

std::unique_ptr<PieceJob> startPieceInProcessCopy(Decoder& decoder, const PieceDecoding& decode) {
  StatusOr<std::unique_ptr<ProcessCopy>> copy = startProcessCopy([&decoder, &decode] {
    // The engine may fail where it cannot be returned to: the copy ends,
    // handing back nothing, and the piece has failed.
    setEngineFatalHandler([](const Status&) { endProcessCopy(); });
    return encodePieceOutcome(decode(decoder));
  });
  // Without a copy (no memory or process left for one) the caller decodes
  // the piece itself: later, not wrong, so the reason goes no further.
  if (!copy.ok()) return nullptr;
  return std::make_unique<ProcessPiece>(std::move(*copy));
}

size_t fileDecodersForThisMachine() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores, 1, kMostDecoders);
}

size_t decodersFor(size_t samples, int sampleRate, const FileDecoding& decoding) {
  if (!decoding.startPiece || decoding.maxDecoders <= 1 || sampleRate <= 0 ||
      !(decoding.secondsPerDecoder > 0)) {
    return 1;
  }
  const double seconds = static_cast<double>(samples) / sampleRate;
  const double fit = seconds / decoding.secondsPerDecoder;
  if (!(fit >= 2)) return 1;
  return std::min(decoding.maxDecoders, static_cast<size_t>(std::min(fit, 1e6)));
}

SamplesOutcome decodeSamples(Decoder& decoder, std::span<const int16_t> samples,
                             const FileDecoding& decoding, const std::function<bool()>& stopped) {
  const size_t n = decodersFor(samples.size(), decoder.sampleRate(), decoding);
  if (n <= 1) return decodePiece(decoder, samples, Piece{}, stopped);

  // The first piece gets the head start, the rest share what is left.
  const size_t total = samples.size();
  const double wanted = std::max(0.0, decoding.headStartSeconds) * decoder.sampleRate();
  const size_t headStart = static_cast<size_t>(std::min(wanted, static_cast<double>(total) / n));
  std::vector<Piece> pieces(n);
  for (size_t k = 1; k < n; ++k) {
    pieces[k].from = headStart + (total - headStart) * k / n;
    pieces[k - 1].to = pieces[k].from;
  }
  // The copies are made before the worker's decoder starts its own piece,
  // from the decoder as it is between streams.
  std::vector<SamplesOutcome> outcomes(n);
  std::vector<std::unique_ptr<PieceJob>> jobs(n);
  for (size_t k = 1; k < n; ++k) {
    const Piece piece = pieces[k];
    jobs[k] = decoding.startPiece(decoder, [samples, piece](Decoder& copy) {
      return decodePiece(copy, samples, piece, [] { return false; });
    });
  }
  outcomes[0] = decodePiece(decoder, samples, pieces[0], stopped);
  for (size_t k = 1; k < n; ++k) {
    // A piece that could not be started elsewhere is decoded here.
    outcomes[k] = jobs[k] ? jobs[k]->wait(stopped) : decodePiece(decoder, samples, pieces[k], stopped);
    jobs[k].reset();
  }

  SamplesOutcome joined;
  for (const SamplesOutcome& outcome : outcomes) {
    if (outcome.kind == SamplesOutcome::Kind::kStopped) return outcome;
  }
  for (const SamplesOutcome& outcome : outcomes) {
    if (outcome.kind == SamplesOutcome::Kind::kFailed) return outcome;
    if (outcome.text.empty()) continue;
    if (!joined.text.empty()) joined.text += ' ';
    joined.text += outcome.text;
  }
  return joined;
}

void decodeFile(Decoder& decoder, const FileRequest& request, const FileDecoding& decoding,
                const std::function<bool()>& stopped, const ResultHandler& handler) {
  const std::string& path = request.path;
  // The whole file is read first, as the decoders of its pieces start at
  // different places in it: two bytes a sample at the decoder's rate.
  std::vector<int16_t> samples;
  bool halted = false;
  const Status read =
      readAudioFile(path, decoder.sampleRate(), [&](std::span<const float> block) {
        if (stopped()) {
          halted = true;
          return false;
        }
        for (float s : block) samples.push_back(toDecoderSample(s));
        return true;
      });
  if (halted) return;
  if (!read.ok()) {
    handler(std::nullopt, RecognitionError{read});
    return;
  }
  const SamplesOutcome outcome = decodeSamples(decoder, samples, decoding, stopped);
  switch (outcome.kind) {
    case SamplesOutcome::Kind::kStopped:
      return;
    case SamplesOutcome::Kind::kFailed: {
      const std::string failed =
          "The speech recogniser failed while decoding the audio file \"" + path + "\".";
      handler(std::nullopt,
              RecognitionError{outcome.failure.ok() ? Status::error(failed)
                                                    : outcome.failure.withContext(failed + " ")});
      return;
    }
    case SamplesOutcome::Kind::kText:
      handler(RecognitionResult{outcome.text, true}, std::nullopt);
      return;
  }
}

}  // namespace px
