// The speech engine with PocketSphinx: the only file, with the language
// models' and the log's, that includes the engine's headers. Each call here
// is one the rules of engine_decoder.h make of the engine.

#include <pocketsphinx.h>
#include <sphinxbase/cmd_ln.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

#include "recognizer/decoding_engine.h"
#include "recognizer/dictionary_file.h"
#include "recognizer/engine_log-pocketsphinx.h"
#include "recognizer/engine_message.h"
#include "recognizer/language_model-pocketsphinx.h"
#include "recognizer/word_fit.h"

namespace px {
namespace {

static_assert(std::is_same_v<mfcc_t, float>, "the engine's cepstra are floats");

// The search a skimming engine runs instead of its own: a grammar of one
// word (the dictionary's first, which every dictionary has).
constexpr const char* kSkimSearch = "px-skim";

// Whether a word of the engine's best path or lattice is one of its fillers
// (silence, noise, the utterance's start and end), which no transcript has.
bool isFiller(const char* word) { return !word || word[0] == '<' || word[0] == '[' || word[0] == '+'; }

class PocketSphinxFrontEnd : public EngineFrontEnd {
 public:
  PocketSphinxFrontEnd(fe_t* fe, size_t width)
      : fe_(fe), width_(width), cepstra_(kFrames * width), rows_(kFrames) {
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = &cepstra_[i * width_];
  }
  ~PocketSphinxFrontEnd() override { fe_free(fe_); }
  PocketSphinxFrontEnd(const PocketSphinxFrontEnd&) = delete;
  PocketSphinxFrontEnd& operator=(const PocketSphinxFrontEnd&) = delete;

  size_t width() const override { return width_; }
  void startUtterance() override { fe_start_utt(fe_); }

  Status process(std::span<const int16_t> samples,
                 const std::function<void(std::span<const float>)>& frame) override {
    const int16* rest = samples.data();
    size_t left = samples.size();
    while (left > 0) {
      int32 frames = kFrames;
      const size_t before = left;
      clearEngineReport();
      if (fe_process_frames(fe_, &rest, &left, rows_.data(), &frames, nullptr) < 0) {
        return engineFailure("The speech engine's front end could not process the audio", engineReport());
      }
      for (int32 f = 0; f < frames; ++f) frame({rows_[static_cast<size_t>(f)], width_});
      if (left == before && frames == 0) break;  // the rest waits for a whole frame
    }
    return Status();
  }

  bool inSpeech() const override { return fe_get_vad_state(fe_) != 0; }

 private:
  static constexpr int32 kFrames = 64;  // output frames per call
  fe_t* const fe_;
  const size_t width_;
  std::vector<mfcc_t> cepstra_;
  std::vector<mfcc_t*> rows_;
};

class PocketSphinxEngine : public DecodingEngine {
 public:
  PocketSphinxEngine(ps_decoder_t* ps, int sampleRate) : ps_(ps), sampleRate_(sampleRate) {}
  ~PocketSphinxEngine() override { ps_free(ps_); }
  PocketSphinxEngine(const PocketSphinxEngine&) = delete;
  PocketSphinxEngine& operator=(const PocketSphinxEngine&) = delete;

  int sampleRate() const override { return sampleRate_; }
  int32_t prespeechFrames() const override { return cmd_ln_int32_r(ps_get_config(ps_), "-vad_prespeech"); }

  void startStream() override { ps_start_stream(ps_); }
  Status startUtterance() override {
    clearEngineReport();
    if (ps_start_utt(ps_) < 0) return engineFailure("The speech engine could not start an utterance", engineReport());
    return Status();
  }
  Status process(std::span<const int16_t> samples) override {
    clearEngineReport();
    if (ps_process_raw(ps_, samples.data(), samples.size(), FALSE, FALSE) < 0) {
      return engineFailure("The speech engine could not process the audio", engineReport());
    }
    return Status();
  }
  Status endUtterance() override {
    clearEngineReport();
    if (ps_end_utt(ps_) < 0) return engineFailure("The speech engine could not end an utterance", engineReport());
    return Status();
  }
  bool inSpeech() const override { return ps_get_in_speech(ps_) != 0; }
  std::string hypothesis() override {
    int32 score = 0;
    const char* text = ps_get_hyp(ps_, &score);
    return text ? std::string(text) : std::string();
  }

  // The words of the lattice's best path, as the hypothesis has them: the
  // engine's fillers (silence, noise, the utterance's start and end) are
  // left out.
  std::vector<double> wordConfidences() override {
    std::vector<double> confidences;
    logmath_t* logmath = ps_get_logmath(ps_);
    for (ps_seg_t* seg = ps_seg_iter(ps_); seg; seg = ps_seg_next(seg)) {
      const char* word = ps_seg_word(seg);
      if (isFiller(word)) continue;
      int32 acoustic = 0, language = 0, backoff = 0;
      const int32 posterior = ps_seg_prob(seg, &acoustic, &language, &backoff);
      confidences.push_back(std::clamp(logmath_exp(logmath, posterior), 0.0, 1.0));
    }
    return confidences;
  }

