#include "recognizer/language_model-pocketsphinx.h"

#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/ngram_model.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace px {
namespace {

// Linear interpolation weights of the two models. Chosen by measurement
// (bench/trials/HISTORY.md): enough weight on the domain model that end phrases and
// commands win, enough on the general model that open dictation still works.
constexpr float kGeneralWeight = 0.5f;
constexpr float kDomainWeight = 0.5f;
constexpr const char* kSearchName = "px-domain";

// Adds each pronunciation of a dictionary file that the decoder does not
// know yet. An entry `word` or `word(N)` is one more pronunciation of
// `word`: it goes after the decoder's own (as `word(M)`, the next free
// number), unless the decoder has those phones for the word already.
bool addWords(ps_decoder_t* decoder, const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word, phone, phones;
    if (!(fields >> word)) continue;
    while (fields >> phone) phones += (phones.empty() ? "" : " ") + phone;
    if (phones.empty()) return false;
    const std::string base = word.substr(0, word.find('('));
    std::string name = base;
    bool known = false;
    for (int n = 2; !known; ++n) {
      char* had = ps_lookup_word(decoder, name.c_str());
      if (!had) break;
      known = phones == had;
      ckd_free(had);
      name = base + "(" + std::to_string(n) + ")";
    }
    if (!known && ps_add_word(decoder, name.c_str(), phones.c_str(), FALSE) < 0) return false;
  }
  return !in.bad();
}

// Whether every word of `model` can be said: each is known to the decoder,
// apart from the model's sentence marks and its unknown word. The engine
// reads a model file cut short without complaint (the missing n-grams and
// words come out as zeros and empty strings), so this is also how such a
// file is found out.
bool everyWordPronounced(ps_decoder_t* decoder, ngram_model_t* model) {
  const int32 words = static_cast<int32>(ngram_model_get_counts(model)[0]);
  if (words <= 0) return false;
  for (int32 id = 0; id < words; ++id) {
    const char* word = ngram_word(model, id);
    if (!word || !*word) return false;
    const std::string text(word);
    if (text == "<s>" || text == "</s>" || text == "<unk>" || text == "<UNK>") continue;
    char* phones = ps_lookup_word(decoder, word);
    if (!phones) return false;
    ckd_free(phones);
  }
  return true;
}

}  // namespace

DomainModelFiles domainModelFiles(const std::string& dataDirectory, const std::string& localeName) {
  const std::string folder = dataDirectory + "/" + localeName;
  return {folder + "/domain.lm.bin", folder + "/extra.dict"};
}

bool useLanguageModels(ps_decoder_t* decoder, cmd_ln_t* config, const std::string& generalModel,
                       const DomainModelFiles& domain) {
  if (!addWords(decoder, domain.dictionary)) return false;
  logmath_t* logmath = ps_get_logmath(decoder);
  ngram_model_t* models[2] = {
      ngram_model_read(config, generalModel.c_str(), NGRAM_AUTO, logmath),
      ngram_model_read(config, domain.languageModel.c_str(), NGRAM_AUTO, logmath)};
  if (!models[0] || !models[1] || !everyWordPronounced(decoder, models[1])) {
    for (ngram_model_t* model : models) {
      if (model) ngram_model_free(model);
    }
    return false;
  }
  char general[] = "general", specific[] = "domain";
  char* names[2] = {general, specific};
  const float32 weights[2] = {kGeneralWeight, kDomainWeight};
  // The set and the search each hold their own reference to what they use.
  ngram_model_t* set = ngram_model_set_init(config, models, names, weights, 2);
  for (ngram_model_t* model : models) ngram_model_free(model);
  if (!set) return false;
  const bool searching = ps_set_lm(decoder, kSearchName, set) == 0;
  ngram_model_free(set);
  return searching && ps_set_search(decoder, kSearchName) == 0;
}

}  // namespace px
