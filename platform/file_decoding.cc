#include "platform/file_decoding.h"

#include <vector>

#include "platform/audio_file.h"

namespace px {
namespace {

// pocketsphinx_continuous feeds files in blocks of this many samples; the
// utterance boundaries depend on it, so files are fed the same way.
constexpr size_t kFileBlockSamples = 2048;


}  // namespace

void decodeFile(Decoder& decoder, const FileRequest& request, const std::function<bool()>& stopped,
                const ResultHandler& handler) {
  const std::string& path = request.path;
  const RecognitionError engineFailure{Status::error(
      "The speech recogniser failed while decoding the audio file \"" + path + "\".")};
  decoder.beginIndependentStream();
  struct StreamEnd {
    Decoder& decoder;
    ~StreamEnd() { decoder.endIndependentStream(); }
  } streamEnd{decoder};
  if (!decoder.startUtterance()) {
    handler(std::nullopt, engineFailure);
    return;
  }

  std::string transcript;
  auto addUtterance = [&](const std::string& text) {
    if (text.empty()) return;
    if (!transcript.empty()) transcript += ' ';
    transcript += text;
  };
  bool heardSpeech = false;
  auto feed = [&](std::span<const int16_t> samples) {
    if (!decoder.process(samples)) return false;
    if (decoder.inSpeech()) heardSpeech = true;
    if (heardSpeech && !decoder.inSpeech()) {
      std::optional<std::string> text = decoder.endUtterance();
      if (!text || !decoder.startUtterance()) return false;
      heardSpeech = false;
      addUtterance(*text);
    }
    return true;
  };

  bool failed = false, halted = false;
  std::vector<int16_t> pending;
  const Status read =
      readAudioFile(path, decoder.sampleRate(), [&](std::span<const float> samples) {
        if (stopped()) {
          halted = true;
          return false;
        }
        for (float s : samples) pending.push_back(toDecoderSample(s));
        size_t used = 0;
        while (pending.size() - used >= kFileBlockSamples) {
          if (!feed(std::span<const int16_t>(pending.data() + used, kFileBlockSamples))) {
            failed = true;
            return false;
          }
          used += kFileBlockSamples;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
        return true;
      });
  if (halted) {
    decoder.endUtterance();
    return;
  }
  if (!failed && read.ok() && !feed(pending)) failed = true;
  const bool spoke = heardSpeech;
  std::optional<std::string> last = decoder.endUtterance();
  if (!read.ok()) {
    handler(std::nullopt, RecognitionError{read});
  } else if (failed || !last) {
    handler(std::nullopt, engineFailure);
  } else {
    if (spoke) addUtterance(*last);
    handler(RecognitionResult{transcript, true}, std::nullopt);
  }
}

}  // namespace px
