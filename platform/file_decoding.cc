#include "platform/file_decoding.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio_file.h"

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
  const SamplesOutcome failed{SamplesOutcome::Kind::kFailed, {}};
  decoder.beginIndependentStream();
  struct StreamEnd {
    Decoder& decoder;
    ~StreamEnd() { decoder.endIndependentStream(); }
  } streamEnd{decoder};

  bool skimming = piece.from > 0;
  if (skimming && !decoder.setSkimming(true)) return failed;
  // Skimming ends between utterances; a piece that is all skimmed (no
  // pause after its start) ends it after its last utterance.
  auto stopSkimming = [&] {
    if (!skimming) return true;
    skimming = false;
    return decoder.setSkimming(false);
  };
  if (!decoder.startUtterance()) {
    stopSkimming();
    return failed;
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
      decoder.endUtterance();
      stopSkimming();
      return {SamplesOutcome::Kind::kStopped, {}};
    }
    const size_t length = std::min(kFileBlockSamples, samples.size() - at);
    bool ok = decoder.process(samples.subspan(at, length));
    at += length;
    if (ok && decoder.inSpeech()) heardSpeech = true;
    if (ok && heardSpeech && !decoder.inSpeech()) {
      // A pause: the audio from `at` on is a new utterance.
      std::optional<std::string> text = decoder.endUtterance();
      heardSpeech = false;
      ok = text.has_value();
      if (ok) addUtterance(*text);
      if (ok && skimming && at >= piece.from) ok = stopSkimming();
      if (ok && !skimming && piece.to && at >= *piece.to) {
        return {SamplesOutcome::Kind::kText, transcript};
      }
      ok = ok && decoder.startUtterance();
      if (!ok) {
        stopSkimming();
        return failed;
      }
    }
    if (!ok) {
      decoder.endUtterance();
      stopSkimming();
      return failed;
    }
  }
  const bool spoke = heardSpeech;
  std::optional<std::string> last = decoder.endUtterance();
  if (!last) {
    stopSkimming();
    return failed;
  }
  if (spoke) addUtterance(*last);
  if (!stopSkimming()) return failed;
  return {SamplesOutcome::Kind::kText, transcript};
}

// What the pieces decoded on threads of their own share with the worker.
struct PieceSlots {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<SamplesOutcome>> outcomes;
  std::vector<bool> unloaded;  // the piece's decoder could not be loaded
  std::vector<bool> parked;    // the engine failed for good on the piece's thread
  size_t finished = 0;

  explicit PieceSlots(size_t n) : outcomes(n), unloaded(n, false), parked(n, false) {}

  void finish(size_t k, std::optional<SamplesOutcome> outcome, bool noDecoder, bool gone) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      outcomes[k] = std::move(outcome);
      unloaded[k] = noDecoder;
      parked[k] = gone;
      ++finished;
    }
    changed.notify_all();
  }
};

// Runs piece `k` on the calling thread with a decoder it loads itself.
void runPieceThread(const std::shared_ptr<PieceSlots>& slots, size_t k,
                    std::function<StatusOr<std::unique_ptr<Decoder>>()> load,
                    std::span<const int16_t> samples, Piece piece,
                    std::function<bool()> stopped) {
  // The engine may fail where it cannot be returned to: the piece fails, and
  // this thread stays parked with what the engine built.
  setEngineFatalHandler([slots, k] {
    const std::shared_ptr<PieceSlots> keep = slots;
    const size_t piece = k;
    setEngineFatalHandler(nullptr);  // destroys this closure: only locals from here on
    keep->finish(piece, SamplesOutcome{SamplesOutcome::Kind::kFailed, {}}, false, true);
    std::mutex never;
    std::unique_lock<std::mutex> lock(never);
    std::condition_variable forever;
    for (;;) forever.wait(lock);
  });
  if (stopped()) {
    setEngineFatalHandler(nullptr);
    slots->finish(k, SamplesOutcome{SamplesOutcome::Kind::kStopped, {}}, false, false);
    return;
  }
  StatusOr<std::unique_ptr<Decoder>> decoder = load();
  if (!decoder.ok()) {
    setEngineFatalHandler(nullptr);
    slots->finish(k, std::nullopt, true, false);
    return;
  }
  SamplesOutcome outcome = decodePiece(**decoder, samples, piece, stopped);
  decoder->reset();
  setEngineFatalHandler(nullptr);
  slots->finish(k, std::move(outcome), false, false);
}

}  // namespace

size_t fileDecodersForThisMachine() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores, 1, kMostDecoders);
}

size_t decodersFor(size_t samples, int sampleRate, const FileDecoding& decoding) {
  if (!decoding.loadDecoder || decoding.maxDecoders <= 1 || sampleRate <= 0 ||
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
  auto slots = std::make_shared<PieceSlots>(n);
  std::vector<std::thread> threads;
  for (size_t k = 1; k < n; ++k) {
    threads.emplace_back(runPieceThread, slots, k, decoding.loadDecoder, samples, pieces[k], stopped);
  }
  slots->finish(0, decodePiece(decoder, samples, pieces[0], stopped), false, false);
  {
    std::unique_lock<std::mutex> lock(slots->mutex);
    slots->changed.wait(lock, [&] { return slots->finished == n; });
  }
  for (size_t k = 1; k < n; ++k) {
    std::thread& thread = threads[k - 1];
    if (slots->parked[k]) {
      thread.detach();
    } else {
      thread.join();
    }
  }
  // A piece whose decoder could not be loaded is decoded by the worker's.
  for (size_t k = 1; k < n; ++k) {
    if (slots->unloaded[k]) slots->outcomes[k] = decodePiece(decoder, samples, pieces[k], stopped);
  }

  SamplesOutcome joined;
  for (const std::optional<SamplesOutcome>& outcome : slots->outcomes) {
    if (outcome->kind == SamplesOutcome::Kind::kStopped) return *outcome;
  }
  for (const std::optional<SamplesOutcome>& outcome : slots->outcomes) {
    if (outcome->kind == SamplesOutcome::Kind::kFailed) return *outcome;
    if (outcome->text.empty()) continue;
    if (!joined.text.empty()) joined.text += ' ';
    joined.text += outcome->text;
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
    case SamplesOutcome::Kind::kFailed:
      handler(std::nullopt, RecognitionError{Status::error(
                                "The speech recogniser failed while decoding the audio file \"" +
                                path + "\".")});
      return;
    case SamplesOutcome::Kind::kText:
      handler(RecognitionResult{outcome.text, true}, std::nullopt);
      return;
  }
}

}  // namespace px
