/*
 * Builds the paths of a locale's engine files and domain files. `findModel` checks that its files
 * exist, while `domainModelFiles` just joins strings, so its paths may name nothing on disk.
 */
#include "recognizer/model_files.h"

#include <algorithm>

#include "platform/data_directory.h"

namespace px {

std::string defaultModelDirectory() { return PX_POCKETSPHINX_MODELDIR; }

std::optional<ModelFiles> findModel(const std::string& modelDirectory, const Locale& locale) {
  // Keeps slashes, dots and capitals out of the folder name: "en" and "us" give "en-us", but "US"
  // or an empty region finds no model.
  auto plain = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
  };
  if (!plain(locale.language) || !plain(locale.region)) return std::nullopt;
  const std::string name = locale.language + "-" + locale.region;
  const std::string folder = modelDirectory + "/" + name;
  // Filled by position, so the values must follow the order of the fields in `ModelFiles`.
  ModelFiles files{locale.identifier, name, folder, folder + "/" + name,
                   folder + "/" + name + ".lm.bin", folder + "/cmudict-" + name + ".dict"};
  if (!isDirectory(files.acousticModel) || !isRegularFile(files.languageModel) ||
      !isRegularFile(files.dictionary)) {
    return std::nullopt;
  }
  return files;
}

DomainModelFiles domainModelFiles(const std::string& dataDirectory, const std::string& localeName) {
  const std::string folder = dataDirectory + "/" + localeName;
  return {folder, folder + "/domain.lm.bin", folder + "/extra.dict", folder + "/words.dict",
          folder + "/names.lm.bin"};
}

}  // namespace px
