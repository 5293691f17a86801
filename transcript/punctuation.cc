#include "transcript/punctuation.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "platform/text.h"
#include "transcript/word_list.h"

namespace px {
namespace {

// Words that open a sentence without being part of its clause.
constexpr std::array<std::string_view, 19> kOpeners = {
    "okay", "ok", "so", "and", "but", "also", "then", "now", "well", "alright",
    "right", "actually", "hmm", "wait", "sorry", "oh", "um", "uh", "please"};
// Words that open a clause which a main clause follows after a comma ("if
// it fails, can you ...").
constexpr std::array<std::string_view, 8> kSubordinators = {"if", "when", "once", "after",
                                                            "before", "since", "while", "until"};
// Question words that make a question whatever follows.
constexpr std::array<std::string_view, 4> kAlwaysAsking = {"why", "which", "who", "whose"};
// Question words that ask when an auxiliary or a quantity follows ("how do
// i", "what is", "how many"); otherwise they open a clause ("when you are
// done", "what you need").
constexpr std::array<std::string_view, 4> kAskingWith = {"what", "how", "where", "when"};
constexpr std::array<std::string_view, 44> kAuxiliaries = {
    "is",     "are",      "was",     "were",    "am",      "do",       "does",    "did",
    "can",    "could",    "would",   "should",  "will",    "shall",    "may",     "might",
    "has",    "have",     "had",     "must",    "isn't",   "aren't",   "wasn't",  "weren't",
    "don't",  "doesn't",  "didn't",  "can't",   "couldn't", "wouldn't", "shouldn't", "won't",
    "hasn't", "haven't",  "what's",  "how's",   "where's", "many",     "much",    "long",
    "often",  "happens",  "about",   "else"};
// An auxiliary opens a question when its subject follows ("can you", "is
// there", "does this"); "do not log" is a request.
constexpr std::array<std::string_view, 32> kSubjects = {
    "i",    "you",   "we",    "it",       "this",    "that",   "there",   "the",
    "a",    "an",    "these", "those",    "they",    "he",     "she",     "my",
    "our",  "your",  "its",   "their",    "any",     "anything", "anyone", "everything",
    "all",  "some",  "someone", "something", "anybody", "one",  "everyone", "his"};
constexpr std::array<std::string_view, 31> kQuestionAuxiliaries = {
    "is",     "are",     "was",     "were",    "am",       "do",       "does",      "did",
    "can",    "could",   "would",   "should",  "will",     "shall",    "may",       "might",
    "has",    "have",    "had",     "isn't",   "aren't",   "wasn't",   "weren't",   "don't",
    "doesn't", "didn't", "can't",   "couldn't", "wouldn't", "shouldn't", "won't"};

// Words that leave the clause open: no mark follows them.
constexpr std::array<std::string_view, 17> kNoMarkAfter = {
    "the", "a", "an", "of", "to", "and", "or", "with", "from", "into",
    "my", "our", "your", "their", "than", "very", "if"};
// Words that go on with the clause before them rather than begin a
// sentence ("add a test for the parser"): no sentence ends before them.
constexpr std::array<std::string_view, 9> kNoSentenceBefore = {"of", "for", "to", "with", "from",
                                                               "into", "than", "or", "nor"};

// Whether `clause` is worded as a question. A clause after a comma asks
// only by an inverted auxiliary or a question word with one ("..., can you
// check it", not "..., which takes long").
bool asks(std::span<const std::string> clause, bool afterComma = false) {
  size_t k = 0;
  while (k < clause.size() && among(kOpeners, clause[k])) ++k;
  if (k >= clause.size()) return false;
  const std::string_view first = clause[k];
  const std::string_view second = k + 1 < clause.size() ? std::string_view(clause[k + 1]) : "";
  if (among(kAlwaysAsking, first)) return !afterComma || among(kQuestionAuxiliaries, second);
  if (among(kAskingWith, first)) {
    if (among(kAuxiliaries, second) || second == "if") return true;
    // A question word with its noun, then the inverted auxiliary ("what
    // time does the job run", "what kind of tests do we have"); a subject
    // before the verb opens a clause ("when the build passes", "what you
    // need").
    for (size_t j = k + 1; j < clause.size() && j <= k + 4; ++j) {
      if (among(kSubjects, clause[j]) || among(kQuestionAuxiliaries, clause[j]))
        return j > k + 1 && among(kQuestionAuxiliaries, clause[j]) && j + 1 < clause.size() &&
               among(kSubjects, clause[j + 1]);
    }
    return false;
  }
  if (among(kQuestionAuxiliaries, first)) return among(kSubjects, second);
  return false;
}

// A pause longer than any a comma takes: a sentence end's (most are 0.3 to
// 0.6 s, a comma's 0.05 to 0.2 s, as the recogniser measures them).
constexpr double kLongPause = 0.25;
// The shortest pause the recogniser measures between two words of a clause
// is a frame or three; longer, it is rarely inside one.
constexpr double kMarkingPause = 0.05;

// Prepositions that a question may end in ("where does it come from").
constexpr std::array<std::string_view, 5> kStrandable = {"of", "to", "with", "from", "into"};

// Whether a question may end after `words[at]`, a preposition, at a long
// pause: the words since the last long pause before it ask.
template <typename PauseAt>
bool strandedAt(std::span<const std::string> words, size_t at, const PauseAt& pauseAt) {
  if (!among(kStrandable, words[at]) || pauseAt(at) < kLongPause) return false;
  size_t begin = at;
  while (begin > 0 && pauseAt(begin - 1) < kLongPause) --begin;
  return asks(words.subspan(begin, at + 1 - begin));
}

// Searching the events: one hypothesis per history of the model.
struct Node {
  int32_t back;  // the node of the previous word, -1 before the first
  Mark mark;     // the event after this word (comma and fullStop only)
};
struct Hypothesis {
  std::array<EventLanguageModel::Id, 3> history{};  // the last ids, oldest first
  uint8_t length = 0;
  double score = 0;
  int32_t node = -1;
};

void push(Hypothesis& h, EventLanguageModel::Id id, size_t keep) {
  if (keep == 0) return;
  if (h.length < keep) {
    h.history[h.length++] = id;
    return;
  }
  for (size_t k = 1; k < keep; ++k) h.history[k - 1] = h.history[k];
  h.history[keep - 1] = id;
}

uint64_t historyKey(const Hypothesis& h) {
  uint64_t key = h.length;
  for (size_t k = 0; k < h.length; ++k) key = key * 1000003u + h.history[k];
  return key;
}

constexpr size_t kBeam = 12;

// Whether `word` is `part` (as the end-phrase pattern compares them, in
// either case), or ends in it after a character that is not
// part of a word ("x\"send" ends in "send" as the end-phrase pattern sees
// it, "resend" does not).
bool sameLetters(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Whether `word` ends in the full stop or the exclamation mark that may
// close an end phrase.
bool closed(std::string_view word) { return !word.empty() && (word.back() == '.' || word.back() == '!'); }

bool endsInWord(std::string_view word, std::string_view part) {
  if (sameLetters(word, part)) return true;
  if (word.size() <= part.size() || !sameLetters(word.substr(word.size() - part.size()), part)) return false;
  size_t last = word.size() - part.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(word[last]) & 0xC0) == 0x80) --last;
  const char32_t c = firstCodePoint(word.substr(last, word.size() - part.size() - last));
  return !(isAlphabetic(c) || (c >= '0' && c <= '9') || c == '_');
}

// Where the trailing end phrase begins (its first word, which may hold more
// before it), or `words.size()`.
size_t trailingPhrase(std::span<const std::string> words, std::span<const std::string_view> phrases) {
  if (words.empty()) return 0;
  // A last word that closes the phrase itself ("ahead.") is compared without its mark.
  std::vector<std::string> compared(words.begin(), words.end());
  if (closed(compared.back()) && compared.back().size() > 1) compared.back().pop_back();
  words = compared;
  for (std::string_view phrase : phrases) {
    std::vector<std::string_view> parts;
    for (size_t start = 0; start <= phrase.size();) {
      const size_t end = std::min(phrase.find(' ', start), phrase.size());
      parts.push_back(phrase.substr(start, end - start));
      start = end + 1;
    }
    if (parts.size() > words.size()) continue;
    const size_t begin = words.size() - parts.size();
    if (std::equal(parts.begin() + 1, parts.end(), words.begin() + static_cast<std::ptrdiff_t>(begin) + 1,
                   [](std::string_view part, const std::string& word) { return sameLetters(word, part); }) &&
        endsInWord(words[begin], parts[0]))
      return begin;
  }
  return words.size();
}

}  // namespace

