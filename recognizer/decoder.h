// A speech decoder: the engine under the recogniser, fed 16-bit mono samples
// at its own rate and decoding them utterance by utterance.
//
// An utterance is started, fed, and ended; the decoder tells whether it hears
// speech right now and what it has understood so far. Between utterances it
// keeps what it has learnt about the microphone, unless a stream is begun as
// an independent one (a file, which must come out the same whatever was
// decoded before it).
//
// Threads: a decoder is used by one thread at a time: the recogniser's worker
// that loaded it. `loadDecoder` blocks while the model loads. The decoder owns
// its engine state; whoever loads it owns the decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"
#include "recognizer/model_files.h"
#include "recognizer/project_names.h"
#include "turn/word_reading.h"

namespace px {

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual int sampleRate() const = 0;

  // Each says why when the engine (or what the decoder hears through)
  // fails.
  virtual Status startUtterance() = 0;
  virtual Status process(std::span<const int16_t> samples) = 0;
  // Ends the utterance; its final transcription.
  virtual StatusOr<std::string> endUtterance() = 0;

  // Whether the last samples fed were speech (the engine's voice-activity
  // detection, which lags the audio by a fraction of a second).
  virtual bool inSpeech() const = 0;
  // The best transcription of the current utterance so far.
  virtual std::string hypothesis() = 0;
  // How sure the engine is of each word of the last ended utterance's
  // transcription, in order, 0 to 1; empty when it cannot say.
  virtual std::vector<double> wordConfidences() { return {}; }
  // The seconds of silence between each two words of the same
  // transcription, in order (one fewer than its words); empty when it
  // cannot say.
  virtual std::vector<double> wordGaps() { return {}; }
  // How well each word of the same transcription fits the sound beside the
  // utterance's other words (`relativeFits`: above 1 it fits worse), in
  // order; empty when it cannot say.
  virtual std::vector<double> wordFits() { return {}; }
  // For each word of the same hypothesis, the words its lattice holds over
  // the word's frames (the word itself among them), each with its posterior
  // probability, the likeliest first; empty when it cannot say.
  virtual std::vector<std::vector<WordReading>> wordReadings() { return {}; }

  // A stream that starts as a freshly loaded decoder would, and its end,
  // which puts back what the decoder had learnt before it.
  virtual void beginIndependentStream() = 0;
  virtual void endIndependentStream() = 0;

  // Skimming: the decoder follows the audio as it would when recognising it
  // (its voice-activity detection, and what it learns about the microphone
  // come out the same) but recognises nothing, at a fraction of the cost;
  // results are empty meanwhile. A decoder that has skimmed the start of a
  // stream recognises the rest exactly as if it had recognised all of it.
  // Only between utterances.
  virtual Status setSkimming(bool skimming) = 0;
};

// A sample in [-1, 1] as the decoder takes it; anything outside is clipped,
// and what is not a number is silence.
inline int16_t toDecoderSample(float sample) {
  if (!(sample >= -1.0f)) return sample < 0 ? -32767 : 0;
  if (sample > 1.0f) return 32767;
  return static_cast<int16_t>(sample * 32767.0f + (sample < 0 ? -0.5f : 0.5f));
}

// Loads a decoder with the locale's model and the program's own domain
// model (found in the program's data folder), and the project's names that
// `names` gives, if any (project_names.h); or says which could not be read.
StatusOr<std::unique_ptr<Decoder>> loadDecoder(const ModelFiles& model, ProjectNamesSource names = {});

// Some engine failures end the process from inside the engine. The handler
// set here, for the calling thread, is called instead, on that thread, with
// what the engine reported; it must not return. Set it before loading a
// decoder on the thread.
using EngineFatalHandler = std::function<void(const Status& report)>;
void setEngineFatalHandler(EngineFatalHandler handler);

}  // namespace px
