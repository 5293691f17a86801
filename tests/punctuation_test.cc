// Punctuation of live transcripts: the word and event model (its reading
// and its back-off), the decision from the words and the pauses, with the
// model the build makes, and the punctuated transcript with its pieces kept
// whole.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/options.h"
#include "platform/text.h"
#include "tests/test_util.h"
#include "transcript/event_language_model.h"
#include "transcript/lexicon.h"
#include "transcript/punctuation.h"
#include "transcript/transcript_format.h"
#include "turn/end_phrase.h"
#include "turn/silence_timer.h"

namespace px {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTinyArpa =
    "\\data\\\n"
    "ngram 1=4\n"
    "ngram 2=2\n"
    "\n"
    "\\1-grams:\n"
    "-1.0\t<s>\t-0.5\n"
    "-0.5\trun\t-0.25\n"
    "-0.7\tit\n"
    "-1.2\t.PERIOD\n"
    "\n"
    "\\2-grams:\n"
    "-0.1\t<s> run\n"
    "-0.3\trun it\n"
    "\n"
    "\\end\\\n";

TEST(EventLanguageModel, ScoresWithBackOff) {
  StatusOr<EventLanguageModel> model = EventLanguageModel::parse(kTinyArpa, "tiny.arpa");
  ASSERT_TRUE(model.ok()) << model.status().message();
  const EventLanguageModel::Id s = model->id("<s>"), run = model->id("run"), it = model->id("it"),
                               end = model->id(".PERIOD");
  EXPECT_EQ(model->order(), 2);
  EXPECT_EQ(model->id("walk"), EventLanguageModel::kUnknown);
  struct Case {
    const char* name;
    std::vector<EventLanguageModel::Id> history;
    EventLanguageModel::Id word;
    double expected;
  };
  const Case cases[] = {
      {"a bigram it holds", {s}, run, -0.1},
      {"only the last word of a longer history counts", {it, s}, run, -0.1},
      {"no bigram: the history's back-off, then the unigram", {run}, end, -0.25 - 1.2},
      {"a history without a back-off weight", {it}, run, -0.5},
      {"no history", {}, it, -0.7},
      {"an unknown word", {run}, EventLanguageModel::kUnknown, -0.25 + kUnknownWordLog10},
      {"an unknown word in the history cuts it", {EventLanguageModel::kUnknown}, it, -0.7},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(model->score(c.history, c.word), c.expected, 1e-6) << c.name;
  }
  // An n-gram given twice counts as given last, wherever it stands.
  std::string twice(kTinyArpa);
  twice.insert(twice.find("-0.3\trun it"), "-0.9\t<s> run\n");
  StatusOr<EventLanguageModel> again = EventLanguageModel::parse(twice, "twice.arpa");
  ASSERT_TRUE(again.ok()) << again.status().message();
  EXPECT_NEAR(again->score(std::vector{again->id("<s>")}, again->id("run")), -0.9, 1e-6);
  EXPECT_NEAR(again->score(std::vector{again->id("run")}, again->id("it")), -0.3, 1e-6);
  EXPECT_EQ(again->ngrams(), model->ngrams());
}

TEST(EventLanguageModel, MalformedTextIsNamedByItsLine) {
  const std::string head = "\\data\\\nngram 1=1\n\n\\1-grams:\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {head + "-1.0\t<s>\n", "tiny.arpa: no \\end\\: the model is cut short."},
      {head + "minus one\t<s>\n\\end\\\n", "tiny.arpa:5: not a number in: minus one\t<s>"},
      {head + "-1.0\n\\end\\\n", "tiny.arpa:5: a 1-gram needs a probability, 1 words and perhaps a back-off weight"},
      {head + "-1.0\t<s> a b c d e f g\n\\end\\\n",
       "tiny.arpa:5: a 1-gram needs a probability, 1 words and perhaps a back-off weight"},
      {head + "-1.0\t<s>\n-1.0\t<s>\n\\end\\\n", "tiny.arpa:6: a word given twice: <s>"},
      {head + "-1.0\t<s>\n\\2-grams:\n-1.0\t<s> run\n\\end\\\n", "tiny.arpa:7: a word without a 1-gram: run"},
      {head + "-1.0\t<s>\n\\3-grams:\n\\end\\\n", "tiny.arpa:6: an n-gram section out of order: \\3-grams:"},
      {"-1.0\t<s>\n", "tiny.arpa:1: text before \\data\\"},
      {"\\data\\\n\\end\\\n", "tiny.arpa: no n-grams."},
  };
  for (const Case& c : cases) {
    StatusOr<EventLanguageModel> model = EventLanguageModel::parse(c.text, "tiny.arpa");
    ASSERT_FALSE(model.ok()) << c.text;
    EXPECT_EQ(model.status().message(), c.message);
  }
  EXPECT_FALSE(loadEventLanguageModel("/nonexistent/punctuation.arpa").ok());
}

