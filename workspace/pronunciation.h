// Pronunciations, in the engine's phone set, for the words of names that the
// engine's dictionary lacks ("kwargs", "tokio"): from flite's CMU lexicon,
// and its letter-to-sound rules for a word the lexicon does not hold either.
// One backend (flite); made and used on one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace px {

struct WordPhones {
  std::string word;
  std::string phones;  // separated by single spaces
};

class Pronouncer {
 public:
  virtual ~Pronouncer() = default;
  // The phones of a lower-case word, such as "K W AA R G Z"; empty when
  // there are none.
  virtual std::string pronounce(std::string_view word) = 0;
};

std::unique_ptr<Pronouncer> makePronouncer();

// Flite's phones ("k", "w", "aa1", "ax0", "pau") in the engine's set: upper
// case, without stress, its reduced vowels as the engine writes them (ax
// "AH", axr "ER"), pauses left out. Empty when a phone is not in the set.
std::string enginePhones(const std::vector<std::string>& flitePhones);

}  // namespace px
