// The punctuation model in the program's compact form, from the ARPA text
// the build makes of the punctuation training text:
//
//   px-punctuation-model MODEL.arpa OUT.lm
//
// The program reads the compact form at start-up without parsing text (see
// transcript/event_language_model.h). Given a compact form, it writes it
// again: bench/README.md times the reading that way. A model that cannot be read or is
// malformed is named on standard error, exit status 1, and nothing written.

#include <cstdio>
#include <fstream>
#include <string>

#include "transcript/event_language_model.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: px-punctuation-model MODEL.arpa OUT.lm\n");
    return 2;
  }
  px::StatusOr<px::EventLanguageModel> model = px::loadEventLanguageModel(argv[1]);
  if (!model.ok()) {
    std::fprintf(stderr, "%s\n", model.status().message().c_str());
    return 1;
  }
  const std::string bytes = model->binary();
  const std::string temporary = std::string(argv[2]) + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out || std::rename(temporary.c_str(), argv[2]) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "%s could not be written.\n", argv[2]);
    return 1;
  }
  return 0;
}
