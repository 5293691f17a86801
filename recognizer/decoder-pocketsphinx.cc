// The decoder with PocketSphinx: the only file that includes the engine's
// headers.

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmd_ln.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/data_directory.h"
#include "recognizer/decoder.h"
#include "recognizer/language_model-pocketsphinx.h"

namespace px {
namespace {

// Search settings. With the engine's defaults a small machine decodes at
// about real time, too slow for live listening. These skip the flat-lexicon
// second pass and prune the first pass harder (fewer active HMMs and word
// exits per frame, a narrower beam on words' last phones): decoding is two to
// three times faster, and on the read-speech test recordings the word error
// rate is lower than with the defaults (bench/trials/HISTORY.md has the figures).
constexpr const char* kSearchSettings[][2] = {
    // The first pass is kept narrow, for speed while listening. What it
    // prunes can matter most at the end of a command, where the end phrase
    // is: the last words are rescored by a second, flat pass over the words
    // the first one found, with wide beams of its own (cheap, as it searches
    // only those words), and then the lattice's best path. The language
    // weights of both are higher than the first pass's, since commands follow
    // the domain model closely; 10 hears more words than 12 or 8, clean and
    // over noise. Word exits keep the engine's own limits, as cutting them
    // lost short final words ("it", "now"). Chosen by measurement
    // (bench/trials/HISTORY.md).
    {"-maxhmmpf", "5000"},
    {"-lpbeam", "1e-40"},
    {"-fwdflat", "yes"},
    {"-fwdflatbeam", "1e-80"},
    {"-fwdflatwbeam", "1e-40"},
    {"-fwdflatlw", "10"},
    {"-bestpath", "yes"},
    {"-bestpathlw", "10"},
    // Steady noise (a fan, an air conditioner) is not speech: the engine's
    // voice-activity detector compares each frame with the noise level it
    // tracks, and with its default ratio the first moments of a noisy room
    // pass as a word. Soft speech is still heard, as the ratio is to the
    // noise, not an absolute level; 4.0 loses speech that starts with the
    // audio, 3.5 does not (bench/trials/HISTORY.md).
    {"-vad_threshold", "3.5"},
    // The detector decides on speech only after ten frames in a row, and over
    // noise (fewer bands clear of it, and the noise level it tracks rising
    // with the speech) a command's first words can be over by then: "fix the
    // failing test" came out as "failing test". An utterance keeps 0.8 s of
    // what came before that point, not 0.2 s (bench/trials/HISTORY.md).
    {"-vad_prespeech", "80"},
};

bool isDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

thread_local std::function<void()> fatalHandler;

// The engine's messages go nowhere (the program writes nothing to standard
// error); a fatal one, after which the engine would exit the process, goes to
// the calling thread's handler, which does not return.
void engineMessage(void*, err_lvl_t level, const char*, ...) {
  if (level == ERR_FATAL && fatalHandler) fatalHandler();
}

void routeEngineMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    err_set_logfp(nullptr);
    err_set_callback(engineMessage, nullptr);
  });
}

// The search a skimming decoder runs instead of its own: a grammar of one
// word (the dictionary's first, which every dictionary has), so that few
// sounds are scored per frame.
constexpr const char* kSkimSearch = "px-skim";

// The first word of a dictionary file, or nothing.
std::optional<std::string> firstWord(const std::string& dictionary) {
  std::ifstream in(dictionary);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word;
    if (fields >> word) return word;
  }
  return std::nullopt;
}

class PocketSphinxDecoder : public Decoder {
 public:
  PocketSphinxDecoder(ps_decoder_t* ps, int sampleRate, std::string dictionary)
      : ps_(ps),
        sampleRate_(sampleRate),
        dictionary_(std::move(dictionary)),
        meanFrames_(kMeanFrames + cmd_ln_int32_r(ps_get_config(ps), "-vad_prespeech")),
        liveMeanFrames_(kLiveMeanFrames + cmd_ln_int32_r(ps_get_config(ps), "-vad_prespeech")) {
    initialCmn_ = saveCmn();
  }
  ~PocketSphinxDecoder() override {
    if (inUtterance_) ps_end_utt(ps_);
    fe_free(meanFrontEnd_);
    ps_free(ps_);
  }
  PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
  PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

  int sampleRate() const override { return sampleRate_; }

  bool startUtterance() override {
    if (ps_start_utt(ps_) < 0) return false;
    if (meanFrontEnd_ && !meanLearnt_) fe_start_utt(meanFrontEnd_);
    inUtterance_ = true;
    inSpeech_ = false;
    return true;
  }

