// Where a locale's speech model lives: the engine's model for it, in the
// folder of installed models, and the program's own domain model for it, in
// the program's data folder. Names only: these look at the file system to
// see that the files are there, and loading finds out whether they can be
// read.
//
// Any thread; nothing is kept between calls.
#pragma once

#include <optional>
#include <string>

#include "platform/text.h"

namespace px {

// A locale's model: the model folder holds one folder per language and
// region ("en-us"), with the acoustic model (a folder), the general language
// model and the dictionary in it.
struct ModelFiles {
  std::string localeIdentifier;  // as the user gave it, for messages
  std::string localeName;        // the engine's name for it, such as "en-us"
  std::string folder;            // the locale's folder
  std::string acousticModel;
  std::string languageModel;
  std::string dictionary;
};

// The folder of the engine's installed models (where its package puts them).
std::string defaultModelDirectory();

// The files of `locale`'s model under `modelDirectory`, or nothing when it
// has none: its language or region is missing or not plain lower-case
// letters and digits, or a file is not there.
std::optional<ModelFiles> findModel(const std::string& modelDirectory, const Locale& locale);

// The domain files of a locale, in the program's data folder.
struct DomainModelFiles {
  std::string folder;         // <data>/<locale>
  std::string languageModel;  // <data>/<locale>/domain.lm.bin
  std::string dictionary;     // <data>/<locale>/extra.dict
  // The engine's dictionary cut to the words the language models hold, which
  // the engine starts with in place of its own: a word no model holds is
  // never heard, and reading all of them is a good part of every start.
  std::string wordsDictionary;  // <data>/<locale>/words.dict
  // The places where a project's names stand, with their class
  // (project_names.h): used only with a project's names.
  std::string namesModel;     // <data>/<locale>/names.lm.bin
};
DomainModelFiles domainModelFiles(const std::string& dataDirectory, const std::string& localeName);

}  // namespace px
