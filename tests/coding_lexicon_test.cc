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
#include <string_view>
#include <unordered_set>

#include "recognizer/decoding_engine.h"
#include "recognizer/engine_settings.h"
#include "recognizer/model_files.h"
#include "tests/test_util.h"
#include "transcript/lexicon.h"
#include "turn/end_phrase.h"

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

// The shipped file's terms, as the program reads it.
std::vector<Term> lexiconTerms() {
  std::vector<Term> terms;
  StatusOr<Lexicon> lexicon = loadLexicon(kLexiconDir + "/en-us.tsv", kEndPhrases);
  if (!lexicon.ok()) {
    ADD_FAILURE() << lexicon.status().message();
    return terms;
  }
  for (const LexiconTerm& term : lexicon->terms) {
    std::string kinds;
    for (const std::string& kind : term.kinds) kinds += (kinds.empty() ? "" : ",") + kind;
    terms.push_back({term.line, term.token, term.written, kinds, term.spoken});
  }
  std::sort(terms.begin(), terms.end(), [](const Term& a, const Term& b) { return a.line < b.line; });
  return terms;
}

// The fields of `line` between spaces and tabs.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t start = line.find_first_not_of(" \t\r\f\v"); start != std::string_view::npos;) {
    const size_t end = std::min(line.find_first_of(" \t\r\f\v", start), line.size());
    fields.push_back(line.substr(start, end - start));
    start = line.find_first_not_of(" \t\r\f\v", end);
  }
  return fields;
}

using Words = std::set<std::string>;

// word -> its pronunciations, in the file's order; of the words `only` names
// where it is given (the engine's dictionary has a hundred thousand words,
// and a case looks up a few hundred).
std::map<std::string, std::vector<std::string>> dictionary(const std::string& path,
                                                           const Words* only = nullptr) {
  std::map<std::string, std::vector<std::string>> entries;
  std::unordered_set<std::string_view> wanted;  // a hash per line, not a dozen comparisons
  if (only) wanted.insert(only->begin(), only->end());
  const std::string text = fileText(path);
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    const size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos) continue;
    const std::string_view head = line.substr(first, line.find_first_of(" \t\r\f\v", first) - first);
    const std::string_view word = head.substr(0, head.find('('));
    if (only && !wanted.contains(word)) continue;
    std::string phones;
    const auto fields = fieldsOf(line);
    for (size_t i = 1; i < fields.size(); ++i) (phones += phones.empty() ? "" : " ") += fields[i];
    entries[std::string(word)].push_back(phones);
  }
  return entries;
}

const std::regex& lettersPattern() {
  static const std::regex pattern("[A-Z]( [A-Z])*");
  return pattern;
}

bool isSpelling(const std::string& way) { return std::regex_match(way, lettersPattern()); }

// The words and letters (lower case) that `terms` are said in: those the
// engine's dictionary is asked for.
Words spokenWords(const std::vector<Term>& terms) {
  Words words;
  for (const Term& term : terms) {
    for (const auto& way : term.ways) {
      for (std::string word : split(way, " ")) {
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        words.insert(word);
      }
    }
  }
  return words;
}