  bool process(std::span<const int16_t> samples) override {
    if (samples.empty()) return true;
    if (!openingHeard_) {
      held_.insert(held_.end(), samples.begin(), samples.end());
      if (held_.size() < static_cast<size_t>(kOpeningSeconds * sampleRate_)) return true;
      return hearOpening();
    }
    return hear(samples);
  }

  std::optional<std::string> endUtterance() override {
    const bool heard = (openingHeard_ || held_.empty() || hearOpening()) &&
                       (meanLearnt_ || speechHeard() == 0 ||
                        (independent_ ? hearAgainWithTheMean() : learnTheMean()));
    replay_.clear();
    replaySpeechAt_ = 0;
    inUtterance_ = false;
    inSpeech_ = false;
    if (!heard) {
      ps_end_utt(ps_);
      return std::nullopt;
    }
    if (ps_end_utt(ps_) < 0) return std::nullopt;
    return hypothesis();
  }

  bool inSpeech() const override { return inSpeech_; }

  std::string hypothesis() override {
    int32 score = 0;
    const char* text = ps_get_hyp(ps_, &score);
    return text ? std::string(text) : std::string();
  }

  void beginIndependentStream() override {
    liveCmn_ = saveCmn();
    restoreCmn(initialCmn_);
    ps_start_stream(ps_);
    liveOpeningHeard_ = openingHeard_;
    openingHeard_ = true;  // a file is heard as it comes
    liveMeanLearnt_ = meanLearnt_;
    meanLearnt_ = false;
    independent_ = true;
    forgetTheFirstHearing();
  }
  void endIndependentStream() override {
    restoreCmn(liveCmn_);
    openingHeard_ = liveOpeningHeard_;
    meanLearnt_ = liveMeanLearnt_;
    independent_ = false;
    forgetTheFirstHearing();
  }

  // The engine's front end and feature state do not depend on the search,
  // so a one-word grammar leaves them exactly as the language model would.
  bool setSkimming(bool skimming) override {
    if (skimming == skimming_) return true;
    if (skimming) {
      const char* current = ps_get_search(ps_);
      if (!current) return false;
      mainSearch_ = current;
      if (!skimSearchAdded_ && !addSkimSearch()) return false;
      if (ps_set_search(ps_, kSkimSearch) < 0) return false;
    } else if (ps_set_search(ps_, mainSearch_.c_str()) < 0) {
      return false;
    }
    skimming_ = skimming;
    return true;
  }

 private:
  // The engine's noise floor (behind its voice-activity detection) starts
  // at the first frame it hears, and then rises slowly but falls fast. Live
  // audio whose first moments are quieter than the room (a fade-in, the
  // last of an earlier sound) would have the room taken for speech until
  // the floor caught up. So the live stream's opening is held until
  // `kOpeningSeconds` are in, and the floor starts from its typical 40 ms:
  // those of median energy, heard first in an utterance of their own that
  // is dropped. The rest is then heard from the start.
  static constexpr double kOpeningSeconds = 0.3;
  bool hearOpening() {
    openingHeard_ = true;
    std::vector<int16_t> opening = std::move(held_);
    held_.clear();
    if (!startNoiseFloor(opening)) return false;
    // The dropped utterance leaves the engine's cepstral mean as it was.
    restoreCmn(initialCmn_);
    return hear(opening);
  }

  // Starts the engine's noise floor from the typical 40 ms of `room`, heard
  // in an utterance of its own that is dropped; nothing when `room` is
  // shorter than two such chunks. In an utterance.
  bool startNoiseFloor(std::span<const int16_t> room) {
    const size_t chunk = static_cast<size_t>(sampleRate_ / 25);
    if (room.size() < 2 * chunk) return true;
    std::vector<std::pair<double, size_t>> energies;  // of each chunk, and where it starts
    for (size_t at = 0; at + chunk <= room.size(); at += chunk) {
      double energy = 0;
      for (size_t i = at; i < at + chunk; ++i) energy += static_cast<double>(room[i]) * room[i];
      energies.push_back({energy, at});
    }
    const auto median = energies.begin() + static_cast<std::ptrdiff_t>(energies.size() / 2);
    std::nth_element(energies.begin(), median, energies.end());
    return ps_process_raw(ps_, room.data() + median->second, chunk, FALSE, FALSE) >= 0 &&
           ps_end_utt(ps_) >= 0 && ps_start_utt(ps_) >= 0;
  }

