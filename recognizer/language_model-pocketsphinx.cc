#include "recognizer/language_model-pocketsphinx.h"

#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

// The phones the decoder has for `word` first, or none.
std::string firstPhones(ps_decoder_t* decoder, const std::string& word) {
  char* phones = ps_lookup_word(decoder, word.c_str());
  if (!phones) return {};
  std::string out(phones);
  ckd_free(phones);
  return out;
}

// The log10 probability of `way`'s words in a row, as ordinary speech: each
// word after the ones before it (two at most), in the interpolation of the
// general and the domain model with their own weights; minus infinity when
// a word is in neither.
double ordinaryLog10(ngram_model_t* const* models, logmath_t* logmath, const std::string& way) {
  std::vector<std::string> words;
  for (size_t i = 0; i < way.size();) {
    size_t end = way.find(' ', i);
    if (end == std::string::npos) end = way.size();
    if (end > i) words.push_back(way.substr(i, end - i));
    i = end + 1;
  }
  const float weights[2] = {kLanguageModelWeights.general, kLanguageModelWeights.domain};
  double total = 0;
  for (size_t k = 0; k < words.size(); ++k) {
    double probability = 0;
    for (int m = 0; m < 2; ++m) {
      ngram_model_t* model = models[m];
      const auto known = [model](int32 id) { return id != NGRAM_INVALID_WID && id != ngram_unknown_wid(model); };
      const int32 word = ngram_wid(model, words[k].c_str());
      if (!known(word)) continue;
      int32 history[2];
      int32 before = 0;
      for (size_t h = k; h > 0 && before < 2; --h) {
        const int32 earlier = ngram_wid(model, words[h - 1].c_str());
        if (!known(earlier)) break;
        history[before++] = earlier;
      }
      int32 used = 0;
      probability += weights[m] * logmath_exp(logmath, ngram_ng_prob(model, word, history, before, &used));
    }
    if (probability <= 0) return -std::numeric_limits<double>::infinity();
    total += std::log10(probability);
  }
  return total;
}

size_t phonesIn(const std::string& phones) {
  return phones.empty() ? 0 : 1 + static_cast<size_t>(std::count(phones.begin(), phones.end(), ' '));
}

// Adds each name of `names` to the dictionary as one word, spelt as the name
// and pronounced as each of its ways (its alternates, "name(2)", the later
// ways); returns the names added, most likely first. A name the dictionary
// holds already is left as it is, and so is a way an earlier name is said
// the same way: the first name keeps it; a way that does not stand apart
// from ordinary speech (`standsApart` among as many names as are offered,
// as the two ordinary `models` find it) is left out. The engine's failure
// to add one is no failure of the load, only a name fewer.
std::vector<std::string> addNames(ps_decoder_t* decoder, const ProjectNames& names, ngram_model_t* const* models) {
  logmath_t* logmath = ps_get_logmath(decoder);
  std::unordered_map<std::string, std::string> newWords;
  for (const Pronunciation& word : names.pronunciations) newWords.emplace(word.word, word.phones);
  std::unordered_map<std::string, std::string> known;  // the dictionary's words asked for
  const auto phonesOf = [&](const std::string& word) -> std::string {
    auto found = known.find(word);
    if (found != known.end()) return found->second;
    std::string phones = firstPhones(decoder, word);
    if (phones.empty()) {
      auto added = newWords.find(word);
      if (added != newWords.end()) phones = added->second;
    }
    return known.emplace(word, std::move(phones)).first->second;
  };
  std::vector<std::string> added;
  std::unordered_set<std::string> saidBefore;  // phones
  const size_t offered = names.names.size();
  for (const ProjectName& name : names.names) {
    if (!canBeEngineWord(name.name) || !firstPhones(decoder, name.name).empty()) continue;
    int entries = 0;
    for (const std::string& way : name.ways) {
      const std::string phones = phonesOfWay(way, phonesOf);
      if (phones.empty() || !standsApart(phonesIn(phones), ordinaryLog10(models, logmath, way), offered)) {
        continue;
      }
      if (!saidBefore.insert(phones).second) continue;
      const std::string entry = entries == 0 ? name.name : name.name + "(" + std::to_string(entries + 1) + ")";
      clearEngineReport();
      if (ps_add_word(decoder, entry.c_str(), phones.c_str(), FALSE) >= 0) ++entries;
    }
    if (entries > 0) added.push_back(name.name);
  }
  return added;
}

// Fills the names model's class with `names`, each as likely as the next.
Status fillNameClass(ngram_model_t* model, const std::vector<std::string>& names, const std::string& path) {
  std::vector<char*> words;
  for (const std::string& name : names) words.push_back(const_cast<char*>(name.c_str()));
  const std::vector<float32> weights(names.size(), 1.0f / static_cast<float32>(names.size()));
  clearEngineReport();
  if (ngram_model_add_class(model, kNameClass, 1.0f, words.data(), weights.data(),
                            static_cast<int32>(words.size())) < 0) {
    return engineFailure("The names could not be given to the language model " + path, engineReport());
  }
  return Status();
}

// Whether every word of `model` can be said: each is known to the decoder,
// apart from the model's sentence marks and its unknown word (and the names
// model's class, which the project's names fill). The engine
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
    if (!needsPronunciation(word) || std::string_view(word) == kNameClass) continue;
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
                         const DomainModelFiles& domain, const ProjectNamesSource& names) {
  if (Status added = addWords(decoder, domain.dictionary); !added.ok()) return added;
  logmath_t* logmath = ps_get_logmath(decoder);
  Status failure;
  std::vector<ngram_model_t*> models = {readModel(config, generalModel, logmath, failure),
                                        readModel(config, domain.languageModel, logmath, failure)};
  if (failure.ok()) failure = everyWordPronounced(decoder, models[1], domain.languageModel);
  // Added before any search exists, the names go into the dictionary only;
  // the names model's class is what makes them likely.
  std::vector<std::string> added;
  if (failure.ok() && names) {
    if (std::optional<ProjectNames> given = names()) added = addNames(decoder, *given, models.data());
  }
  if (failure.ok() && !added.empty()) models.push_back(readModel(config, domain.namesModel, logmath, failure));
  if (failure.ok() && models.size() > 2) failure = everyWordPronounced(decoder, models[2], domain.namesModel);
  if (failure.ok() && models.size() > 2) failure = fillNameClass(models[2], added, domain.namesModel);
  if (!failure.ok()) {
    for (ngram_model_t* model : models) {
      if (model) ngram_model_free(model);
    }
    return failure;
  }
  char general[] = "general", specific[] = "domain", projectNames[] = "names";
  char* modelNames[3] = {general, specific, projectNames};
  const float32 kept = models.size() > 2 ? 1.0f - kNamesModelWeight : 1.0f;
  const float32 weights[3] = {kLanguageModelWeights.general * kept, kLanguageModelWeights.domain * kept,
                              kNamesModelWeight};
  // The set and the search each hold their own reference to what they use.
  clearEngineReport();
  ngram_model_t* set = ngram_model_set_init(config, models.data(), modelNames, weights,
                                            static_cast<int32>(models.size()));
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
