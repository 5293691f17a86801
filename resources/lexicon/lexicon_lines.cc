// The build's reading of the coding lexicon: the file parsed by the
// program's own parser (transcript/lexicon.h), so that the build and the
// program take the same terms and refuse the same mistakes, written as one
// JSON object a term for the build's Python (resources/lexicon/lexicon.py):
//
//   px-lexicon-lines LEXICON.tsv OUT.jsonl
//
// {"line":"12","token":"json","written":"JSON","kinds":"format,ext",
//  "spoken":"jay son | J S O N"}, in the file's order. A malformed lexicon is
// named with its line on standard error, exit status 1, and nothing written.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/json.h"
#include "transcript/lexicon.h"
#include "turn/end_phrase.h"

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: px-lexicon-lines LEXICON.tsv OUT.jsonl\n");
    return 2;
  }
  px::StatusOr<px::Lexicon> lexicon = px::loadLexicon(argv[1], px::kEndPhrases);
  if (!lexicon.ok()) {
    std::fprintf(stderr, "%s\n", lexicon.status().message().c_str());
    return 1;
  }
  std::vector<const px::LexiconTerm*> inOrder;
  for (const px::LexiconTerm& term : lexicon->terms) inOrder.push_back(&term);
  std::sort(inOrder.begin(), inOrder.end(),
            [](const px::LexiconTerm* a, const px::LexiconTerm* b) { return a->line < b->line; });
  std::string text;
  for (const px::LexiconTerm* term : inOrder) {
    px::StatusOr<std::string> line = px::serializeJson({{"line", std::to_string(term->line)},
                                                        {"token", term->token},
                                                        {"written", term->written},
                                                        {"kinds", joined(term->kinds, ",")},
                                                        {"spoken", joined(term->spoken, " | ")}});
    if (!line.ok()) {
      std::fprintf(stderr, "%s\n", line.status().message().c_str());
      return 1;
    }
    text += *line + "\n";
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s could not be written\n", argv[2]);
    return 1;
  }
  return 0;
}