  // The engine subtracts from each frame the cepstral mean of the speech it
  // has heard (the colour of a voice and of a microphone). It learns that
  // mean only when an utterance ends: until then it uses the acoustic
  // model's typical one, which can be far from the speaker's, and a stream's
  // first utterance (often the whole command) was heard worse than the same
  // words later. So the first stretch of speech in a file, up to
  // `kMeanFrames` or the end of its utterance if that comes first, is heard
  // twice: first by the front end alone, to learn the mean (no words are
  // searched for, so this costs little), then by the whole engine with it.
  // The model's mean still counts as `kPriorFrames` of speech, as a second
  // or two says more about the words than about the voice. Both chosen on
  // the recordings of bench/command_bench.py and bench/file_bench.sh
  // (bench/trials/HISTORY.md). Live audio is heard again sooner, after
  // `kLiveMeanFrames` of speech, and by the whole engine both times (the
  // first hearing's words are the partial results meanwhile): the second
  // hearing then catches up while the user is still speaking, so the final
  // is not held up. Heard again after 2 s, the end of speech to the final
  // rose from 0.09 s to 0.3 s; after 1 s it stays at 0.09 s. A live
  // utterance that ends sooner learns the mean, with the model's counted
  // in, when it ends.
  // Counted in frames of speech; the frames an utterance keeps from before
  // its speech was found (`-vad_prespeech`) count towards the mean as well,
  // and are added to both (`meanFrames_`, `liveMeanFrames_`).
  static constexpr int32 kMeanFrames = 180;
  static constexpr int32 kLiveMeanFrames = 80;
  static constexpr int32 kPriorFrames = 200;
  // Audio kept before speech, to be heard again: live, enough for the room
  // the noise floor starts again from as well.
  static constexpr double kFileLeadSeconds = 1.0;
  static constexpr double kLiveLeadSeconds = 1.5;
  static constexpr double kRoomBeforeSpeechSeconds = 1.0;  // more than the engine keeps with it

  bool hear(std::span<const int16_t> samples) {
    if (meanLearnt_) return hearOnce(samples);
    replay_.insert(replay_.end(), samples.begin(), samples.end());
    const bool speechBefore = speechHeard() > 0;
    if (!(independent_ ? listenForTheMean(samples) : hearOnce(samples))) return false;
    if (!speechBefore && speechHeard() > 0) replaySpeechAt_ = replay_.size() - samples.size();
    if (speechHeard() >= (independent_ ? meanFrames_ : liveMeanFrames_)) {
      return hearAgainWithTheMean();
    }
    const size_t lead = static_cast<size_t>((independent_ ? kFileLeadSeconds : kLiveLeadSeconds) * sampleRate_);
    if (speechHeard() == 0 && replay_.size() > 2 * lead) {
      replay_.erase(replay_.begin(), replay_.end() - static_cast<std::ptrdiff_t>(lead));
    }
    return true;
  }

  bool hearOnce(std::span<const int16_t> samples) {
    if (ps_process_raw(ps_, samples.data(), samples.size(), FALSE, FALSE) < 0) return false;
    inSpeech_ = ps_get_in_speech(ps_) != 0;
    return true;
  }

  // The first hearing needs only the engine's front end: what it takes for
  // speech, and the cepstra it makes of it. So a file's first speech goes
  // through a front end of its own, set up as the engine's, and only the
  // second hearing is searched. Each frame is counted as the engine counts
  // it towards its mean (frames of no energy are not).
  bool listenForTheMean(std::span<const int16_t> samples) {
    if (!meanFrontEnd_) {
      meanFrontEnd_ = fe_init_auto_r(ps_get_config(ps_));
      cmn_t* c = cmn();
      if (!meanFrontEnd_ || !c || fe_get_output_size(meanFrontEnd_) != c->veclen) return false;
      speechSum_.assign(static_cast<size_t>(c->veclen), 0.0);
      cepstra_.resize(static_cast<size_t>(kFrontEndFrames * c->veclen));
      cepstraRows_.resize(static_cast<size_t>(kFrontEndFrames));
      for (size_t i = 0; i < cepstraRows_.size(); ++i) {
        cepstraRows_[i] = &cepstra_[i * speechSum_.size()];
      }
    }
    const size_t width = speechSum_.size();
    const int16* rest = samples.data();
    size_t left = samples.size();
    while (left > 0) {
      int32 frames = kFrontEndFrames;
      const size_t before = left;
      if (fe_process_frames(meanFrontEnd_, &rest, &left, cepstraRows_.data(), &frames,
                            nullptr) < 0) {
        return false;
      }
      for (int32 f = 0; f < frames; ++f) {
        const mfcc_t* frame = cepstraRows_[static_cast<size_t>(f)];
        if (frame[0] < 0) continue;
        for (size_t i = 0; i < width; ++i) speechSum_[i] += frame[i];
        ++speechFrames_;
      }
      if (left == before && frames == 0) break;  // the rest waits for a whole frame
    }
    inSpeech_ = fe_get_vad_state(meanFrontEnd_) != 0;
    return true;
  }
  static constexpr int32 kFrontEndFrames = 64;  // output frames per call

