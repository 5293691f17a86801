// Replays recordings through the live decoding path, without an audio
// server: each file is handed to a fresh recogniser's decoder as a
// microphone would hand it on (50 ms buffers, one task), and what the task
// heard is printed as "FILE<TAB>SECONDS<TAB>TEXT", SECONDS being how much of
// the file had been handed on when the first word was heard (-1: none).
//
//   px-live-replay [--raw | --learn SECONDS] [--block MS] [--confidence C] FILE...
//
// --raw: the decoder hears the audio as it comes, no noise suppressor;
// --learn: the live stream's opening the suppressor hears before it cleans
// it (the program's own setting when not given); --block: the buffer length
// in milliseconds (50 when not given), as where a live utterance is heard
// again depends on it; --confidence: how sure the recogniser must be of an
// end phrase's words (the program's own when not given).
//
// A bench tool: built on request (`cmake --build BUILD --target
// px-live-replay`), not installed.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recognizer/audio_file.h"
#include "recognizer/decoder.h"
#include "recognizer/denoising_decoder.h"
#include "recognizer/live_decoding.h"
#include "recognition/speech.h"
#include "platform/text.h"
#include "turn/end_phrase.h"
#include "turn/heard_end_phrase.h"

namespace {

std::unique_ptr<px::Decoder> load(bool raw, double learn) {
  std::optional<px::ModelFiles> model = px::findModel(px::defaultModelDirectory(), px::makeLocale("en-US"));
  if (!model) return nullptr;
  px::StatusOr<std::unique_ptr<px::Decoder>> decoder = px::loadDecoder(*model);
  if (!decoder.ok()) {
    std::fprintf(stderr, "%s\n", decoder.status().message().c_str());
    return nullptr;
  }
  if (raw) return std::move(*decoder);
  const int rate = (*decoder)->sampleRate();
  auto denoising = px::withNoiseSuppression(std::move(*decoder), [rate] { return px::makeNoiseSuppressor(rate); },
                                            {learn});
  if (!denoising.ok()) {
    std::fprintf(stderr, "%s\n", denoising.status().message().c_str());
    return nullptr;
  }
  return std::move(*denoising);
}

}  // namespace

int main(int argc, char** argv) {
  bool raw = false;
  double learn = px::kSuppressorLearnSeconds;
  int blockMs = 50;
  double threshold = px::kEndPhraseConfidence;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--raw") {
      raw = true;
    } else if (arg == "--block" && i + 1 < argc) {
      blockMs = std::atoi(argv[++i]);
      if (blockMs <= 0) {
        std::fprintf(stderr, "--block takes a length in milliseconds, more than 0\n");
        return 2;
      }
    } else if (arg == "--confidence" && i + 1 < argc) {
      threshold = std::atof(argv[++i]);
    } else if (arg == "--learn" && i + 1 < argc) {
      learn = std::atof(argv[++i]);
    } else {
      files.push_back(arg);
    }
  }
  px::StatusOr<std::unique_ptr<px::Regex>> endPhrase = px::compileRegex(px::kEndPhrasePattern, true);
  if (!endPhrase.ok()) return 1;
  // A fresh decoder for each file, as each is the start of listening: the
  // model is loaded once, and each file is decoded in a copy of the process
  // made right after, which starts from the decoder as loaded.
  std::unique_ptr<px::Decoder> decoder = load(raw, learn);
  if (!decoder) return 1;
  for (const std::string& file : files) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) {
      std::perror("fork");
      return 1;
    }
    if (child > 0) {
      int status = 0;
      if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
      continue;
    }
    constexpr int kRate = 16000;
    std::vector<float> samples;
    px::Status read = px::readAudioFile(file, kRate, [&](std::span<const float> some) {
      samples.insert(samples.end(), some.begin(), some.end());
      return true;
    });
    if (!read.ok()) {
      std::fprintf(stderr, "%s\n", read.message().c_str());
      std::_Exit(1);
    }
    const size_t block = static_cast<size_t>(kRate * blockMs / 1000);
    px::LiveDecoding live(*decoder);
    auto request = std::make_shared<px::AudioBufferRequest>();
    std::string heard;
    bool ended = false;
    double firstWord = -1;
    double endedAt = -1;
    double sure = -1;  // the lowest confidence in the first settled end phrase's words
    std::string before;
    size_t fed = 0;
    live.begin(request, [&](std::optional<px::RecognitionResult> result, std::optional<px::RecognitionError> error) {
      if (error) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error->status.message().c_str());
        ended = true;
        return;
      }
      if (!result) return;
      if (!result->bestTranscription.empty() && firstWord < 0) {
        firstWord = static_cast<double>(fed) / kRate;
      }
      const bool settled = result->endConfidence && !result->endConfidence->empty();
      if (settled && sure < 0) {
        if (std::optional<double> c =
                px::endPhraseConfidence(**endPhrase, result->bestTranscription, *result->endConfidence)) {
          sure = *c;
        }
      }
      if (endedAt < 0 && (result->bestTranscription != heard || settled)) {
        if (std::optional<std::string> cut =
                px::heardEndPhrase(**endPhrase, result->bestTranscription, result->endConfidence, threshold)) {
          endedAt = static_cast<double>(fed) / kRate;
          before = *cut;
        }
      }
      heard = result->bestTranscription;
      ended = ended || result->isFinal;
    });
    while (fed < samples.size() && !ended) {
      auto buffer = std::make_shared<px::AudioBuffer>();
      buffer->sampleRate = kRate;
      const size_t n = std::min(block, samples.size() - fed);
      buffer->samples.assign(samples.begin() + static_cast<std::ptrdiff_t>(fed),
                             samples.begin() + static_cast<std::ptrdiff_t>(fed + n));
      fed += n;
      request->append(std::move(buffer));
      live.decodeAvailable();
    }
    request->endAudio();
    while (!ended && !live.decodeAvailable()) {
    }
    std::printf("%s\t%.2f\t%s\t%.2f\t%s\t%.3f\n", file.c_str(), firstWord, heard.c_str(), endedAt, before.c_str(),
                sure);
    std::fflush(stdout);
    std::_Exit(0);
  }
  return 0;
}