// The compact form the program reads scores every n-gram and back-off as the
// text it was made from, and is what loading a file of it gives.
TEST(EventLanguageModel, TheCompactFormScoresAsTheText) {
  StatusOr<EventLanguageModel> text = EventLanguageModel::parse(kTinyArpa, "tiny.arpa");
  ASSERT_TRUE(text.ok()) << text.status().message();
  const std::string bytes = text->binary();
  StatusOr<EventLanguageModel> compact = EventLanguageModel::fromBinary(bytes, "tiny.lm");
  ASSERT_TRUE(compact.ok()) << compact.status().message();
  EXPECT_EQ(compact->order(), text->order());
  EXPECT_EQ(compact->ngrams(), text->ngrams());
  EXPECT_EQ(compact->binary(), bytes);
  for (const char* word : {"<s>", "run", "it", ".PERIOD", "walk"}) EXPECT_EQ(compact->id(word), text->id(word));
  const EventLanguageModel::Id ids[] = {EventLanguageModel::kUnknown, 1, 2, 3, 4};
  for (EventLanguageModel::Id before : ids) {
    for (EventLanguageModel::Id word : ids) {
      EXPECT_EQ(compact->score(std::vector{before}, word), text->score(std::vector{before}, word));
    }
  }
  test::ScratchDir dir;
  std::ofstream(dir.file("tiny.lm"), std::ios::binary) << bytes;
  StatusOr<EventLanguageModel> loaded = loadEventLanguageModel(dir.file("tiny.lm"));
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  EXPECT_EQ(loaded->binary(), bytes);
}

// A compact form that is cut, padded or not a model is refused, never read
// past its end or taken for a model that scores wrongly.
TEST(EventLanguageModel, AMalformedCompactFormIsRefused) {
  StatusOr<EventLanguageModel> text = EventLanguageModel::parse(kTinyArpa, "tiny.arpa");
  ASSERT_TRUE(text.ok()) << text.status().message();
  const std::string good = text->binary();
  // After the magic: order (4 bytes), words (4), word bytes (8), entries (8),
  // the words, then 16 bytes an n-gram, sorted: <s> run it .PERIOD, <s> run, run it.
  const size_t words = EventLanguageModel::kBinaryMagic.size() + 24;
  const size_t entries = words + std::string_view("<s>\0run\0it\0.PERIOD\0", 19).size();
  ASSERT_EQ(good.size(), entries + 6 * 16);
  const auto changed = [&](size_t at, std::string_view bytes) {
    std::string out = good;
    out.replace(at, bytes.size(), bytes);
    return out;
  };
  const std::string_view order5("\5\0\0\0", 4);
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"ARPA text", std::string(kTinyArpa), "tiny.lm: not a punctuation model of this program."},
      {"cut in the header", good.substr(0, words - 3), "tiny.lm: the model is cut short."},
      {"cut in the n-grams", good.substr(0, good.size() - 5), "tiny.lm: the model's size is not what its header says."},
      {"bytes after the n-grams", good + "x", "tiny.lm: the model's size is not what its header says."},
      {"an order it does not hold", changed(EventLanguageModel::kBinaryMagic.size(), order5),
       "tiny.lm: n-grams of 5 words"},
      {"a word given twice", changed(words + 4, "<s>"), "tiny.lm: a word given twice: <s>"},
      {"words without their ends", changed(entries - 1, "x"), "tiny.lm: the model's words are cut short."},
      // The last n-gram's key written as the first one's.
      {"n-grams out of order", changed(entries + 5 * 16, good.substr(entries, 8)), "tiny.lm: n-grams out of order."},
      // The last n-gram, "run it", as "run" and a word id past the vocabulary.
      {"an unknown word", changed(entries + 5 * 16, std::string_view("\x09\0\2\0", 4)),
       "tiny.lm: an n-gram of unknown words."},
      {"an n-gram longer than the order", changed(entries + 5 * 16 + 4, std::string_view("\1\0", 2)),
       "tiny.lm: an n-gram of unknown words."},
  };
  for (const Case& c : cases) {
    StatusOr<EventLanguageModel> model = EventLanguageModel::fromBinary(c.bytes, "tiny.lm");
    ASSERT_FALSE(model.ok()) << c.name;
    EXPECT_EQ(model.status().message(), c.message) << c.name;
  }
}