  // Drops what the first hearing kept: the audio to hear again and what a
  // file's own front end took for speech.
  void forgetTheFirstHearing() {
    replay_.clear();
    replaySpeechAt_ = 0;
    fe_free(meanFrontEnd_);
    meanFrontEnd_ = nullptr;
    speechSum_.clear();
    speechFrames_ = 0;
  }

  int32 speechHeard() { return independent_ ? speechFrames_ : meanFrames(); }

  // Speech frames the engine has counted towards its mean in this stream.
  int32 meanFrames() {
    cmn_t* c = cmn();
    return c ? c->nframe - initialCmn_.frames : 0;
  }

  // Counts the model's mean with the speech heard; the engine learns from
  // both when the utterance ends.
  bool countTheModelsMean() {
    cmn_t* c = cmn();
    if (!c || initialCmn_.mean.size() != static_cast<size_t>(c->veclen)) return false;
    for (int32 i = 0; i < c->veclen; ++i) c->sum[i] += initialCmn_.mean[i] * kPriorFrames;
    c->nframe += kPriorFrames;
    return true;
  }

  bool learnTheMean() {
    meanLearnt_ = true;
    return countTheModelsMean();
  }

  bool hearAgainWithTheMean() {
    meanLearnt_ = true;
    std::vector<int16_t> replay = std::move(replay_);
    const size_t speechAt = replaySpeechAt_;
    // The mean is what the engine would learn from the speech and the
    // model's mean counted with it; the speech is then heard with it, and
    // counted from nothing, so that it does not count twice. A file's
    // speech was taken by its own front end (the engine has heard nothing
    // of this utterance); live, the engine has counted it itself.
    cmn_t* c = cmn();
    if (!c || (independent_ && speechSum_.size() != static_cast<size_t>(c->veclen)) ||
        !countTheModelsMean()) {
      return false;
    }
    CmnState learnt;
    const double frames = static_cast<double>(c->nframe) + speechFrames_;
    for (int32 i = 0; i < c->veclen; ++i) {
      const double sum = c->sum[i] + (independent_ ? speechSum_[static_cast<size_t>(i)] : 0.0);
      learnt.mean.push_back(static_cast<mfcc_t>(sum / frames));
    }
    learnt.sum.assign(learnt.mean.size(), 0);
    forgetTheFirstHearing();
    if (ps_end_utt(ps_) < 0) return false;
    // Heard again, the speech must find the engine's noise floor as it was
    // before the speech. Live, the floor has risen over the speech the
    // engine heard: it starts again from the room heard before the speech
    // (as far back as the engine keeps with it). A file's engine heard
    // none of it, and its floor starts from the first frame heard again,
    // the room before the speech, as a stream's does: started from a
    // stretch of that room instead, words over noise came out worse
    // (bench/trials/HISTORY.md).
    ps_start_stream(ps_);
    const size_t room = static_cast<size_t>(kRoomBeforeSpeechSeconds * sampleRate_);
    const size_t roomHeard = !independent_ && speechAt > room ? std::min(speechAt - room, replay.size()) : 0;
    if (ps_start_utt(ps_) < 0 || !startNoiseFloor(std::span<const int16_t>(replay).first(roomHeard))) {
      return false;
    }
    restoreCmn(learnt);
    return hearOnce(replay);
  }

  // The cepstral mean the engine adapts to the microphone. The engine has no
  // call to save and restore it, so it is read from its feature state.
  struct CmnState {
    std::vector<mfcc_t> mean, sum;
    int32 frames = 0;
  };
  cmn_t* cmn() {
    feat_t* features = ps_get_feat(ps_);
    return features ? features->cmn_struct : nullptr;
  }
  CmnState saveCmn() {
    CmnState state;
    if (cmn_t* c = cmn()) {
      state.mean.assign(c->cmn_mean, c->cmn_mean + c->veclen);
      state.sum.assign(c->sum, c->sum + c->veclen);
      state.frames = c->nframe;
    }
    return state;
  }
  void restoreCmn(const CmnState& state) {
    cmn_t* c = cmn();
    if (!c || state.mean.size() != static_cast<size_t>(c->veclen)) return;
    std::copy(state.mean.begin(), state.mean.end(), c->cmn_mean);
    std::copy(state.sum.begin(), state.sum.end(), c->sum);
    c->nframe = state.frames;
  }

