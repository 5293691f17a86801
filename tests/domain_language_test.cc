// The domain language model: the corpus generator's guarantees, the build
// rules that rebuild the model, the program's data folder, and a model that
// cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/data_directory.h"
#include "tests/child_process.h"
#include "tests/test_util.h"
#include "turn/end_phrase.h"

namespace px {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kCorpusDir = std::string(PX_SOURCE_DIR) + "/resources/corpus";
const std::string kEngineDict = std::string(PX_POCKETSPHINX_MODELDIR) + "/en-us/cmudict-en-us.dict";
const std::string kLexicon = std::string(PX_SOURCE_DIR) + "/resources/lexicon/en-us.tsv";
const std::string kLexiconLines = std::string(PX_BINARY_DIR) + "/lexicon/en-us.jsonl";
const std::string kBuiltExtraDict = std::string(PX_BINARY_DIR) + "/share/px-listen/en-us/extra.dict";
const std::string kBuiltCorpus = std::string(PX_BINARY_DIR) + "/corpus/en-us.txt";

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

using test::writeText;

// The lines of `text`, as getline reads them: a last line break ends the
// last line, and a text without one still ends a line.
std::vector<std::string_view> linesIn(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The words a dictionary's text gives pronunciations, alternates ("word(2)")
// under their word.
std::vector<std::string_view> dictionaryWords(std::string_view text) {
  std::vector<std::string_view> words;
  for (std::string_view line : linesIn(text)) {
    const size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos) continue;
    line = line.substr(first);
    line = line.substr(0, line.find_first_of(" \t\r\f\v"));
    words.push_back(line.substr(0, line.find('(')));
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

// The generator writing `out` from the dictionary `engineDict` and what
// `extraArgs` adds.
std::string generate(const std::string& out, const std::string& engineDict, const std::string& extraArgs) {
  return "'" + test::python3() + "' '" + kCorpusDir + "/generate.py' --out '" + out + "' --dict '" +
         engineDict + "' " + extraArgs;
}

// The corpus the build generated for the domain model (the generator run
// with the engine's and the built extra dictionaries, the lexicon, and the
// held-out commands and requests left out), read rather than generated
// again: the build's rule remakes it whenever one of its sources changes,
// which this checks by the files' times.
TEST(CorpusGenerator, CoversEveryEndPhraseAndEveryExtraWordAndLeavesOutHeldOutCommands) {
  const std::string corpus = kBuiltCorpus;
  const std::string heldOut = std::string(PX_SOURCE_DIR) + "/bench/held_out_commands.txt";
  const std::string heldOutRequests = std::string(PX_SOURCE_DIR) + "/bench/held_out_requests.txt";
  ASSERT_TRUE(fs::is_regular_file(corpus)) << corpus << " not built";
  for (const std::string& source :
       {kCorpusDir + "/generate.py", kCorpusDir + "/templates.txt", kCorpusDir + "/slots.txt",
        kCorpusDir + "/extra.dict", kBuiltExtraDict, kLexicon, kLexiconLines,
        std::string(PX_SOURCE_DIR) + "/resources/lexicon/lexicon.py", heldOut, heldOutRequests}) {
    EXPECT_GE(fs::last_write_time(corpus), fs::last_write_time(source))
        << corpus << " is older than " << source << ": build again";
  }
  const std::string text = readText(corpus);
  const std::vector<std::string_view> lines = linesIn(text);
  ASSERT_GT(lines.size(), 2000u) << "a few thousand sentences";

  // The lines by their end phrase, and the words of all lines. The words of
  // a line that is another line and an end phrase are those of the two: the
  // other line's are counted with it, the phrase's once, which spares most
  // of the words of the corpus a second count.
  struct Phrase {
    std::string phrase, suffix;  // suffix: the phrase after a space
    size_t after = 0, alone = 0;
  };
  std::vector<Phrase> phrases;
  for (std::string_view phrase : kEndPhrases)
    phrases.push_back({std::string(phrase), " " + std::string(phrase)});
  std::unordered_set<std::string_view> words, sentences(lines.begin(), lines.end());
  auto countWords = [&](std::string_view text) {
    for (size_t start = 0; start < text.size();) {
      size_t end = std::min(text.find_first_of(" \t\r\f\v", start), text.size());
      if (end > start) words.insert(text.substr(start, end - start));
      start = end + 1;
    }
  };
  std::vector<bool> phraseSaid(phrases.size(), false);
  size_t plain = 0;
  for (std::string_view line : lines) {
    bool ends = false;
    std::string_view uncounted = line;  // the part whose words no other line or phrase counts
    for (size_t i = 0; i < phrases.size(); ++i) {
      Phrase& p = phrases[i];
      if (line == p.phrase) {
        ++p.alone;
        uncounted = {};
      } else if (line.ends_with(p.suffix)) {
        if (line.size() > p.suffix.size()) ++p.after;
        const std::string_view before = line.substr(0, line.size() - p.suffix.size());
        uncounted = sentences.count(before) ? std::string_view() : before;
      } else {
        continue;
      }
      ends = true;
      phraseSaid[i] = true;
    }
    countWords(uncounted);
    if (!ends) ++plain;
  }
  for (size_t i = 0; i < phrases.size(); ++i) {
    if (phraseSaid[i]) countWords(phrases[i].phrase);
  }
  for (const Phrase& p : phrases) {
    SCOPED_TRACE(p.phrase);
    EXPECT_GT(p.after, 20u) << "the phrase after commands";
    EXPECT_GT(p.alone, 0u) << "the phrase on its own";
  }
  // Each sentence also comes without an end phrase: one line in three.
  EXPECT_GT(plain * 4, lines.size()) << "about a third of the lines end without a phrase";

  // Every word has a pronunciation in one of the two dictionaries.
  std::unordered_set<std::string_view> unknown = words;
  const std::string extraText = readText(kBuiltExtraDict);
  for (std::string_view w : dictionaryWords(extraText)) {
    EXPECT_TRUE(words.count(w)) << "extra word never used: " << w;
    unknown.erase(w);
  }
  const std::string engineText = readText(kEngineDict);
  for (std::string_view w : dictionaryWords(engineText)) unknown.erase(w);
  for (std::string_view w : unknown) ADD_FAILURE() << "no pronunciation: " << w;

  // The held-out requests in the tokens the recogniser writes for them.
  std::vector<std::string> heldOutSentences = test::linesOf(readText(heldOut));
  ShellRun requests = shell("cd '" + std::string(PX_SOURCE_DIR) + "/resources/lexicon' && '" +
                            test::python3() + "' -c 'import lexicon, sys\n"
                            "t = lexicon.Tokenizer(lexicon.read_lexicon(sys.argv[2]))\n"
                            "for l in open(sys.argv[1]):\n"
                            "    print(\"#\" if l.startswith(\"#\") else t(l.split(\"\\t\")[0]))' '" +
                            heldOutRequests + "' '" + kLexiconLines + "'");
  ASSERT_EQ(requests.status, 0) << requests.output;
  const auto requestLines = test::linesOf(requests.output);
  EXPECT_GT(requestLines.size(), 40u);
  EXPECT_NE(requests.output.find("main dot cpp"), std::string::npos) << requests.output;
  heldOutSentences.insert(heldOutSentences.end(), requestLines.begin(), requestLines.end());
  for (const auto& command : heldOutSentences) {
    if (command.empty() || command[0] == '#') continue;
    EXPECT_FALSE(sentences.count(command)) << "held-out command in the corpus: " << command;
    for (std::string_view phrase : kEndPhrases) {
      EXPECT_FALSE(sentences.count(command + " " + std::string(phrase))) << command << " " << phrase;
    }
  }
}

TEST(CorpusGenerator, RefusesWordsWithoutPronunciationAndUnusedExtraWords) {
  struct Case {
    const char* name;
    const char* templates;
    const char* extraDict;
    const char* message;  // empty: succeeds
    const char* holds = "done pellix";  // on success, a text of the corpus
  };
  const Case cases[] = {
      {"all known", "{verb} the {thing}\n", "pellix P EH L IH K S\n", ""},
      {"an end phrase taken back after a request", "{verb} the {thing}\n{request} don't {end}\n",
       "pellix P EH L IH K S\n", "", "the file don't over"},
      {"an end phrase in a template that ends the turn", "{verb} the {thing}\n{request} {end}\n",
       "pellix P EH L IH K S\n", "ends the turn"},
      {"a word of no dictionary", "{verb} the {thing} frobnicator\n", "pellix P EH L IH K S\n",
       "no pronunciation for: frobnicator"},
      {"a plural of no dictionary, taken from the extra dictionary", "{verb} the {thing}s\n",
       "pellix P EH L IH K S\nwidgetx W IH JH IH T EH K S\n", "never occur: widgetx"},
      {"an extra word no template uses", "{verb} the {thing}\n",
       "pellix P EH L IH K S\nmutex M Y UW T EH K S\n", "never occur: mutex"},
      {"a slot with no list", "{verb} the {colour}\n", "pellix P EH L IH K S\n",
       "no word list for {colour}"},
  };
  // The engine dictionary's entries of the words the templates and lists
  // above use, alternates among them, in place of its whole vocabulary: each
  // case's words are in it or in no dictionary.
  const char* const engineEntries =
      "close K L OW S\nclose(2) K L OW Z\ndone D AH N\nfile F AY L\nfiles F AY L Z\n"
      "open OW P AH N\nover OW V ER\nthe DH AH\nthe(2) DH IY\nwindow W IH N D OW\n"
      "don't D OW N T\n"
      "windows W IH N D OW Z\n";
  // The end phrases come from the program's list; their words need entries too.
  std::string endPhraseEntries;
  for (std::string_view phrase : kEndPhrases) {
    for (size_t start = 0; start <= phrase.size();) {
      const size_t space = std::min(phrase.find(' ', start), phrase.size());
      const std::string word(phrase.substr(start, space - start));
      if (word != "pellix" && word != "over" && word != "done") endPhraseEntries += word + " AH\n";
      start = space + 1;
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    writeText(dir.file("engine.dict"), engineEntries + endPhraseEntries);
    writeText(dir.file("templates.txt"), c.templates);
    writeText(dir.file("slots.txt"), "[verb]\nopen\nclose\n[thing]\nfile\nwindow\n");
    writeText(dir.file("extra.dict"), c.extraDict);
    ShellRun run = shell(generate(dir.file("corpus.txt"), dir.file("engine.dict"),
                                  "--dict '" + dir.file("extra.dict") + "' --templates '" +
                                      dir.file("templates.txt") + "' --slots '" + dir.file("slots.txt") + "'"));
    if (std::string(c.message).empty()) {
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_NE(readText(dir.file("corpus.txt")).find(c.holds), std::string::npos);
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

// The names model keeps the likelihood of its class alone: its templates'
// other words are the ordinary models' to judge, wherever they stand.
TEST(NamesModelBuild, OnlyTheClassKeepsItsLikelihood) {
  const char* const model =
      "\n\\data\\\nngram 1=5\nngram 2=3\nngram 3=1\n\n"
      "\\1-grams:\n-4.2\t<s>\t-2.1\n-0.88\t[name]\t-2.0\n-1.9\topen\t-0.5\n-1.5\tis\t-0.3\n-0.9\t</s>\n\n"
      "\\2-grams:\n-0.47\t<s> [name]\t-1.9\n-0.31\topen [name]\n-1.3\t[name] is\t-0.2\n\n"
      "\\3-grams:\n-1.4\t<s> [name] is\n\n\\end\\\n";
  const char* const expected =
      "\n\\data\\\nngram 1=5\nngram 2=3\nngram 3=1\n\n"
      "\\1-grams:\n-4.2\t<s>\t-2.1\n-0.88\t[name]\t-2.0\n-99\topen\t-0.5\n-99\tis\t-0.3\n-99\t</s>\n\n"
      "\\2-grams:\n-0.47\t<s> [name]\t-1.9\n-0.31\topen [name]\n-99\t[name] is\t-0.2\n\n"
      "\\3-grams:\n-99\t<s> [name] is\n\n\\end\\\n";
  test::ScratchDir dir;
  writeText(dir.file("names.arpa"), model);
  ShellRun run = shell("'" + test::python3() + "' '" + kCorpusDir + "/class_only.py' '[name]' < '" +
                       dir.file("names.arpa") + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, expected);

  const std::string build = PX_BINARY_DIR;
  if (!fs::exists(build + "/build.ninja")) GTEST_SKIP() << "the build is not a Ninja build";
  ShellRun inputs = shell("ninja -C '" + build + "' -t inputs share/px-listen/en-us/names.lm.bin");
  ASSERT_EQ(inputs.status, 0) << inputs.output;
  for (const char* source : {"resources/corpus/name_templates.txt", "resources/corpus/class_only.py",
                             "resources/corpus/build_model.sh"}) {
    EXPECT_NE(inputs.output.find(std::string(PX_SOURCE_DIR) + "/" + source), std::string::npos)
        << "the names model does not depend on " << source << ":\n" << inputs.output;
  }
}

// The punctuation model is built as the domain model is: from text drawn
// with a fixed seed, remade whenever a source changes.
TEST(PunctuationModelBuild, IsNewerThanItsSourcesAndRebuiltWhenTheyChange) {
  const std::string model = std::string(PX_BINARY_DIR) + "/share/px-listen/en-us/punctuation.lm";
  const std::string text = std::string(PX_BINARY_DIR) + "/corpus/en-us.punctuated.txt";
  ASSERT_TRUE(fs::is_regular_file(model)) << model << " not built";
  const std::vector<std::string> sources = {
      "resources/corpus/punctuated.py", "resources/corpus/punctuation.txt", "resources/corpus/slots.txt",
      "resources/corpus/generate.py",   "resources/corpus/build_punctuation_model.sh"};
  for (const std::string& source : sources) {
    EXPECT_GE(fs::last_write_time(model), fs::last_write_time(std::string(PX_SOURCE_DIR) + "/" + source))
        << model << " is older than " << source << ": build again";
  }
  EXPECT_GE(fs::last_write_time(model), fs::last_write_time(kBuiltCorpus));
  EXPECT_GE(fs::last_write_time(text), fs::last_write_time(kBuiltCorpus));
  const std::string build = PX_BINARY_DIR;
  if (!fs::exists(build + "/build.ninja")) GTEST_SKIP() << "the build is not a Ninja build";
  ShellRun inputs = shell("ninja -C '" + build + "' -t inputs share/px-listen/en-us/punctuation.lm");
  ASSERT_EQ(inputs.status, 0) << inputs.output;
  for (const std::string& source : sources) {
    EXPECT_NE(inputs.output.find(std::string(PX_SOURCE_DIR) + "/" + source), std::string::npos)
        << "the punctuation model does not depend on " << source << ":\n" << inputs.output;
  }
}

TEST(PunctuationModelBuild, TrainingTextIsTheSameOnEveryRun) {
  // Drawn turn after turn from one seeded generator: the first turns of a
  // shorter run are the build's first turns.
  test::ScratchDir dir;
  const std::string out = dir.file("punctuated.txt");
  ShellRun run = shell("'" + test::python3() + "' '" + kCorpusDir + "/punctuated.py' --corpus '" + kBuiltCorpus +
                       "' --lexicon '" + kLexiconLines + "' --seed 11 --turns 200 --out '" + out + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string again = readText(out);
  const std::string built = readText(std::string(PX_BINARY_DIR) + "/corpus/en-us.punctuated.txt");
  ASSERT_GT(built.size(), again.size());
  EXPECT_EQ(built.substr(0, again.size()), again);
  // Words and the two events, never a mark left on a word.
  const std::vector<std::string_view> lines = linesIn(again);
  size_t ends = 0, commas = 0;
  for (std::string_view line : lines) {
    std::istringstream words{std::string(line)};
    for (std::string w; words >> w;) {
      ends += w == ".PERIOD";
      commas += w == ",COMMA";
      if (w != ".PERIOD" && w != ",COMMA") {
        EXPECT_EQ(w.find_first_of(",.?"), std::string::npos) << w << " in: " << line;
      }
    }
    EXPECT_TRUE(line.ends_with(".PERIOD")) << "every turn ends a sentence: " << line;
  }
  EXPECT_GT(ends, lines.size()) << "turns of several sentences";
  EXPECT_GT(commas, 0u);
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
  // The modules are found the same way, under lib/.
  test::ScratchDir dir;
  fs::create_directories(dir.file("lib/px-listen"));
  fs::create_directories(dir.file("bin/lib/px-listen"));
  EXPECT_EQ(programModuleDirectoryFor(dir.file("bin/px-listen")), dir.file("lib/px-listen"));
  fs::remove_all(dir.file("lib"));
  EXPECT_EQ(programModuleDirectoryFor(dir.file("bin/px-listen")), dir.file("bin/lib/px-listen"));
}

// The program beside data files of the test's making.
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
    // A second name of the built program: it finds its data from the name
    // it was started by, as a copy does. A copy where no link can be made.
    std::error_code linkError;
    fs::create_hard_link(PX_LISTEN_BINARY, dir.file("bin/px-listen"), linkError);
    if (linkError) fs::copy_file(PX_LISTEN_BINARY, dir.file("bin/px-listen"));
    c.prepare(dir.file("share/px-listen"));
    // The shortest recording: only the built files' case decodes it.
    test::ChildProcess child({dir.file("bin/px-listen"), "--locale", "en-US", "--file",
                              "/usr/share/pocketsphinx/test/data/cards/001.wav"});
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
