// A word the recogniser also held possible where it heard another: how the
// end-phrase rule learns that a negation may have been said before a phrase
// that was heard after some other word. Plain value; any thread.
#pragma once

#include <string>

namespace px {

struct WordReading {
  std::string word;
  // How likely the recogniser found the word there: its posterior
  // probability, 0 to 1.
  double posterior = 0;
  bool operator==(const WordReading&) const = default;
};

}  // namespace px