bool isWordedAsQuestion(std::span<const std::string> sentence, std::span<const Mark> marks) {
  size_t comma = sentence.size();
  for (size_t k = 0; k + 1 < sentence.size() && k < marks.size(); ++k) {
    if (marks[k] == Mark::comma) {
      comma = k + 1;
      break;
    }
  }
  const std::span<const std::string> first = sentence.first(comma);
  if (asks(first)) return true;
  if (comma == sentence.size()) return false;
  // "if it fails, why ...", "thanks, can you ...": the clause after the
  // first comma, when the one before it leads up to it; or the last clause
  // ("i think it broke, can you check").
  size_t k = 0;
  while (k < first.size() && among(kOpeners, first[k])) ++k;
  const bool leadsUp = first.size() - k <= 2 || (k < first.size() && among(kSubordinators, first[k]));
  if (leadsUp && asks(sentence.subspan(comma))) return true;
  size_t last = comma;
  for (size_t j = comma; j + 1 < sentence.size() && j < marks.size(); ++j)
    if (marks[j] == Mark::comma) last = j + 1;
  return asks(sentence.subspan(last), true);
}

// The weights were chosen on dictated turns set apart for developing them
// (bench/README.md). A boundary inside an utterance holds a sentence end
// only where the words call for it strongly; the longer the pause, the more
// it speaks for one, up to a cap that leaves the words a say.
double sentenceEndWeight(double seconds) {
  if (seconds <= 0) return -2.5;
  return std::min(4.0, -1.0 + 12.0 * seconds);
}

