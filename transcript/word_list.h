// A fixed list of words, as the transcript step's rules keep them (the words
// after which a number is read, those that leave a clause open, ...), and
// whether a word is among them. Pure; any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace px {

template <size_t N>
using WordList = std::array<std::string_view, N>;

template <size_t N>
bool among(const WordList<N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace px
