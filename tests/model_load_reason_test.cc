// A speech model that cannot be loaded is named in the error with the reason:
// the file that could not be read and what the engine reported about it, on
// real model files, damaged copies of the installed ones. Through the
// recogniser (whose worker loads the model, and whose engine may stop for
// good while it does), and through loading a decoder with a damaged domain
// model in a data folder of the test's.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "platform/data_directory.h"
#include "platform/text.h"
#include "recognizer/engine_decoder.h"
#include "recognizer/speech_recognizer.h"
#include "tests/test_util.h"

namespace px {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A copy of the installed en-US model under `scratch` (links to its files),
// its folder "<scratch>/model/en-us"; `damage` then changes the copy.
std::string linkedModelCopy(const test::ScratchDir& scratch, const std::function<void(const fs::path&)>& damage) {
  const fs::path installed = fs::path(defaultModelDirectory()) / "en-us";
  const fs::path copy = fs::path(scratch.file("model")) / "en-us";
  // The nested folder is made as a real directory, and its parents with it, because the links
  // below need a place to go and the damage must be able to remove single entries.
  fs::create_directories(copy / "en-us");
  for (const auto& entry : fs::directory_iterator(installed)) {
    // Directories are passed over here. Linking the inner "en-us" folder as a whole would make
    // every change inside it a change to the installed model.
    if (entry.is_regular_file()) fs::create_symlink(entry.path(), copy / entry.path().filename());
  }
  for (const auto& entry : fs::directory_iterator(installed / "en-us")) {
    fs::create_symlink(entry.path(), copy / "en-us" / entry.path().filename());
  }
  // The damage comes last, when every link is in place. What is returned is the folder above the
  // locale's, the form in which the recogniser takes its models.
  damage(copy);
  return scratch.file("model");
}

// The old entry must go first: in a linked copy, opening the path for writing would follow the
// link and overwrite the installed model's file. Removing a link leaves its target alone.
void replaceWith(const fs::path& file, const std::string& content) {
  fs::remove(file);
  std::ofstream(file) << content;
}

// The error a file task on the recogniser for the models under `models`
// ends with.
std::string recognizerError(const std::string& models) {
  // A damaged model has to come back as the error of the task. If it reaches this callback
  // instead, the test fails, even when the task's message is right.
  std::shared_ptr<SpeechRecognizer> recognizer =
      makeSpeechRecognizer(makeLocale("en-US"), models, [](const Status& status) {
        ADD_FAILURE() << "the recogniser's thread failed: " << status.message();
      });
  if (!recognizer) return "no recogniser";
  // Both objects are shared with the callback, so an answer that comes after the wait below has
  // given up still finds a live promise. A promise takes one value and throws on a second, so
  // call_once keeps the first answer and drops later ones.
  auto message = std::make_shared<std::promise<std::string>>();
  auto delivered = std::make_shared<std::once_flag>();
  recognizer->startTask(std::make_shared<FileRequest>("/usr/share/pocketsphinx/test/data/cards/001.wav"),
                        [message, delivered](std::optional<RecognitionResult> result,
                                             std::optional<RecognitionError> error) {
                          std::call_once(*delivered, [&] {
                            // An error goes before a result. The other two texts cannot begin like
                            // the expected message, so a model that loads after all shows up in
                            // the failure output as what was heard.
                            message->set_value(error    ? error->status.message()
                                               : result ? "result: " + result->bestTranscription
                                                        : "nothing");
                          });
                        });
  // Taking the future after the task has started loses nothing: a value set earlier waits in the
  // promise's shared state.
  std::future<std::string> got = message->get_future();
  // Without the limit, a worker that never answers would hang the whole test in get().
  if (got.wait_for(60s) != std::future_status::ready) return "no answer";
  return got.get();
}

TEST(ModelLoadReason, TheRecognisersErrorSaysWhichModelFileFailedAndWhy) {
  const std::optional<std::string> data = programDataDirectory();
  ASSERT_TRUE(data);
  struct Case {
    const char* name;
    // Receives the copy's locale folder, "<scratch>/model/en-us", so the acoustic model's files
    // are one more "en-us" down and the language model lies directly in it.
    std::function<void(const fs::path& locale)> damage;
    std::function<std::string(const std::string& folder)> reason;  // after "from <folder>"
  };
  // When the engine stops, the message goes on right after the model's folder. In the other two
  // cases the engine returns, and the message also names the program's data folder before it gives
  // the reason.
  const Case cases[] = {
      {"a damaged acoustic model: the engine stops",
       [](const fs::path& locale) { replaceWith(locale / "en-us" / "mdef", "not a model\n"); },
       [](const std::string&) { return ". The speech engine stopped, reporting \"Version error"; }},
      {"an acoustic model without its means",
       [](const fs::path& locale) { fs::remove(locale / "en-us" / "means"); },
       [&](const std::string&) {
         return " and " + *data + "/en-us. The acoustic model or the dictionary could not be read: the speech "
                "engine reported \"No mean/var/tmat files";
       }},
      {"a damaged language model",
       [](const fs::path& locale) { replaceWith(locale / "en-us.lm.bin", "not a model\n"); },
       [&](const std::string& folder) {
         return " and " + *data + "/en-us. The language model " + folder +
                "/en-us.lm.bin could not be read: the speech engine reported \"";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir scratch;
    const std::string models = linkedModelCopy(scratch, c.damage);
    const std::string folder = models + "/en-us";
    // For the first case this makes: The speech model for "en-US" could not be loaded from
    // <scratch>/model/en-us. The speech engine stopped, reporting "Version error
    const std::string expected =
        "The speech model for \"en-US\" could not be loaded from " + folder + c.reason(folder);
    const std::string error = recognizerError(models);
    // Only the beginning is compared, since the rest of the engine's report is not fixed here. A
    // message shorter than expected fails as well, because substr then returns all of it.
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
  }
}

// Here the speech model is the installed one, undamaged, and only the data folder is a copy. The
// decoder is loaded directly, so the error is read from the returned status and no worker thread
// is involved.
TEST(ModelLoadReason, ADamagedDomainModelIsNamedWithWhatIsWrongWithIt) {
  const std::optional<std::string> installedData = programDataDirectory();
  ASSERT_TRUE(installedData);
  const std::string domain = *installedData + "/en-us";
  const std::optional<ModelFiles> model = findModel(defaultModelDirectory(), makeLocale("en-US"));
  ASSERT_TRUE(model);
  struct Case {
    const char* name;
    std::function<void(const std::string& locale)> damage;
    std::function<std::string(const std::string& locale)> reason;
  };
  // The file named is not always the one damaged: with words.dict replaced, it is the domain model
  // that is reported, for holding a word the dictionary lacks.
  const Case cases[] = {
      {"a word without phones",
       [](const std::string& locale) { replaceWith(locale + "/extra.dict", "pellix\n"); },
       [](const std::string& locale) {
         return "The dictionary " + locale + "/extra.dict gives the word \"pellix\" no phones.";
       }},
      {"no extra dictionary", [](const std::string& locale) { fs::remove(locale + "/extra.dict"); },
       [](const std::string& locale) { return "The dictionary " + locale + "/extra.dict could not be read."; }},
      {"a domain model that is not one",
       [](const std::string& locale) { replaceWith(locale + "/domain.lm.bin", "these are not n-grams\n"); },
       [](const std::string& locale) {
         return "The language model " + locale + "/domain.lm.bin could not be read: the speech engine reported \"";
       }},
      {"a dictionary without the models' words",
       [](const std::string& locale) { replaceWith(locale + "/words.dict", "not a model\n"); },
       [](const std::string& locale) {
         return "The language model " + locale + "/domain.lm.bin holds the word \"";
       }},
      {"no dictionary for the engine", [](const std::string& locale) { fs::remove(locale + "/words.dict"); },
       [](const std::string&) { return "The acoustic model or the dictionary could not be read: the speech engine reported \""; }},
      {"a domain model missing its last words",
       [&](const std::string& locale) {
         // The size comes from the installed file, which the copy still equals at this point.
         // Cutting 40 bytes off the end leaves the beginning intact, and the expected text stops
         // after the path, leaving open how the loss is reported.
         fs::resize_file(locale + "/domain.lm.bin", fs::file_size(domain + "/domain.lm.bin") - 40);
       },
       [](const std::string& locale) { return "The language model " + locale + "/domain.lm.bin "; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir data;
    const std::string locale = data.file("en-us");
    // These are full copies and not links, because resize_file would follow a link and shorten the
    // installed file.
    fs::copy(domain, locale, fs::copy_options::recursive);
    c.damage(locale);
    // The real engine starter is used, while the data folder is looked up through a function,
    // which lets the test put its scratch folder in place of the installed one.
    StatusOr<std::unique_ptr<Decoder>> decoder =
        loadDecoder(*model, {startEngine, [&] { return std::optional<std::string>(data.path()); }, {}});
    ASSERT_FALSE(decoder.ok());
    const std::string expected = "The speech model for \"en-US\" could not be loaded from " + model->folder +
                                 " and " + locale + ". " + c.reason(locale);
    EXPECT_EQ(decoder.status().message().substr(0, expected.size()), expected) << decoder.status().message();
  }
}

}  // namespace
}  // namespace px