// A pause of a comma's length speaks a little for one, a longer one for a
// sentence end instead, and none against it: most commas come with a pause.
double commaWeight(double seconds) {
  if (seconds <= 0) return -2.5;
  return seconds < kLongPause ? 0.3 : -3.0;
}

// A clause goes on without a pause: one of more than a few frames speaks
// against no mark.
double noneWeight(double seconds) { return seconds >= kMarkingPause ? -2.0 : 0.0; }

std::vector<Mark> punctuate(const SpokenWords& spoken, const PunctuationRules& rules) {
  const std::span<const std::string> words = spoken.words;
  const size_t n = words.size();
  std::vector<Mark> marks(n, Mark::none);
  if (n == 0 || !rules.model) return marks;
  const EventLanguageModel& model = *rules.model;
  const size_t keep = std::min<size_t>(3, model.order() > 1 ? static_cast<size_t>(model.order() - 1) : 0);
  const auto pauseAt = [&](size_t i) { return i < spoken.pauseAfter.size() ? spoken.pauseAfter[i] : 0.0; };
  const size_t phrase = trailingPhrase(words, rules.endPhrases);

  // Which events each boundary may hold: bit 0 nothing, 1 a comma, 2 a
  // sentence end.
  std::vector<uint8_t> allowed(n, 7);
  for (size_t i = 0; i < n; ++i) {
    const bool markable = i >= spoken.markable.size() || spoken.markable[i];
    const bool negation = std::find(rules.negations.begin(), rules.negations.end(), words[i]) !=
                          rules.negations.end();
    if (among(kNoMarkAfter, words[i])) allowed[i] = strandedAt(words, i, pauseAt) ? 5 : 1;
    if (i + 1 < n && among(kNoSentenceBefore, words[i + 1])) allowed[i] &= 3;
    if (!markable || (negation && i + 1 == phrase)) allowed[i] = 1;
    if (i >= phrase && i + 1 < n) allowed[i] = 1;  // inside the phrase
    if (i + 1 == phrase && allowed[i] != 1) allowed[i] = 6;
  }
  // "don't just send it": no mark between the three either.
  if (phrase >= 2 && phrase < n &&
      std::find(rules.negations.begin(), rules.negations.end(), words[phrase - 2]) != rules.negations.end() &&
      std::find(rules.negationAdverbs.begin(), rules.negationAdverbs.end(), words[phrase - 1]) !=
          rules.negationAdverbs.end()) {
    allowed[phrase - 2] = 1;
    allowed[phrase - 1] = 1;
  }
  allowed[n - 1] = spoken.endSettled && !(phrase < n && closed(words[n - 1])) ? 4 : 1;

  const EventLanguageModel::Id start = model.id("<s>"), stop = model.id("</s>");
  const EventLanguageModel::Id comma = model.id(kCommaEvent), end = model.id(kSentenceEndEvent);
  std::vector<Node> nodes;
  std::vector<Hypothesis> beam(1), next;
  if (start != EventLanguageModel::kUnknown) push(beam[0], start, keep);
  std::unordered_map<uint64_t, size_t> merged;
  for (size_t i = 0; i < n; ++i) {
    const EventLanguageModel::Id word = model.id(words[i]);
    next.clear();
    merged.clear();
    const auto offer = [&](Hypothesis h) {
      const uint64_t key = historyKey(h);
      const auto [at, fresh] = merged.emplace(key, next.size());
      if (fresh) {
        next.push_back(h);
      } else if (h.score > next[at->second].score) {
        next[at->second] = h;
      }
    };
    for (const Hypothesis& from : beam) {
      Hypothesis h = from;
      h.score += model.score(std::span(h.history.data(), h.length), word);
      push(h, word, keep);
      for (const Mark mark : {Mark::none, Mark::comma, Mark::fullStop}) {
        const unsigned bit = mark == Mark::none ? 1 : mark == Mark::comma ? 2 : 4;
        if (!(allowed[i] & bit)) continue;
        Hypothesis with = h;
        if (mark == Mark::none && i + 1 < n) with.score += noneWeight(pauseAt(i));
        if (mark != Mark::none) {
          const bool isEnd = mark == Mark::fullStop;
          with.score += model.score(std::span(with.history.data(), with.length), isEnd ? end : comma);
          // The pause speaks for the events it may stand for; the last
          // word's forced close has no choice to weigh.
          if (i + 1 < n) with.score += isEnd ? sentenceEndWeight(pauseAt(i)) : commaWeight(pauseAt(i));
          push(with, isEnd ? end : comma, keep);
        }
        nodes.push_back({from.node, mark});
        with.node = static_cast<int32_t>(nodes.size() - 1);
        offer(with);
      }
    }
    std::sort(next.begin(), next.end(), [](const Hypothesis& a, const Hypothesis& b) { return a.score > b.score; });
    if (next.size() > kBeam) next.resize(kBeam);
    beam.swap(next);
  }
  if (spoken.endSettled && stop != EventLanguageModel::kUnknown) {
    for (Hypothesis& h : beam) h.score += model.score(std::span(h.history.data(), h.length), stop);
  }
  const Hypothesis& best = *std::max_element(
      beam.begin(), beam.end(), [](const Hypothesis& a, const Hypothesis& b) { return a.score < b.score; });
  for (int32_t node = best.node, i = static_cast<int32_t>(n) - 1; node >= 0 && i >= 0; --i) {
    marks[static_cast<size_t>(i)] = nodes[static_cast<size_t>(node)].mark;
    node = nodes[static_cast<size_t>(node)].back;
  }

  // A clause that opens with a subordinator leads up to the main clause
  // after it: a sentence end the search put after it is a comma ("if the
  // input is empty, return early"), unless it asks or ends the text.
  {
    size_t begin = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
      if (marks[i] == Mark::comma) begin = n;  // the clause before has its comma
      if (marks[i] != Mark::fullStop) continue;
      if (begin < n && i + 1 < phrase) {
        size_t k = begin;
        while (k <= i && among(kOpeners, words[k])) ++k;
        const std::span<const std::string> said = words.subspan(begin, i + 1 - begin);
        if (k <= i && among(kSubordinators, words[k]) && pauseAt(i) < kLongPause &&
            !isWordedAsQuestion(said, std::span<const Mark>(marks).subspan(begin, said.size()))) {
          marks[i] = Mark::comma;
          begin = n;
          continue;
        }
      }
      begin = i + 1;
    }
  }

  // Which sentence ends ask. The words before a trailing end phrase are
  // judged as a sentence of their own; the phrase is closed with a full stop.
  size_t sentence = 0;
  for (size_t i = 0; i < n; ++i) {
    const bool beforePhrase = i + 1 == phrase && phrase < n;
    if (marks[i] == Mark::fullStop || (beforePhrase && marks[i] == Mark::comma)) {
      const std::span<const std::string> said = words.subspan(sentence, i + 1 - sentence);
      if (i >= phrase) {
        marks[i] = Mark::fullStop;
      } else if (isWordedAsQuestion(said, std::span<const Mark>(marks).subspan(sentence, said.size()))) {
        marks[i] = Mark::questionMark;
      }
      if (marks[i] != Mark::comma) sentence = i + 1;
    }
  }
  return marks;
}

}  // namespace px