  // From the same best path: each word's acoustic score (the engine's
  // log-likelihood of its frames) beside the other words'.
  std::vector<double> wordFits() override {
    std::vector<double> scores;
    std::vector<int> frames;
    for (ps_seg_t* seg = ps_seg_iter(ps_); seg; seg = ps_seg_next(seg)) {
      const char* word = ps_seg_word(seg);
      if (isFiller(word)) continue;
      int start = 0, end = 0;
      ps_seg_frames(seg, &start, &end);
      int32 acoustic = 0, language = 0, backoff = 0;
      (void)ps_seg_prob(seg, &acoustic, &language, &backoff);
      scores.push_back(static_cast<double>(acoustic));
      frames.push_back(end - start + 1);
    }
    return relativeFits(scores, frames);
  }

  // For each word of the same best path, the words of the lattice's nodes
  // whose likeliest way out spans at least half of its frames and of their
  // own, with that way's posterior, summed by word (the engine's fillers left
  // out, a word's alternate pronunciations counted as the word).
  std::vector<std::vector<WordReading>> wordReadings() override {
    struct Span {
      int start, end;
    };
    std::vector<Span> spans;
    for (ps_seg_t* seg = ps_seg_iter(ps_); seg; seg = ps_seg_next(seg)) {
      const char* word = ps_seg_word(seg);
      if (isFiller(word)) continue;
      Span span{};
      ps_seg_frames(seg, &span.start, &span.end);
      spans.push_back(span);
    }
    ps_lattice_t* lattice = spans.empty() ? nullptr : ps_get_lattice(ps_);
    if (!lattice) return {};
    logmath_t* logmath = ps_get_logmath(ps_);
    std::vector<std::vector<WordReading>> readings(spans.size());
    for (ps_latnode_iter_t* it = ps_latnode_iter(lattice); it; it = ps_latnode_iter_next(it)) {
      ps_latnode_t* node = ps_latnode_iter_node(it);
      const char* word = ps_latnode_baseword(lattice, node);
      if (isFiller(word)) continue;
      int16 firstEnd = 0, lastEnd = 0;
      const int start = ps_latnode_times(node, &firstEnd, &lastEnd);
      ps_latlink_t* link = nullptr;
      const double posterior = std::clamp(logmath_exp(logmath, ps_latnode_prob(lattice, node, &link)), 0.0, 1.0);
      if (!link || posterior <= 0) continue;
      const int end = ps_latlink_times(link, nullptr);
      for (size_t i = 0; i < spans.size(); ++i) {
        const int overlap = std::min(end, spans[i].end) - std::max(start, spans[i].start) + 1;
        if (2 * overlap < spans[i].end - spans[i].start + 1 || 2 * overlap < end - start + 1) continue;
        auto same = std::find_if(readings[i].begin(), readings[i].end(),
                                 [&](const WordReading& r) { return r.word == word; });
        if (same == readings[i].end()) {
          readings[i].push_back({word, posterior});
        } else {
          same->posterior = std::min(1.0, same->posterior + posterior);
        }
      }
    }
    for (std::vector<WordReading>& at : readings) {
      std::stable_sort(at.begin(), at.end(),
                       [](const WordReading& a, const WordReading& b) { return a.posterior > b.posterior; });
    }
    return readings;
  }

  // From the same best path: the frames from the end of each word to the
  // start of the next, fillers and all.
  std::vector<double> wordGaps() override {
    std::vector<double> gaps;
    const int32 frameRate = cmd_ln_int32_r(ps_get_config(ps_), "-frate");
    if (frameRate <= 0) return gaps;
    int lastEnd = -1;
    for (ps_seg_t* seg = ps_seg_iter(ps_); seg; seg = ps_seg_next(seg)) {
      const char* word = ps_seg_word(seg);
      if (isFiller(word)) continue;
      int start = 0, end = 0;
      ps_seg_frames(seg, &start, &end);
      if (lastEnd >= 0) gaps.push_back(std::max(0, start - lastEnd - 1) / static_cast<double>(frameRate));
      lastEnd = end;
    }
    return gaps;
  }

  Status useLanguageModels(const std::string& generalModel, const DomainModelFiles& domain,
                           const ProjectNamesSource& names) override {
    return px::useLanguageModels(ps_, ps_get_config(ps_), generalModel, domain, names);
  }

