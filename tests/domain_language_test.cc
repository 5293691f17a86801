// The domain language model: the corpus generator's guarantees, the build
// rules that rebuild the model, the program's data folder, and a model that
// cannot be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/data_directory.h"
#include "tests/child_process.h"
#include "tests/test_util.h"

namespace px {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kCorpusDir = std::string(PX_SOURCE_DIR) + "/resources/corpus";
const std::string kEngineDict = std::string(PX_POCKETSPHINX_MODELDIR) + "/en-us/cmudict-en-us.dict";
const std::string kLexicon = std::string(PX_SOURCE_DIR) + "/resources/lexicon/en-us.tsv";
const std::string kBuiltExtraDict = std::string(PX_BINARY_DIR) + "/share/px-listen/en-us/extra.dict";
const char* const kEndPhrases[] = {"over",        "that's it", "that is it",   "that's all",
                                   "that is all", "go ahead",  "send it",      "you can start",
                                   "start now",   "done pellix", "okay pellix"};

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

std::set<std::string> firstWords(const std::string& dictionaryPath) {
  std::set<std::string> words;
  for (const auto& line : test::linesOf(readText(dictionaryPath))) {
    std::istringstream fields(line);
    std::string word;
    if (fields >> word) words.insert(word.substr(0, word.find('(')));
  }
  return words;
}

struct ShellRun {
  int status = -1;
  std::string output;  // stdout and stderr
};

ShellRun shell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string generate(const std::string& out, const std::string& extraArgs = "") {
  return "python3 '" + kCorpusDir + "/generate.py' --out '" + out + "' --dict '" + kEngineDict +
         "' " + extraArgs;
}

TEST(CorpusGenerator, CoversEveryEndPhraseAndEveryExtraWordAndLeavesOutHeldOutCommands) {
  test::ScratchDir dir;
  const std::string corpus = dir.file("corpus.txt");
  const std::string heldOut = std::string(PX_SOURCE_DIR) + "/bench/held_out_commands.txt";
  const std::string heldOutRequests = std::string(PX_SOURCE_DIR) + "/bench/held_out_requests.txt";
  ShellRun run = shell(generate(corpus, "--dict '" + kBuiltExtraDict + "' --lexicon '" + kLexicon +
                                            "' --exclude '" + heldOut + "' --exclude '" + heldOutRequests + "'"));
  ASSERT_EQ(run.status, 0) << run.output;
  const auto lines = test::linesOf(readText(corpus));
  ASSERT_GT(lines.size(), 2000u) << "a few thousand sentences";

  std::set<std::string> words, sentences(lines.begin(), lines.end());
  for (const auto& line : lines) {
    std::istringstream in(line);
    for (std::string w; in >> w;) words.insert(w);
  }
  std::set<std::string> known = firstWords(kEngineDict);
  for (const auto& w : firstWords(kBuiltExtraDict)) {
    EXPECT_TRUE(words.count(w)) << "extra word never used: " << w;
    known.insert(w);
  }
  for (const auto& w : words) EXPECT_TRUE(known.count(w)) << "no pronunciation: " << w;

  for (const char* phrase : kEndPhrases) {
    SCOPED_TRACE(phrase);
    const std::string suffix = std::string(" ") + phrase;
    size_t after = 0, alone = 0;
    for (const auto& line : lines) {
      if (line == phrase) ++alone;
      else if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) ++after;
    }
    EXPECT_GT(after, 20u) << "the phrase after commands";
    EXPECT_GT(alone, 0u) << "the phrase on its own";
  }
  // Each sentence also comes without an end phrase: one line in three.
  size_t plain = 0;
  for (const auto& line : lines) {
    bool ends = false;
    for (const char* phrase : kEndPhrases) {
      const std::string p = phrase;
      ends = ends || line == p ||
             (line.size() > p.size() && line.compare(line.size() - p.size() - 1, p.size() + 1, " " + p) == 0);
    }
    if (!ends) ++plain;
  }
  EXPECT_GT(plain * 4, lines.size()) << "about a third of the lines end without a phrase";

