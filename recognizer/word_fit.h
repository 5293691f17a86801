// How well each word of an utterance fits the sound it was heard in, beside
// the utterance's other words.
//
// The engine scores each word's frames against its acoustic model, as a
// log-likelihood (at most 0; the more negative, the worse the sound
// matches). A word that the language model pulled in where the sound says
// something else (the end of "folder" heard as "over") fits its frames worse
// than the words around it, while a word that was said fits them about as
// well, or better. Noise lowers every word's score alike, so a word is
// judged against its own utterance's other words, not against a fixed
// level.
//
// Pure: any thread.
#pragma once

#include <span>
#include <vector>

namespace px {

// For each word, its score per frame over the score per frame of all the
// other words together: above 1 the word fits its frames worse than they
// fit theirs. 1 where there is nothing to compare it with (no other word,
// or no frames, or others that fit perfectly). `scores` are the words'
// acoustic log-likelihoods, `frames` how many frames each spans; empty when
// the two differ in length.
std::vector<double> relativeFits(std::span<const double> scores, std::span<const int> frames);

}  // namespace px
