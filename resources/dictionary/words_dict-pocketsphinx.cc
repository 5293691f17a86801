// The build's cut of the engine's dictionary: the entries (alternates
// included) of the words that the language models hold, in the
// dictionary's order:
//
//   px-words-dict OUT.dict DICTIONARY MODEL...
//
// The engine reads its whole dictionary at every start, and a word that no
// language model holds can never be heard, so the program starts the engine
// with this cut instead; the words it lacks that a workspace's names need
// get their pronunciations as new words do. A model or dictionary that cannot
// be read is named on standard error, exit status 1, and nothing written.

#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "recognizer/dictionary_file.h"

namespace {

// Every word of the model at `path`, or false when it cannot be read.
bool addModelWords(const char* path, logmath_t* logmath, std::unordered_set<std::string>& words) {
  ngram_model_t* model = ngram_model_read(nullptr, path, NGRAM_AUTO, logmath);
  if (!model) return false;
  const int32 count = static_cast<int32>(ngram_model_get_counts(model)[0]);
  for (int32 id = 0; id < count; ++id) {
    if (const char* word = ngram_word(model, id)) words.insert(word);
  }
  ngram_model_free(model);
  return count > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: px-words-dict OUT.dict DICTIONARY MODEL...\n");
    return 2;
  }
  err_set_logfp(nullptr);
  logmath_t* logmath = logmath_init(1.0001, 0, 0);
  std::unordered_set<std::string> words;
  for (int i = 3; i < argc; ++i) {
    if (!addModelWords(argv[i], logmath, words)) {
      std::fprintf(stderr, "The language model %s could not be read.\n", argv[i]);
      return 1;
    }
  }
  logmath_free(logmath);
  px::StatusOr<std::vector<px::Pronunciation>> entries = px::readPronunciations(argv[2]);
  if (!entries.ok()) {
    std::fprintf(stderr, "%s\n", entries.status().message().c_str());
    return 1;
  }
  const std::string out = argv[1], partial = out + ".tmp";
  {
    std::ofstream file(partial, std::ios::binary | std::ios::trunc);
    for (const px::Pronunciation& entry : *entries) {
      if (words.count(entry.word.substr(0, entry.word.find('(')))) file << entry.word << ' ' << entry.phones << '\n';
    }
    if (!file.flush()) {
      std::fprintf(stderr, "The dictionary %s could not be written.\n", out.c_str());
      return 1;
    }
  }
  if (std::rename(partial.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "The dictionary %s could not be written.\n", out.c_str());
    return 1;
  }
  return 0;
}