  // Added on first use: live listening never skims.
  bool addSkimSearch() {
    std::optional<std::string> word = firstWord(dictionary_);
    if (!word) return false;
    fsg_model_t* grammar = fsg_model_init(kSkimSearch, ps_get_logmath(ps_), 1.0f, 2);
    if (!grammar) return false;
    grammar->start_state = 0;
    grammar->final_state = 1;
    fsg_model_trans_add(grammar, 0, 1, 0, fsg_model_word_add(grammar, word->c_str()));
    // The search holds its own reference.
    const bool added = ps_set_fsg(ps_, kSkimSearch, grammar) == 0;
    fsg_model_free(grammar);
    skimSearchAdded_ = added;
    return added;
  }

  ps_decoder_t* ps_;
  const int sampleRate_;
  const std::string dictionary_;
  const int32 meanFrames_, liveMeanFrames_;  // of speech and what is kept before it
  bool skimming_ = false, skimSearchAdded_ = false;
  std::string mainSearch_;
  bool inUtterance_ = false;
  bool inSpeech_ = false;
  bool openingHeard_ = false, liveOpeningHeard_ = false;
  std::vector<int16_t> held_;  // the live stream's opening, until it is all in
  bool meanLearnt_ = false, liveMeanLearnt_ = false;
  bool independent_ = false;  // in a stream begun as an independent one
  std::vector<int16_t> replay_;  // the utterance so far, while the mean is learnt
  size_t replaySpeechAt_ = 0;    // where the first hearing found speech
  fe_t* meanFrontEnd_ = nullptr;  // the first hearing's, while a file's mean is learnt
  std::vector<double> speechSum_;  // of the cepstra it took for speech
  int32 speechFrames_ = 0;
  std::vector<mfcc_t> cepstra_;  // its output
  std::vector<mfcc_t*> cepstraRows_;
  CmnState initialCmn_, liveCmn_;
};

}  // namespace

std::string defaultModelDirectory() { return PX_POCKETSPHINX_MODELDIR; }

std::optional<ModelFiles> findModel(const std::string& modelDirectory, const Locale& locale) {
  auto plain = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
  };
  if (!plain(locale.language) || !plain(locale.region)) return std::nullopt;
  const std::string name = locale.language + "-" + locale.region;
  const std::string folder = modelDirectory + "/" + name;
  ModelFiles files{locale.identifier, name, folder, folder + "/" + name,
                   folder + "/" + name + ".lm.bin", folder + "/cmudict-" + name + ".dict"};
  if (!isDirectory(files.acousticModel) || !isRegularFile(files.languageModel) ||
      !isRegularFile(files.dictionary)) {
    return std::nullopt;
  }
  return files;
}

void setEngineFatalHandler(std::function<void()> handler) {
  fatalHandler = std::move(handler);
}

StatusOr<std::unique_ptr<Decoder>> loadDecoder(const ModelFiles& model) {
  routeEngineMessages();
  auto unreadable = [&](const std::string& folder) {
    return Status::error("The speech model for \"" + model.localeIdentifier +
                         "\" could not be loaded from " + folder + ".");
  };
  // The language models are set up after the engine has started, from the
  // engine's general model and the program's own domain model.
  std::vector<const char*> arguments = {"-hmm", model.acousticModel.c_str(), "-dict",
                                        model.dictionary.c_str()};
  for (const auto& setting : kSearchSettings) {
    arguments.push_back(setting[0]);
    arguments.push_back(setting[1]);
  }
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(arguments.size()),
                                    const_cast<char**>(arguments.data()), FALSE);
  if (!config) return unreadable(model.folder);
  ps_decoder_t* ps = ps_init(config);
  const int sampleRate = static_cast<int>(cmd_ln_float32_r(config, "-samprate"));
  cmd_ln_free_r(config);
  if (!ps) return unreadable(model.folder);
  if (sampleRate <= 0) {
    ps_free(ps);
    return unreadable(model.folder);
  }
  const std::optional<std::string> data = programDataDirectory();
  if (!data) {
    ps_free(ps);
    return Status::error("The speech model for \"" + model.localeIdentifier +
                         "\" could not be loaded: the program's data folder (share/px-listen "
                         "beside the program) is missing.");
  }
  const DomainModelFiles domain = domainModelFiles(*data, model.localeName);
  if (!useLanguageModels(ps, ps_get_config(ps), model.languageModel, domain)) {
    ps_free(ps);
    return unreadable(model.folder + " and " + *data + "/" + model.localeName);
  }
  return std::unique_ptr<Decoder>(std::make_unique<PocketSphinxDecoder>(ps, sampleRate, model.dictionary));
}

}  // namespace px
