/*
 * Splits dictionary lines on white space, opening the file anew on each call; the full read
 * reports failures, while the two lighter lookups treat an unreadable file as one without words.
 */
#include "recognizer/dictionary_file.h"

#include <fstream>
#include <sstream>

namespace px {

StatusOr<std::vector<Pronunciation>> readPronunciations(const std::string& path) {
  std::ifstream in(path);
  if (!in) return Status::error("The dictionary " + path + " could not be read.");
  std::vector<Pronunciation> words;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word, phone, phones;
    if (!(fields >> word)) continue;
    while (fields >> phone) phones += (phones.empty() ? "" : " ") + phone;
    if (phones.empty()) {
      return Status::error("The dictionary " + path + " gives the word \"" + word + "\" no phones.");
    }
    words.push_back({word, phones});
  }
  // getline ends the loop alike at the end of the file and on a read error; without this check a
  // list cut short would pass as whole.
  if (in.bad()) return Status::error("The dictionary " + path + " could not be read to its end.");
  return words;
}

std::unordered_set<std::string> dictionaryWords(const std::string& path) {
  std::unordered_set<std::string> words;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos) continue;
    // Stopping at the bracket folds alternates together: "read(2) R EH D" gives begin 0 and end 4,
    // so "read".
    size_t end = line.find_first_of(" \t(", begin);
    if (end == std::string::npos) end = line.size();
    words.emplace(line, begin, end - begin);
  }
  return words;
}

std::optional<std::string> firstWord(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string word;
    if (fields >> word) return word;
  }
  return std::nullopt;
}

bool needsPronunciation(const std::string& word) {
  // The match is exact, case included; only the unknown word is accepted in two spellings.
  return word != "<s>" && word != "</s>" && word != "<unk>" && word != "<UNK>";
}

}  // namespace px
