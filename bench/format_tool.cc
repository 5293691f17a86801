// The transcript step on its own, for benches: each line of standard input
// (words as the recogniser writes them) is formatted with the installed-
// layout lexicon and written on its own line of standard output.
//
//   px-format LEXICON.tsv                   format each line of stdin
//   px-format LEXICON.tsv --repeat N FILE   format each line of FILE N times,
//                                           print it once
//
// --repeat lets a timing tool (hyperfine) measure the cost of one call as the
// run's time over N. A bench tool: built on request (`cmake --build BUILD
// --target px-format`), not installed.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "transcript/lexicon.h"
#include "transcript/transcript_format.h"
#include "turn/end_phrase.h"

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 5 && std::string(argv[2]) == "--repeat")) {
    std::fprintf(stderr, "usage: px-format LEXICON.tsv [--repeat N FILE] < LINES\n");
    return 2;
  }
  const long repeat = argc == 5 ? std::strtol(argv[3], nullptr, 10) : 1;
  std::ifstream file;
  if (argc == 5) file.open(argv[4]);
  std::istream& in = argc == 5 ? file : std::cin;
  px::StatusOr<px::Lexicon> lexicon = px::loadLexicon(argv[1], px::kEndPhrases);
  if (!lexicon.ok()) {
    std::fprintf(stderr, "%s\n", lexicon.status().message().c_str());
    return 1;
  }
  std::string line;
  volatile size_t sink = 0;  // keeps the repeated calls
  while (std::getline(in, line)) {
    std::string written;
    for (long k = 0; k < repeat; ++k) {
      written = px::formatTranscript(line, *lexicon);
      sink = sink + written.size();
    }
    std::cout << written << '\n';
  }
  return 0;
}
