#include "recognizer/language_model-pocketsphinx.h"

#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/ngram_model.h>

#include <vector>

#include "recognizer/dictionary_file.h"
#include "recognizer/engine_log-pocketsphinx.h"
#include "recognizer/engine_message.h"
#include "recognizer/engine_settings.h"

namespace px {
namespace {

constexpr const char* kSearchName = "px-domain";

// Adds each pronunciation of a dictionary file that the decoder does not
// know yet. An entry `word` or `word(N)` is one more pronunciation of
// `word`: it goes after the decoder's own (as `word(M)`, the next free
// number), unless the decoder has those phones for the word already.
Status addWords(ps_decoder_t* decoder, const std::string& path) {
  StatusOr<std::vector<Pronunciation>> words = readPronunciations(path);
  if (!words.ok()) return words.status();
  for (const Pronunciation& word : *words) {
    const std::string base = word.word.substr(0, word.word.find('('));
    std::string name = base;
    bool known = false;
    for (int n = 2; !known; ++n) {
      char* had = ps_lookup_word(decoder, name.c_str());
      if (!had) break;
      known = word.phones == had;
      ckd_free(had);
      name = base + "(" + std::to_string(n) + ")";
    }
    if (known) continue;
    clearEngineReport();
    if (ps_add_word(decoder, name.c_str(), word.phones.c_str(), FALSE) < 0) {
      return engineFailure("The word \"" + word.word + "\" of the dictionary " + path +
                               " could not be added",
                           engineReport());
    }
  }
  return Status();
}

// Whether every word of `model` can be said: each is known to the decoder,
// apart from the model's sentence marks and its unknown word. The engine
// reads a model file cut short without complaint (the missing n-grams and
// words come out as zeros and empty strings), so this is also how such a
// file is found out.
Status everyWordPronounced(ps_decoder_t* decoder, ngram_model_t* model, const std::string& path) {
  const Status cutShort = Status::error("The language model " + path + " is damaged or cut short.");
  const int32 words = static_cast<int32>(ngram_model_get_counts(model)[0]);
  if (words <= 0) return cutShort;
  for (int32 id = 0; id < words; ++id) {
    const char* word = ngram_word(model, id);
    if (!word || !*word) return cutShort;
    if (!needsPronunciation(word)) continue;
    char* phones = ps_lookup_word(decoder, word);
    if (!phones) {
      return Status::error("The language model " + path + " holds the word \"" + std::string(word) +
                           "\", which no dictionary pronounces.");
    }
    ckd_free(phones);
  }
  return Status();
}

ngram_model_t* readModel(cmd_ln_t* config, const std::string& path, logmath_t* logmath, Status& failure) {
  clearEngineReport();
  ngram_model_t* model = ngram_model_read(config, path.c_str(), NGRAM_AUTO, logmath);
  if (!model && failure.ok()) {
    failure = engineFailure("The language model " + path + " could not be read", engineReport());
  }
  return model;
}

}  // namespace

Status useLanguageModels(ps_decoder_t* decoder, cmd_ln_t* config, const std::string& generalModel,
                         const DomainModelFiles& domain) {
  if (Status added = addWords(decoder, domain.dictionary); !added.ok()) return added;
  logmath_t* logmath = ps_get_logmath(decoder);
  Status failure;
  ngram_model_t* models[2] = {readModel(config, generalModel, logmath, failure),
                              readModel(config, domain.languageModel, logmath, failure)};
  if (failure.ok()) failure = everyWordPronounced(decoder, models[1], domain.languageModel);
  if (!failure.ok()) {
    for (ngram_model_t* model : models) {
      if (model) ngram_model_free(model);
    }
    return failure;
  }
  char general[] = "general", specific[] = "domain";
  char* names[2] = {general, specific};
  const float32 weights[2] = {kLanguageModelWeights.general, kLanguageModelWeights.domain};
  // The set and the search each hold their own reference to what they use.
  clearEngineReport();
  ngram_model_t* set = ngram_model_set_init(config, models, names, weights, 2);
  for (ngram_model_t* model : models) ngram_model_free(model);
  if (!set) return engineFailure("The language models could not be combined", engineReport());
  const bool searching = ps_set_lm(decoder, kSearchName, set) == 0;
  ngram_model_free(set);
  if (!searching || ps_set_search(decoder, kSearchName) != 0) {
    return engineFailure("The language models could not be made the search", engineReport());
  }
  return Status();
}

}  // namespace px
