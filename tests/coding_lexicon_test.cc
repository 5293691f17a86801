// The coding lexicon (resources/lexicon/en-us.tsv): the file parses, the
// build makes a pronunciation of every way a term is said, letter spellings
// come from the letters' own entries in the engine dictionary, and the real
// decoder takes every generated pronunciation, including further ones of
// words it knows already.
#include <gtest/gtest.h>


#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "recognizer/decoding_engine.h"
#include "recognizer/engine_settings.h"
#include "recognizer/model_files.h"
#include "tests/test_util.h"

namespace px {
namespace {

const std::string kLexiconDir = std::string(PX_SOURCE_DIR) + "/resources/lexicon";
const std::string kHandDict = std::string(PX_SOURCE_DIR) + "/resources/corpus/extra.dict";
const std::string kModelDir = std::string(PX_POCKETSPHINX_MODELDIR) + "/en-us";
const std::string kEngineDictionary = kModelDir + "/cmudict-en-us.dict";
const std::string kDataDir = std::string(PX_BINARY_DIR) + "/share/px-listen";
const std::string kGeneratedDict = kDataDir + "/en-us/extra.dict";

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size()) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

struct Term {
  int line;
  std::string token, written, kinds;
  std::vector<std::string> ways;
};

std::vector<Term> lexiconTerms() {
  std::vector<Term> terms;
  int number = 0;
  for (const auto& line : split(fileText(kLexiconDir + "/en-us.tsv"), "\n")) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    auto fields = split(line, "\t");
    if (fields.size() != 4) {
      ADD_FAILURE() << "line " << number << " has " << fields.size() << " fields: " << line;
      continue;
    }
    terms.push_back({number, fields[0], fields[1], fields[2], split(fields[3], " | ")});
  }
  return terms;
}

// word -> its pronunciations, in the file's order.
std::map<std::string, std::vector<std::string>> dictionary(const std::string& path) {
  std::map<std::string, std::vector<std::string>> entries;
  for (const auto& line : split(fileText(path), "\n")) {
    std::istringstream fields(line);
    std::string word, phone, phones;
    if (!(fields >> word)) continue;
    while (fields >> phone) phones += (phones.empty() ? "" : " ") + phone;
    entries[word.substr(0, word.find('('))].push_back(phones);
  }
  return entries;
}

bool isSpelling(const std::string& way) { return std::regex_match(way, std::regex("[A-Z]( [A-Z])*")); }

TEST(CodingLexicon, EveryLineIsATermWithAFreshTokenThatIsNoEndPhraseWord) {
  const std::set<std::string> endWords = {"over", "that's", "that", "is", "it", "all", "go", "ahead", "send",
                                          "you", "can", "start", "now", "done", "pellix", "okay"};
  const std::set<std::string> kinds = {"language", "runtime", "tool", "format", "ext", "protocol",
                                       "web", "git", "shell", "test", "ci", "cloud", "library",
                                       "acronym", "file", "word"};
  const auto terms = lexiconTerms();
  EXPECT_GE(terms.size(), 300u) << "several hundred terms";
  std::set<std::string> tokens;
  for (const Term& term : terms) {
    SCOPED_TRACE("line " + std::to_string(term.line) + ": " + term.token);
    EXPECT_TRUE(std::regex_match(term.token, std::regex("[a-z][a-z0-9_]*")));
    EXPECT_TRUE(tokens.insert(term.token).second) << "token listed twice";
    EXPECT_FALSE(endWords.count(term.token)) << "a word of an end phrase";
    EXPECT_FALSE(term.written.empty());
    for (const auto& kind : split(term.kinds, ",")) EXPECT_TRUE(kinds.count(kind)) << kind;
    for (const auto& way : term.ways) {
      EXPECT_TRUE(isSpelling(way) || std::regex_match(way, std::regex("[a-z0-9'][a-z0-9'.-]*( [a-z0-9'][a-z0-9'.-]*)*")))
          << "'" << way << "'";
      for (const auto& word : split(way, " ")) EXPECT_FALSE(endWords.count(word)) << way;
    }
  }
  // The terms said as letters and as words, each in one of its ways.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"sql", "S Q L"}, {"sql", "sequel"}, {"json", "jay son"}, {"api", "A P I"}, {"gui", "gooey"},
      {"url", "U R L"}, {"http", "H T T P"}, {"css", "C S S"}, {"id", "I D"}, {"cpp", "C P P"}};
  for (const auto& [token, way] : expected) {
    bool found = false;
    for (const Term& term : terms) {
      if (term.token != token) continue;
      for (const auto& w : term.ways) found = found || w == way;
    }
    EXPECT_TRUE(found) << token << " said as '" << way << "'";
  }
}