// The compact form installed is the model the build made as text.
TEST(PunctuationModelBuild, TheInstalledModelIsTheBuiltText) {
  StatusOr<EventLanguageModel> text =
      loadEventLanguageModel(std::string(PX_BINARY_DIR) + "/corpus/punctuation.arpa");
  ASSERT_TRUE(text.ok()) << text.status().message();
  std::ifstream in(punctuationModelPath(std::string(PX_BINARY_DIR) + "/share/px-listen", "en-us"),
                   std::ios::binary);
  const std::string installed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(installed == text->binary()) << "the installed punctuation model is not the built one";
}

// The model the build makes, read once for the suite.
const EventLanguageModel& builtModel() {
  static const EventLanguageModel model = [] {
    StatusOr<EventLanguageModel> loaded = loadEventLanguageModel(
        punctuationModelPath(std::string(PX_BINARY_DIR) + "/share/px-listen", "en-us"));
    if (!loaded.ok()) ADD_FAILURE() << loaded.status().message();
    return loaded.ok() ? std::move(*loaded) : EventLanguageModel();
  }();
  return model;
}

const Lexicon& shippedLexicon() {
  static const Lexicon lexicon = [] {
    StatusOr<Lexicon> loaded =
        loadLexicon(std::string(PX_SOURCE_DIR) + "/resources/lexicon/en-us.tsv", kEndPhrases);
    if (!loaded.ok()) ADD_FAILURE() << loaded.status().message();
    return loaded.ok() ? std::move(*loaded) : Lexicon();
  }();
  return lexicon;
}

PunctuationRules rules() { return {&builtModel(), kEndPhrases, kEndPhraseNegations, kEndPhraseNegationAdverbs}; }

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// `words` with the mark after each written after it.
std::string marked(const std::vector<std::string>& words, const std::vector<Mark>& marks) {
  std::string out;
  for (size_t k = 0; k < words.size(); ++k) {
    if (k > 0) out += ' ';
    out += words[k];
    switch (marks[k]) {
      case Mark::none: break;
      case Mark::comma: out += ','; break;
      case Mark::fullStop: out += '.'; break;
      case Mark::questionMark: out += '?'; break;
    }
  }
  return out;
}

struct Pause {
  size_t after;  // words
  double seconds;
};