  // The held-out requests in the tokens the recogniser writes for them.
  std::vector<std::string> heldOutSentences = test::linesOf(readText(heldOut));
  ShellRun requests = shell("cd '" + std::string(PX_SOURCE_DIR) +
                            "/resources/lexicon' && python3 -c 'import lexicon, sys\n"
                            "t = lexicon.Tokenizer(lexicon.read_lexicon())\n"
                            "for l in open(sys.argv[1]):\n"
                            "    print(\"#\" if l.startswith(\"#\") else t(l.split(\"\\t\")[0]))' '" +
                            heldOutRequests + "'");
  ASSERT_EQ(requests.status, 0) << requests.output;
  const auto requestLines = test::linesOf(requests.output);
  EXPECT_GT(requestLines.size(), 40u);
  EXPECT_NE(requests.output.find("main dot cpp"), std::string::npos) << requests.output;
  heldOutSentences.insert(heldOutSentences.end(), requestLines.begin(), requestLines.end());
  for (const auto& command : heldOutSentences) {
    if (command.empty() || command[0] == '#') continue;
    EXPECT_FALSE(sentences.count(command)) << "held-out command in the corpus: " << command;
    for (const char* phrase : kEndPhrases) {
      EXPECT_FALSE(sentences.count(command + " " + phrase)) << command << " " << phrase;
    }
  }
}