  // The engine has no call to read and set its cepstral mean: it is in its
  // feature state.
  CepstralMean cepstralMean() const override {
    CepstralMean state;
    if (cmn_t* c = cmn()) {
      state.mean.assign(c->cmn_mean, c->cmn_mean + c->veclen);
      state.sum.assign(c->sum, c->sum + c->veclen);
      state.frames = c->nframe;
    }
    return state;
  }
  void setCepstralMean(const CepstralMean& state) override {
    cmn_t* c = cmn();
    if (!c || state.mean.size() != static_cast<size_t>(c->veclen) ||
        state.sum.size() != static_cast<size_t>(c->veclen)) {
      return;
    }
    std::copy(state.mean.begin(), state.mean.end(), c->cmn_mean);
    std::copy(state.sum.begin(), state.sum.end(), c->sum);
    c->nframe = state.frames;
  }

  StatusOr<std::unique_ptr<EngineFrontEnd>> makeFrontEnd() override {
    clearEngineReport();
    fe_t* fe = fe_init_auto_r(ps_get_config(ps_));
    if (!fe) return engineFailure("The speech engine's front end could not be set up", engineReport());
    return std::unique_ptr<EngineFrontEnd>(
        std::make_unique<PocketSphinxFrontEnd>(fe, static_cast<size_t>(fe_get_output_size(fe))));
  }

  std::vector<std::string> pronunciations(const std::string& word) override {
    std::vector<std::string> all;
    for (int n = 1;; ++n) {
      const std::string name = n == 1 ? word : word + "(" + std::to_string(n) + ")";
      char* phones = ps_lookup_word(ps_, name.c_str());
      if (!phones) break;
      all.push_back(phones);
      ckd_free(phones);
    }
    return all;
  }

  // The engine's front end and feature state do not depend on the search,
  // so a one-word grammar leaves them exactly as the language model would.
  Status setSkimming(bool skimming) override {
    clearEngineReport();
    if (skimming) {
      const char* current = ps_get_search(ps_);
      if (!current) return engineFailure("The speech engine has no search to skim in place of", engineReport());
      mainSearch_ = current;
      if (!skimSearchAdded_) {
        if (Status added = addSkimSearch(); !added.ok()) return added;
      }
      if (ps_set_search(ps_, kSkimSearch) < 0) {
        return engineFailure("The speech engine could not start skimming", engineReport());
      }
    } else if (ps_set_search(ps_, mainSearch_.c_str()) < 0) {
      return engineFailure("The speech engine could not stop skimming", engineReport());
    }
    return Status();
  }

 private:
  cmn_t* cmn() const {
    feat_t* features = ps_get_feat(ps_);
    return features ? features->cmn_struct : nullptr;
  }

  // Added on first use: live listening never skims.
  Status addSkimSearch() {
    const char* dictionary = cmd_ln_str_r(ps_get_config(ps_), "-dict");
    std::optional<std::string> word = dictionary ? firstWord(dictionary) : std::nullopt;
    if (!word) {
      return Status::error("The dictionary " + std::string(dictionary ? dictionary : "") +
                           " holds no word to skim with.");
    }
    fsg_model_t* grammar = fsg_model_init(kSkimSearch, ps_get_logmath(ps_), 1.0f, 2);
    if (!grammar) return engineFailure("The speech engine could not make a grammar to skim with", engineReport());
    grammar->start_state = 0;
    grammar->final_state = 1;
    fsg_model_trans_add(grammar, 0, 1, 0, fsg_model_word_add(grammar, word->c_str()));
    // The search holds its own reference.
    const bool added = ps_set_fsg(ps_, kSkimSearch, grammar) == 0;
    fsg_model_free(grammar);
    if (!added) return engineFailure("The speech engine could not add the search to skim with", engineReport());
    skimSearchAdded_ = true;
    return Status();
  }

  ps_decoder_t* const ps_;
  const int sampleRate_;
  bool skimSearchAdded_ = false;
  std::string mainSearch_;
};

}  // namespace

StatusOr<std::unique_ptr<DecodingEngine>> startEngine(const std::vector<std::string>& arguments) {
  routeEngineMessages();
  clearEngineReport();
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()),
                                    const_cast<char**>(argv.data()), FALSE);
  if (!config) return engineFailure("The speech engine's settings were refused", engineReport());
  ps_decoder_t* ps = ps_init(config);
  const int sampleRate = static_cast<int>(cmd_ln_float32_r(config, "-samprate"));
  cmd_ln_free_r(config);
  if (!ps) return engineFailure("The acoustic model or the dictionary could not be read", engineReport());
  return std::unique_ptr<DecodingEngine>(std::make_unique<PocketSphinxEngine>(ps, sampleRate));
}

}  // namespace px
