// The speech engine under the decoder, as the calls the decoder's rules make
// of it: utterances fed with 16-bit mono samples at its own rate, its
// voice-activity detection, its cepstral mean, a front end of its own for
// hearing without searching, and a one-word search for skimming. The
// PocketSphinx backend (decoder-pocketsphinx.cc) is one; the rules of how a
// stream is heard (engine_decoder.h) are written against this, and tested
// over a fake.
//
// Threads: as the decoder's, one thread at a time. Whoever starts an engine
// owns it; a front end belongs to whoever made it and must not outlive the
// engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"
#include "recognizer/model_files.h"
#include "recognizer/project_names.h"
#include "turn/word_reading.h"

namespace px {

// The engine's cepstral mean (the colour of a voice and a microphone, which
// it subtracts from each frame), with the running sum and count of speech
// frames it learns the next one from. Empty when the engine has none.
struct CepstralMean {
  std::vector<float> mean, sum;
  int32_t frames = 0;
};

// A front end set up as the engine's own: it makes the cepstra of audio and
// tells speech from the rest, and searches for no words.
class EngineFrontEnd {
 public:
  virtual ~EngineFrontEnd() = default;
  // The values in each of its frames.
  virtual size_t width() const = 0;
  virtual void startUtterance() = 0;
  // Makes the frames of `samples` and hands each to `frame`, in order; what
  // fills no frame waits for the next samples.
  virtual Status process(std::span<const int16_t> samples,
                         const std::function<void(std::span<const float> frame)>& frame) = 0;
  // Whether the last frames made were speech.
  virtual bool inSpeech() const = 0;
};

class DecodingEngine {
 public:
  virtual ~DecodingEngine() = default;
  virtual int sampleRate() const = 0;
  // Frames an utterance keeps from before the point where its speech was
  // found (they count towards the cepstral mean as well).
  virtual int32_t prespeechFrames() const = 0;

  // A new stream: the engine's noise floor starts again from the first frame
  // it hears.
  virtual void startStream() = 0;
  virtual Status startUtterance() = 0;
  virtual Status process(std::span<const int16_t> samples) = 0;
  // Ends the utterance; the engine learns its cepstral mean from the speech
  // it counted.
  virtual Status endUtterance() = 0;
  // Whether the last samples processed were speech.
  virtual bool inSpeech() const = 0;
  // The best transcription of the current (or the last ended) utterance.
  virtual std::string hypothesis() = 0;
  // For the last ended utterance: how sure the engine is of each word of
  // its hypothesis, in order (the word's posterior probability, 0 to 1);
  // empty when it cannot say.
  virtual std::vector<double> wordConfidences() { return {}; }
  // The seconds of silence between each two words of the same hypothesis,
  // in order (one fewer than its words); empty when it cannot say.
  virtual std::vector<double> wordGaps() { return {}; }
  // How well each word of the same hypothesis fits its frames beside the
  // utterance's other words (`relativeFits`), in order; empty when it
  // cannot say.
  virtual std::vector<double> wordFits() { return {}; }
  // For each word of the same hypothesis, the words its lattice holds over
  // the word's frames (the word itself among them), each with its posterior
  // probability, the likeliest first; empty when it cannot say.
  virtual std::vector<std::vector<WordReading>> wordReadings() { return {}; }

  // Adds the words of the domain dictionary that the engine does not know,
  // reads `generalModel` and the domain model, and makes their
  // interpolation (engine_settings.h) the search; says which file failed.
  // There is no fallback to the general model alone. The project's names,
  // asked of `names` (if given) once the models are read, so that they are
  // learnt meanwhile, become words of the dictionary and fill the names
  // model's class, which joins the interpolation; without names it is left
  // out, and the search is as it would be without the source.
  virtual Status useLanguageModels(const std::string& generalModel, const DomainModelFiles& domain,
                                   const ProjectNamesSource& names) = 0;

  virtual CepstralMean cepstralMean() const = 0;
  // Does nothing when `mean` is not as wide as the engine's.
  virtual void setCepstralMean(const CepstralMean& mean) = 0;

  virtual StatusOr<std::unique_ptr<EngineFrontEnd>> makeFrontEnd() = 0;

  // Between utterances: the search becomes a grammar of one word, so that
  // the front end and feature state follow the audio as before but few
  // sounds are scored; and back.
  virtual Status setSkimming(bool skimming) = 0;

  // Every pronunciation the engine's dictionary has for `word` (its
  // alternates `word(2)`, ... after it), as phones separated by spaces.
  virtual std::vector<std::string> pronunciations(const std::string& word) = 0;
};

// The engine started with `arguments` (engine_settings.h), with no language
// model yet, or why it could not start.
StatusOr<std::unique_ptr<DecodingEngine>> startEngine(const std::vector<std::string>& arguments);

}  // namespace px