TEST(CorpusGenerator, RefusesWordsWithoutPronunciationAndUnusedExtraWords) {
  struct Case {
    const char* name;
    const char* templates;
    const char* extraDict;
    const char* message;  // empty: succeeds
  };
  const Case cases[] = {
      {"all known", "{verb} the {thing}\n", "pellix P EH L IH K S\n", ""},
      {"a word of no dictionary", "{verb} the {thing} frobnicator\n", "pellix P EH L IH K S\n",
       "no pronunciation for: frobnicator"},
      {"a plural of no dictionary, taken from the extra dictionary", "{verb} the {thing}s\n",
       "pellix P EH L IH K S\nwidgetx W IH JH IH T EH K S\n", "never occur: widgetx"},
      {"an extra word no template uses", "{verb} the {thing}\n",
       "pellix P EH L IH K S\nmutex M Y UW T EH K S\n", "never occur: mutex"},
      {"a slot with no list", "{verb} the {colour}\n", "pellix P EH L IH K S\n",
       "no word list for {colour}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    writeText(dir.file("templates.txt"), c.templates);
    writeText(dir.file("slots.txt"),
              "[end]\nover\ndone pellix\n[verb]\nopen\nclose\n[thing]\nfile\nwindow\n");
    writeText(dir.file("extra.dict"), c.extraDict);
    ShellRun run = shell(generate(dir.file("corpus.txt"), "--dict '" + dir.file("extra.dict") +
                                                         "' --templates '" + dir.file("templates.txt") +
                                                         "' --slots '" + dir.file("slots.txt") + "'"));
    if (std::string(c.message).empty()) {
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_NE(readText(dir.file("corpus.txt")).find("done pellix"), std::string::npos);
    } else {
      EXPECT_NE(run.status, 0) << run.output;
      EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
      EXPECT_FALSE(fs::exists(dir.file("corpus.txt"))) << "nothing is written on failure";
    }
  }
}

TEST(DomainModelBuild, RebuildsTheModelWhenTheCorpusSourcesChange) {
  const std::string build = PX_BINARY_DIR;
  if (!fs::exists(build + "/build.ninja")) GTEST_SKIP() << "the build is not a Ninja build";
  const std::string model = "share/px-listen/en-us/domain.lm.bin";
  ShellRun inputs = shell("ninja -C '" + build + "' -t inputs " + model);
  ASSERT_EQ(inputs.status, 0) << inputs.output;
  for (const char* source : {"resources/corpus/templates.txt", "resources/corpus/slots.txt",
                             "resources/corpus/extra.dict", "resources/corpus/generate.py",
                             "resources/corpus/build_model.sh", "bench/held_out_commands.txt",
                             "bench/held_out_requests.txt", "resources/lexicon/en-us.tsv",
                             "resources/lexicon/pronounce.py", "resources/lexicon/lexicon.py"}) {
    EXPECT_NE(inputs.output.find(std::string(PX_SOURCE_DIR) + "/" + source), std::string::npos)
        << model << " does not depend on " << source << ":\n" << inputs.output;
  }
}

TEST(ProgramDataDirectory, InstalledLayoutFirstThenBuildTree) {
  struct Case {
    const char* name;
    std::vector<std::string> folders;  // made under the scratch folder
    const char* expected;              // relative to the scratch folder; empty: absent
  };
  const Case cases[] = {
      {"installed", {"bin", "share/px-listen"}, "share/px-listen"},
      {"build tree", {"bin/share/px-listen"}, "bin/share/px-listen"},
      {"both: the installed one", {"share/px-listen", "bin/share/px-listen"}, "share/px-listen"},
      {"neither", {"bin", "share/other"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    for (const auto& folder : c.folders) fs::create_directories(dir.file(folder));
    auto found = programDataDirectoryFor(dir.file("bin/px-listen"));
    if (std::string(c.expected).empty()) {
      EXPECT_EQ(found, std::nullopt);
    } else {
      EXPECT_EQ(found, std::optional<std::string>(dir.file(c.expected)));
    }
  }
  EXPECT_EQ(programDataDirectoryFor(""), std::nullopt);
}

// A copy of the program beside data files of the test's making.
TEST(DomainModelLoad, AModelThatCannotBeReadFailsTheLoad) {
  const std::string domain = std::string(PX_BINARY_DIR) + "/share/px-listen/en-us";
  struct Case {
    const char* name;
    std::function<void(const std::string& data)> prepare;  // data: the copy's share/px-listen
    bool loads;
  };
  const Case cases[] = {
      {"the built files", [&](const std::string& data) {
         fs::copy(domain, data + "/en-us", fs::copy_options::recursive);
       }, true},
      {"no data folder", [](const std::string& data) { fs::remove_all(data); }, false},
      {"no model", [&](const std::string& data) {
         fs::copy(domain, data + "/en-us", fs::copy_options::recursive);
         fs::remove(data + "/en-us/domain.lm.bin");
       }, false},
      {"a model that is not one", [&](const std::string& data) {
         fs::copy(domain, data + "/en-us", fs::copy_options::recursive);
         writeText(data + "/en-us/domain.lm.bin", "these are not n-grams\n");
       }, false},
      // Cut in its n-grams, and in the word list at its end.
      {"a model cut in half", [&](const std::string& data) {
         fs::copy(domain, data + "/en-us", fs::copy_options::recursive);
         fs::resize_file(data + "/en-us/domain.lm.bin",
                         fs::file_size(domain + "/domain.lm.bin") / 2);
       }, false},
      {"a model missing its last words", [&](const std::string& data) {
         fs::copy(domain, data + "/en-us", fs::copy_options::recursive);
         fs::resize_file(data + "/en-us/domain.lm.bin",
                         fs::file_size(domain + "/domain.lm.bin") - 40);
       }, false},
      {"no extra dictionary", [&](const std::string& data) {
         fs::copy(domain, data + "/en-us", fs::copy_options::recursive);
         fs::remove(data + "/en-us/extra.dict");
       }, false},
      {"a word without phones", [&](const std::string& data) {
         fs::copy(domain, data + "/en-us", fs::copy_options::recursive);
         writeText(data + "/en-us/extra.dict", "pellix\n");
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    fs::create_directories(dir.file("bin"));
    fs::create_directories(dir.file("share/px-listen"));
    fs::copy_file(PX_LISTEN_BINARY, dir.file("bin/px-listen"));
    c.prepare(dir.file("share/px-listen"));
    test::ChildProcess child({dir.file("bin/px-listen"), "--locale", "en-US", "--file",
                              "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav"});
    child.closeStdin();
    EXPECT_EQ(child.wait(60s), std::optional<int>(c.loads ? 0 : 1));
    auto lines = child.texts();
    ASSERT_EQ(lines.size(), 1u);
    auto event = nlohmann::json::parse(lines[0], nullptr, false);
    if (c.loads) {
      EXPECT_EQ(event.value("type", ""), "final") << lines[0];
    } else {
      EXPECT_EQ(event.value("type", ""), "error") << lines[0];
      EXPECT_TRUE(event.value("message", "").starts_with(
          "The speech model for \"en-US\" could not be loaded"))
          << lines[0];
    }
    EXPECT_EQ(child.stderrText(), "");
  }
}

}  // namespace
}  // namespace px