// The decision as a function of the words and the pauses between them.
TEST(Punctuation, FromTheWordsAndThePauses) {
  struct Case {
    const char* words;
    std::vector<Pause> pauses;
    bool settled;
    const char* expected;
  };
  const Case cases[] = {
      // A long pause after a complete clause ends a sentence; the last
      // sentence of a settled text is closed, a question by its wording.
      {"open the parser module and add a test for empty input then run the whole suite again",
       {{11, 0.7}}, true,
       "open the parser module and add a test for empty input. then run the whole suite again."},
      {"run the tests why does the second one time out", {{3, 0.6}}, true,
       "run the tests. why does the second one time out?"},
      {"can you check the logs is there an error", {{5, 0.8}}, true, "can you check the logs? is there an error?"},
      {"how do i run only the failing tests", {}, true, "how do i run only the failing tests?"},
      // A short pause between two words already speaks for a mark; a long
      // one for a sentence end rather than a comma.
      {"run the tests why does the second one time out", {{3, 0.1}}, true,
       "run the tests. why does the second one time out?"},
      {"thanks that works can you update the changelog", {{1, 0.15}, {3, 0.45}}, true,
       "thanks, that works. can you update the changelog?"},
      // A question may end in a preposition at a long pause.
      {"where does the config come from i can't find it", {{6, 0.4}}, true,
       "where does the config come from? i can't find it."},
      // A subordinate clause leads up to its main clause, at a pause of
      // either length.
      {"if the input is empty return early", {{5, 0.15}}, true, "if the input is empty, return early."},
      // Without a pause, the same words are one sentence.
      {"add a test for the parser and run it", {}, true, "add a test for the parser and run it."},
      // A pause inside a clause is no sentence end where the words go on.
      {"add a test for the parser", {{3, 0.6}}, true, "add a test for the parser."},
      {"add a test for the parser", {{4, 0.6}}, true, "add a test for the parser."},
      // An end that is still a guess gets no mark.
      {"run the tests why does the second one", {{3, 0.6}}, false, "run the tests. why does the second one"},
      // "do not" opens a request, not a question.
      {"do not log the card number", {}, true, "do not log the card number."},
      // A trailing end phrase is set off and closed with a full stop, a
      // question before it keeps its question mark.
      {"please rename this function over", {}, true, "please rename this function, over."},
      {"can you fix this over", {}, true, "can you fix this? over."},
      // After a negation the phrase is part of the request.
      {"please don't send it", {}, true, "please don't send it."},
      {"please don't just send it", {}, true, "please don't just send it."},
      {"do not even start now", {}, true, "do not even start now."},
      {"", {}, true, ""},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> words = split(c.words);
    std::vector<double> pauses(words.size(), 0.0);
    for (const Pause& p : c.pauses) pauses[p.after - 1] = p.seconds;
    const std::vector<Mark> marks = punctuate({words, pauses, {}, c.settled}, rules());
    EXPECT_EQ(marked(words, marks), c.expected) << c.words;
  }
}

TEST(Punctuation, OnlyWhereAMarkMayStand) {
  // A long pause after "three" of "three point one" (one piece, 3.1) puts
  // nothing there.
  const std::vector<std::string> words = split("set the version to three point one");
  const std::vector<double> pauses = {0, 0, 0, 0, 1.5, 0, 0};
  const bool markable[] = {true, true, true, true, false, false, true};
  const std::vector<Mark> marks = punctuate({words, pauses, markable, true}, rules());
  EXPECT_EQ(marked(words, marks), "set the version to three point one.");
  // With no model, nothing.
  EXPECT_EQ(marked(words, punctuate({words, pauses, {}, true}, {nullptr, kEndPhrases, kEndPhraseNegations})),
            "set the version to three point one");
}

