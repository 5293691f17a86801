// Where a locale's model is found: the folder of each language and region
// under the model folder, with its acoustic model, general language model and
// dictionary; nothing when a name is not plain or a file is missing. And the
// domain model's files in the program's data folder.

#include "recognizer/model_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/data_directory.h"
#include "platform/text.h"
#include "tests/test_util.h"

namespace px {
namespace {

namespace fs = std::filesystem;

// A model folder for `name` ("en-us") under `root`, with every file there.
void makeModel(const std::string& root, const std::string& name) {
  // Makes both levels at once; the inner folder stands for the acoustic model, and for "en-us" it
  // is root/en-us/en-us. It can stay empty, and the files below can hold dummy text, because the
  // complete case is found with just these.
  fs::create_directories(root + "/" + name + "/" + name);
  std::ofstream(root + "/" + name + "/" + name + ".lm.bin") << "lm";
  std::ofstream(root + "/" + name + "/cmudict-" + name + ".dict") << "dict";
}

// Each case starts from a whole en-us model, applies its damage and then looks the locale up. The
// first six cases leave the files alone and vary the locale; the last four keep en-US and spoil
// one of the three parts.
TEST(ModelFiles, FindsTheFilesOfALocaleOrNothing) {
  struct Case {
    const char* name;
    Locale locale;
    std::function<void(const std::string& root)> damage;  // after en-us is made
    bool found;
  };
  const Case cases[] = {
      {"a complete model", {"en-US", "en", "us"}, [](const std::string&) {}, true},
      {"no model for the locale", {"de-DE", "de", "de"}, [](const std::string&) {}, false},
      {"no region", {"en", "en", ""}, [](const std::string&) {}, false},
      {"no language", {"-US", "", "us"}, [](const std::string&) {}, false},
      {"a name that climbs out", {"../x", "..", "us"}, [](const std::string&) {}, false},
      {"upper case as given", {"EN-US", "EN", "US"}, [](const std::string&) {}, false},
      {"no acoustic model",
       {"en-US", "en", "us"},
       [](const std::string& root) { fs::remove_all(root + "/en-us/en-us"); },
       false},
      {"an acoustic model that is a file",
       {"en-US", "en", "us"},
       [](const std::string& root) {
         // The folder has to go first, since a file cannot be opened for writing under the name of
         // an existing folder.
         fs::remove_all(root + "/en-us/en-us");
         std::ofstream(root + "/en-us/en-us") << "x";
       },
       false},
      {"no language model",
       {"en-US", "en", "us"},
       [](const std::string& root) { fs::remove(root + "/en-us/en-us.lm.bin"); },
       false},
      {"a dictionary that is a folder",
       {"en-US", "en", "us"},
       [](const std::string& root) {
         // Likewise, the file must be removed before a folder can take its name. The path then
         // exists but is not a regular file, which must count as missing.
         fs::remove(root + "/en-us/cmudict-en-us.dict");
         fs::create_directories(root + "/en-us/cmudict-en-us.dict");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that one case's damage cannot reach the next.
    test::ScratchDir root;
    makeModel(root.path(), "en-us");
    c.damage(root.path());
    const std::optional<ModelFiles> model = findModel(root.path(), c.locale);
    // A wrong result ends the whole test here, so the cases after it are not tried.
    ASSERT_EQ(model.has_value(), c.found);
    if (!model) continue;
    const std::string folder = root.path() + "/en-us";
    // The identifier keeps the case it was given in, while the name joins language and region:
    // "en" and "us" give "en-us", which is also the folder's name.
    EXPECT_EQ(model->localeIdentifier, "en-US");
    EXPECT_EQ(model->localeName, "en-us");
    EXPECT_EQ(model->folder, folder);
    EXPECT_EQ(model->acousticModel, folder + "/en-us");
    EXPECT_EQ(model->languageModel, folder + "/en-us.lm.bin");
    EXPECT_EQ(model->dictionary, folder + "/cmudict-en-us.dict");
  }
}

TEST(ModelFiles, TheDomainModelIsInTheLocalesFolderOfTheDataFolder) {
  // The test creates none of these files: the result is a plain struct, not an optional, and only
  // the paths are compared.
  const DomainModelFiles domain = domainModelFiles("/opt/px/share/px-listen", "en-us");
  EXPECT_EQ(domain.folder, "/opt/px/share/px-listen/en-us");
  EXPECT_EQ(domain.languageModel, "/opt/px/share/px-listen/en-us/domain.lm.bin");
  EXPECT_EQ(domain.dictionary, "/opt/px/share/px-listen/en-us/extra.dict");
  EXPECT_EQ(domain.wordsDictionary, "/opt/px/share/px-listen/en-us/words.dict");
}

TEST(ModelFiles, TheInstalledModelsAreFound) {
  EXPECT_EQ(defaultModelDirectory(), PX_POCKETSPHINX_MODELDIR);
  // Needs the en-US model to be installed on the machine that runs the test, unlike the cases
  // above, which make their own.
  EXPECT_TRUE(findModel(defaultModelDirectory(), makeLocale("en-US")).has_value());
}

TEST(ModelFiles, FoldersAndRegularFilesAreToldApart) {
  test::ScratchDir root;
  std::ofstream(root.file("file")) << "x";
  fs::create_directories(root.file("folder"));
  fs::create_symlink(root.file("folder"), root.file("link to folder"));
  fs::create_symlink(root.file("file"), root.file("link to file"));
  struct Case {
    // Serves both as the trace label and as the file name looked up in the scratch folder.
    const char* name;
    bool directory, regular;
  };
  // Links are followed, so each counts as what it points to, and a missing path is neither kind.
  const Case cases[] = {{"file", false, true},          {"folder", true, false},
                        {"link to folder", true, false}, {"link to file", false, true},
                        {"missing", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isDirectory(root.file(c.name)), c.directory);
    EXPECT_EQ(isRegularFile(root.file(c.name)), c.regular);
  }
}

}  // namespace
}  // namespace px