TEST(CodingLexicon, SpellingsAreTheLettersOwnPronunciationsAndWordsTheirFirst) {
  const auto engine = dictionary(kEngineDictionary);
  const auto hand = dictionary(kHandDict);
  const auto generated = dictionary(kGeneratedDict);
  ASSERT_FALSE(generated.empty()) << kGeneratedDict;
  for (const Term& term : lexiconTerms()) {
    for (const auto& way : term.ways) {
      SCOPED_TRACE(term.token + " said '" + way + "'");
      std::string phones;
      for (const auto& part : split(way, " ")) {
        std::string pron;
        if (isSpelling(way)) {
          // The letter's name: its first entry, past the article's "AH" (a).
          const auto& letter = engine.at(std::string(1, static_cast<char>(std::tolower(part[0]))));
          pron = letter[0] == "AH" ? letter.at(1) : letter[0];
        } else if (engine.count(part)) {
          pron = engine.at(part)[0];
        } else {
          ASSERT_TRUE(hand.count(part)) << "no pronunciation for " << part;
          pron = hand.at(part)[0];
        }
        phones += (phones.empty() ? "" : " ") + pron;
      }
      ASSERT_TRUE(generated.count(term.token));
      const auto& prons = generated.at(term.token);
      EXPECT_NE(std::find(prons.begin(), prons.end(), phones), prons.end()) << phones;
    }
  }
  // A few by hand: A P I is EY P IY AY, not the article's AH.
  EXPECT_NE(std::find(generated.at("api").begin(), generated.at("api").end(), "EY P IY AY"),
            generated.at("api").end());
  EXPECT_NE(std::find(generated.at("sql").begin(), generated.at("sql").end(), "EH S K Y UW EH L"),
            generated.at("sql").end());
}

TEST(CodingLexicon, PronounceRefusesMalformedLexiconsNamingTheTermAndWord) {
  struct Case {
    const char* name;
    const char* line;     // the lexicon's one term
    const char* message;  // empty: succeeds
  };
  const Case cases[] = {
      {"a good term", "json\tJSON\tformat,ext\tjay son | J S O N", ""},
      {"three fields", "json\tJSON\tjay son", "3 TAB-separated fields"},
      {"an upper-case token", "Json\tJSON\tformat\tjay son", "token 'Json'"},
      {"an end phrase word as token", "over\tOver\tword\tover", "word of an end phrase"},
      {"an end phrase word said", "goahead\tgo-ahead\tword\tgo ahead", "holds a word of an end phrase"},
      {"an unknown kind", "json\tJSON\tdata\tjay son", "unknown kinds data"},
      {"letters in lower case with capitals", "sql\tSQL\tacronym\tS q L", "neither lower-case"},
      {"a word without pronunciation", "frob\tFrob\ttool\tfrobnicate zzqx", "frob: no pronunciation for the word 'frobnicate'"},
      {"a way said twice", "npm\tnpm\ttool\tN P M | N P M", "listed twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    std::ofstream(dir.file("lexicon.tsv")) << "# a comment\n\n" << c.line << "\n";
    const std::string command = "python3 '" + kLexiconDir + "/pronounce.py' --lexicon '" +
                                dir.file("lexicon.tsv") + "' --engine-dict '" + kEngineDictionary +
                                "' --hand '" + kHandDict + "' --out '" + dir.file("out.dict") + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    if (std::string(c.message).empty()) {
      EXPECT_EQ(status, 0) << output;
      EXPECT_NE(fileText(dir.file("out.dict")).find("json(2) JH EY EH S OW EH N"), std::string::npos)
          << fileText(dir.file("out.dict"));
    } else {
      EXPECT_NE(status, 0) << output;
      EXPECT_NE(output.find(c.message), std::string::npos) << output;
      EXPECT_FALSE(std::ifstream(dir.file("out.dict")).good()) << "nothing is written on failure";
    }
  }
}

// The real decoder, with the engine's model and dictionary, takes the
// generated dictionary: every pronunciation of it is one of the word's
// afterwards, for words new to the engine and words it knows (sql, id).
TEST(CodingLexicon, TheDecoderTakesEveryGeneratedPronunciation) {
  const std::optional<ModelFiles> model = findModel(PX_POCKETSPHINX_MODELDIR, makeLocale("en-US"));
  ASSERT_TRUE(model);
  StatusOr<std::unique_ptr<DecodingEngine>> engine = startEngine(engineArguments(*model));
  ASSERT_TRUE(engine.ok()) << engine.status().message();
  const Status used =
      (*engine)->useLanguageModels(model->languageModel, domainModelFiles(kDataDir, "en-us"));
  ASSERT_TRUE(used.ok()) << used.message();
  auto pronunciations = [&](const std::string& word) { return (*engine)->pronunciations(word); };
  const auto generated = dictionary(kGeneratedDict);
  for (const Term& term : lexiconTerms()) EXPECT_TRUE(generated.count(term.token)) << term.token;
  for (const auto& [word, prons] : generated) {
    const auto known = pronunciations(word);
    for (const auto& phones : prons) {
      EXPECT_NE(std::find(known.begin(), known.end(), phones), known.end()) << word << " " << phones;
    }
  }
  // The engine's own pronunciations stay, first.
  const auto engineDictionary = dictionary(kEngineDictionary);
  for (const char* word : {"sql", "id", "api", "url"}) {
    const auto known = pronunciations(word);
    ASSERT_GE(known.size(), engineDictionary.at(word).size()) << word;
    EXPECT_TRUE(std::equal(engineDictionary.at(word).begin(), engineDictionary.at(word).end(),
                           known.begin()))
        << word;
  }
  EXPECT_EQ(pronunciations("gui").size(), 2u) << "gooey and G U I";
}

}  // namespace
}  // namespace px