TEST(Punctuation, QuestionsFromTheirWording) {
  struct Case {
    const char* sentence;
    bool question;
  };
  const Case cases[] = {
      {"why does the build fail", true},
      {"what happens if the file is missing", true},
      {"how do i mock the database", true},
      {"how many tests fail", true},
      {"is there a test for this", true},
      {"can you add a flag", true},
      {"okay so could you look at it", true},
      {"which one is right", true},
      {"what time does the job run", true},
      {"what kind of tests do we have", true},
      {"when the build passes deploy it", false},
      {"what the tests do is fine", false},
      {"when you are done commit it", false},
      {"what you need is a cache", false},
      {"do not log the token", false},
      {"is", false},
      {"add a test", false},
      {"tell me why it fails", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> words = split(c.sentence);
    const std::vector<Mark> none(words.size(), Mark::none);
    EXPECT_EQ(isWordedAsQuestion(words, none), c.question) << c.sentence;
  }
  // After a clause that leads up to it, the main clause counts.
  const std::vector<std::string> words = split("if it fails why");
  EXPECT_TRUE(isWordedAsQuestion(words, std::vector<Mark>{Mark::none, Mark::none, Mark::comma, Mark::none}));
  EXPECT_FALSE(isWordedAsQuestion(words, std::vector<Mark>(4, Mark::none)));
  // A last clause asks by its auxiliary, not by a relative pronoun.
  const std::vector<std::string> check = split("thanks that works can you check");
  EXPECT_TRUE(isWordedAsQuestion(check, std::vector<Mark>{Mark::comma, Mark::none, Mark::comma, Mark::none,
                                                          Mark::none, Mark::none}));
  const std::vector<std::string> relative = split("run the tests which take long");
  EXPECT_FALSE(isWordedAsQuestion(relative, std::vector<Mark>{Mark::none, Mark::none, Mark::comma, Mark::none,
                                                              Mark::none, Mark::none}));
}

// The punctuated transcript: marks after whole pieces, capitals where a
// sentence begins with a word, and the pause rule's words as before.
TEST(Punctuation, TranscriptKeepsNamesPathsNumbersAndFlagsWhole) {
  struct Case {
    const char* spoken;
    std::vector<SpokenPause> pauses;
    bool settled;
    const char* expected;
  };
  const Case cases[] = {
      {"open package dot json then run the tests", {{4, 0.8}}, true, "Open package.json. Then run the tests."},
      // Long pauses inside a number, a flag and a path hold no mark.
      {"set the version to three point one", {{5, 1.2}}, true, "Set the version to 3.1."},
      {"add dash dash dry run to the script", {{2, 1.2}, {3, 1.2}}, true, "Add --dry-run to the script."},
      {"look at lib slash main dot t s", {{4, 1.2}, {5, 1.2}}, true, "Look at lib/main.ts."},
      // A sentence that begins with a term keeps its written form.
      {"run the tests n p m install again", {{3, 0.9}}, true, "Run the tests. npm install again."},
      {"please rename this function over", {}, true, "Please rename this function, over."},
  };
  const Regex* endPhrase = nullptr;
  StatusOr<std::unique_ptr<Regex>> compiled = compileRegex(kEndPhrasePattern, true);
  ASSERT_TRUE(compiled.ok());
  endPhrase = compiled->get();
  for (const Case& c : cases) {
    const std::string text = formatPunctuatedTranscript(c.spoken, c.pauses, c.settled, shippedLexicon(), rules());
    EXPECT_EQ(text, c.expected) << c.spoken;
    // Punctuation separates words: the pause rule counts the same words.
    const std::string plain = formatTranscript(c.spoken, shippedLexicon());
    EXPECT_EQ(words(toLowerCase(text)), words(toLowerCase(plain))) << c.spoken;
    EXPECT_EQ(requiredPause(text, 2.2, continuerWords()), requiredPause(plain, 2.2, continuerWords())) << c.spoken;
  }
  // The end phrase leaves the text before it, as without punctuation.
  EXPECT_EQ(stripEndPhrase(*endPhrase, "Please rename this function, over."),
            std::optional<std::string>("Please rename this function"));
  EXPECT_EQ(stripEndPhrase(*endPhrase, "Can you fix this? Over."), std::optional<std::string>("Can you fix this?"));
  EXPECT_EQ(stripEndPhrase(*endPhrase, "Please don't send it."), std::nullopt);
}

}  // namespace
}  // namespace px