TEST(CodingLexicon, EveryLineIsATermWithAFreshTokenThatIsNoEndPhraseWord) {
  std::set<std::string> endWords;
  for (std::string_view phrase : kEndPhrases) {
    for (const std::string& word : split(std::string(phrase), " ")) endWords.insert(word);
  }
  const std::set<std::string> kinds = {"language", "runtime", "tool", "format", "ext", "protocol",
                                       "web", "git", "shell", "test", "ci", "cloud", "library",
                                       "acronym", "file", "word"};
  const std::regex tokenPattern("[a-z][a-z0-9_]*");
  const std::regex wordsPattern("[a-z0-9'][a-z0-9'.-]*( [a-z0-9'][a-z0-9'.-]*)*");
  const std::regex mixedPattern("([A-Z]|[a-z'][a-z']+)( ([A-Z]|[a-z'][a-z']+))*");
  const auto terms = lexiconTerms();
  EXPECT_GE(terms.size(), 300u) << "several hundred terms";
  std::set<std::string> tokens;
  for (const Term& term : terms) {
    SCOPED_TRACE("line " + std::to_string(term.line) + ": " + term.token);
    EXPECT_TRUE(std::regex_match(term.token, tokenPattern));
    EXPECT_TRUE(tokens.insert(term.token).second) << "token listed twice";
    EXPECT_FALSE(endWords.count(term.token)) << "a word of an end phrase";
    EXPECT_FALSE(term.written.empty());
    for (const auto& kind : split(term.kinds, ",")) EXPECT_TRUE(kinds.count(kind)) << kind;
    for (const auto& way : term.ways) {
      // Letters, words, or both: beside letters, words of two letters or more.
      EXPECT_TRUE(isSpelling(way) || std::regex_match(way, wordsPattern) ||
                  std::regex_match(way, mixedPattern))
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
  const auto terms = lexiconTerms();
  const Words said = spokenWords(terms);
  const auto engine = dictionary(kEngineDictionary, &said);
  const auto hand = dictionary(kHandDict);
  const auto generated = dictionary(kGeneratedDict);
  ASSERT_FALSE(generated.empty()) << kGeneratedDict;
  for (const Term& term : terms) {
    for (const auto& way : term.ways) {
      SCOPED_TRACE(term.token + " said '" + way + "'");
      std::string phones;
      const bool spelling = isSpelling(way);
      for (const auto& part : split(way, " ")) {
        std::string pron;
        if (spelling || (part.size() == 1 && part[0] >= 'A' && part[0] <= 'Z')) {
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

// The build reads the file with the program's parser (px-lexicon-lines),
// then makes the pronunciations: a mistake stops it either way, named.
TEST(CodingLexicon, TheBuildRefusesMalformedLexiconsNamingTheTermAndWord) {
  struct Case {
    const char* name;
    const char* line;     // the lexicon's one term
    const char* message;  // empty: succeeds
  };
  const Case cases[] = {
      {"a good term", "json\tJSON\tformat,ext\tjay son | J S O N", ""},
      {"three fields", "json\tJSON\tjay son", "lexicon.tsv:3: expected 4 TAB-separated columns"},
      {"an upper-case token", "Json\tJSON\tformat\tjay son", "the token \"Json\" is not"},
      {"an end phrase word as token", "over\tOver\tword\tover", "the token \"over\" is a word the program reads"},
      {"an end phrase word said", "goahead\tgo-ahead\tword\tgo ahead", "holds a word of an end phrase"},
      {"an unknown kind", "json\tJSON\tdata\tjay son", "unknown kind \"data\""},
      {"letters in lower case with capitals", "sql\tSQL\tacronym\tS q L", "neither lower-case"},
      {"a word without pronunciation", "frob\tFrob\ttool\tfrobnicate zzqx", "frob: no pronunciation for the word 'frobnicate'"},
      {"a way said twice", "npm\tnpm\ttool\tN P M | N P M", "listed twice"},
  };
  // The engine dictionary's entries of every word and letter of the lines
  // above, in the file's form, in place of its whole vocabulary: a word the
  // cases use is in it or in no dictionary.
  Words said;
  for (const Case& c : cases) {
    for (const auto& field : fieldsOf(c.line)) {
      std::string word(field);
      for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      said.insert(word);
    }
  }
  test::ScratchDir engineDir;
  const std::string engineDictionary = engineDir.file("engine.dict");
  {
    std::ofstream out(engineDictionary);
    for (const auto& [word, prons] : dictionary(kEngineDictionary, &said)) {
      for (size_t i = 0; i < prons.size(); ++i) {
        out << word << (i == 0 ? "" : "(" + std::to_string(i + 1) + ")") << " " << prons[i] << "\n";
      }
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    std::ofstream(dir.file("lexicon.tsv")) << "# a comment\n\n" << c.line << "\n";
    const std::string command = "'" + std::string(PX_BINARY_DIR) + "/px-lexicon-lines' '" +
                                dir.file("lexicon.tsv") + "' '" + dir.file("lines.jsonl") + "' 2>&1 && '" +
                                test::python3() + "' '" + kLexiconDir + "/pronounce.py' --lexicon '" +
                                dir.file("lines.jsonl") + "' --engine-dict '" + engineDictionary +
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
  const DomainModelFiles domain = domainModelFiles(kDataDir, "en-us");
  StatusOr<std::unique_ptr<DecodingEngine>> engine = startEngine(engineArguments(*model, domain));
  ASSERT_TRUE(engine.ok()) << engine.status().message();
  const Status used = (*engine)->useLanguageModels(model->languageModel, domain, {});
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
  const Words checked = {"sql", "id", "api", "url"};
  const auto engineDictionary = dictionary(kEngineDictionary, &checked);
  for (const std::string& word : checked) {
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
