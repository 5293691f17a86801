// Replays recordings through the live decoding path, without an audio
// server: each file is handed to a fresh recogniser's decoder as a
// microphone would hand it on (50 ms buffers, one task), and what the task
// heard is printed as "FILE<TAB>SECONDS<TAB>TEXT", SECONDS being how much of
// the file had been handed on when the first word was heard (-1: none),
// then where an end phrase ended the turn, the text it left, how sure the
// recogniser was of it, and how much had been handed on when the text last
// changed (from which the pause rule counts).
//
//   px-live-replay [--raw | --learn SECONDS] [--block MS] [--confidence C] [--without-readings] [--punctuate]
//                  [--settled] FILE...
//
// --raw: the decoder hears the audio as it comes, no noise suppressor;
// --learn: the live stream's opening the suppressor hears before it cleans
// it (the program's own setting when not given); --block: the buffer length
// in milliseconds (50 when not given), as where a live utterance is heard
// again depends on it; --confidence: how sure the recogniser must be of an
// end phrase's words (the program's own when not given); --without-readings:
// the end-phrase rule judges without the words the recogniser also held
// possible (`RecognitionResult::endReadings`), as before it used them (and so without the
// words it writes for a negation, which the rule takes for one only beside them); --punctuate: each
// result passes the recogniser's transcript step with punctuation, as a live
// request's do, and the end-phrase rule judges that text; three more columns
// follow: the last result's text formatted without punctuation, its spoken
// words each followed by the mark decided after it, and the pauses between
// its utterances ("WORDS:SECONDS" apart by spaces). With --again, no audio
// is decoded: each line of standard input, "FILE<TAB>WORDS<TAB>PAUSES" as the
// last two columns give them (marks left out of the words or not), is
// punctuated anew and printed as a row of --punctuate, its audio columns -1,
// so that the punctuation can be tried on what was heard once. --settled:
// before each file's line, one line for every result whose end the
// recogniser settled, "settled<TAB>FILE<TAB>SECONDS<TAB>WORDS<TAB>CONFIDENCES<TAB>TEXT<TAB>CUT<TAB>FITS<TAB>READINGS",
// WORDS being how many words of an end phrase the text ends in (0: none, and
// CUT empty), CONFIDENCES the settled words' confidences and FITS how well
// they fit the sound (`RecognitionResult::endFit`), each comma-separated,
// and READINGS (`RecognitionResult::endReadings`: "WORD:POSTERIOR" apart by
// spaces, each settled word's apart by "|"), so that a rule over them can be tried on the bench's side.
//
// A bench tool: built on request (`cmake --build BUILD --target
// px-live-replay`), not installed.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recognizer/audio_file.h"
#include "recognizer/decoder.h"
#include "recognizer/denoising_decoder.h"
#include "recognizer/live_decoding.h"
#include "recognizer/speech_recognizer.h"
#include "platform/data_directory.h"
#include "transcript/transcript_format.h"
#include "recognition/speech.h"
#include "platform/text.h"
#include "turn/end_phrase.h"
#include "turn/heard_end_phrase.h"

namespace {

std::unique_ptr<px::Decoder> load(bool raw, double learn) {
  std::optional<px::ModelFiles> model = px::findModel(px::defaultModelDirectory(), px::makeLocale("en-US"));
  if (!model) return nullptr;
  px::StatusOr<std::unique_ptr<px::Decoder>> decoder = px::loadDecoder(*model);
  if (!decoder.ok()) {
    std::fprintf(stderr, "%s\n", decoder.status().message().c_str());
    return nullptr;
  }
  if (raw) return std::move(*decoder);
  const int rate = (*decoder)->sampleRate();
  auto denoising = px::withNoiseSuppression(std::move(*decoder), [rate] { return px::makeNoiseSuppressor(rate); },
                                            {learn});
  if (!denoising.ok()) {
    std::fprintf(stderr, "%s\n", denoising.status().message().c_str());
    return nullptr;
  }
  return std::move(*denoising);
}

// The spoken words of `result`, each followed by the mark decided after it,
// and its pauses, as the last two columns print them.
std::string spokenWithMarks(const std::string& spoken, const std::vector<px::Mark>& marks) {
  std::string out;
  size_t word = 0;
  for (size_t k = 0; k <= spoken.size(); ++k) {
    const bool gap = k == spoken.size() || spoken[k] == ' ';
    if (!gap) {
      out += spoken[k];
      continue;
    }
    if (k > 0 && spoken[k - 1] != ' ' && word < marks.size()) {
      const px::Mark mark = marks[word++];
      out += mark == px::Mark::comma ? "," : mark == px::Mark::fullStop ? "." : mark == px::Mark::questionMark ? "?" : "";
    }
    if (k < spoken.size()) out += ' ';
  }
  return out;
}

std::string pausesColumn(const std::vector<std::pair<size_t, double>>& pauses) {
  std::string out;
  for (const auto& [words, seconds] : pauses) {
    char one[64];
    std::snprintf(one, sizeof one, "%s%zu:%.2f", out.empty() ? "" : " ", words, seconds);
    out += one;
  }
  return out;
}

// The last three columns for `last`, a final result.
void printPunctuation(const px::RecognitionResult& last, const px::Lexicon& lexicon,
                      const px::EventLanguageModel& punctuation) {
  std::vector<px::Mark> marks;
  (void)px::transcriptAsRead(last, lexicon, &punctuation, &marks);
  std::printf("\t%s\t%s\t%s", px::formatTranscript(last.bestTranscription, lexicon).c_str(),
              spokenWithMarks(last.bestTranscription, marks).c_str(), pausesColumn(last.utterancePauses).c_str());
}

// --again: the rows of standard input punctuated anew.
void punctuateAgain(const px::Lexicon& lexicon, const px::EventLanguageModel& punctuation) {
  char* line = nullptr;
  size_t size = 0;
  while (getline(&line, &size, stdin) > 0) {
    std::string row(line);
    if (!row.empty() && row.back() == '\n') row.pop_back();
    const size_t tab1 = row.find('\t'), tab2 = row.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    px::RecognitionResult result;
    result.isFinal = true;
    for (char c : row.substr(tab1 + 1, tab2 - tab1 - 1))
      if (c != ',' && c != '.' && c != '?') result.bestTranscription += c;
    const std::string pauses = row.substr(tab2 + 1);
    for (size_t at = 0; at < pauses.size();) {
      size_t end = pauses.find(' ', at);
      if (end == std::string::npos) end = pauses.size();
      const std::string one = pauses.substr(at, end - at);
      const size_t colon = one.find(':');
      if (colon != std::string::npos) {
        const double seconds = one.substr(colon + 1) == "inf" ? std::numeric_limits<double>::infinity()
                                                               : std::atof(one.substr(colon + 1).c_str());
        result.utterancePauses.emplace_back(std::strtoul(one.c_str(), nullptr, 10), seconds);
      }
      at = end + 1;
    }
    std::printf("%s\t-1\t%s\t-1\t\t-1\t-1", row.substr(0, tab1).c_str(),
                px::transcriptAsRead(result, lexicon, &punctuation).c_str());
    printPunctuation(result, lexicon, punctuation);
    std::printf("\n");
  }
  free(line);
}

}  // namespace

int main(int argc, char** argv) {
  bool raw = false;
  bool dumpSettled = false;
  double learn = px::kSuppressorLearnSeconds;
  int blockMs = 50;
  double threshold = px::kEndPhraseConfidence;
  bool punctuate = false;
  bool again = false;
  bool withoutReadings = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--raw") {
      raw = true;
    } else if (arg == "--block" && i + 1 < argc) {
      blockMs = std::atoi(argv[++i]);
      if (blockMs <= 0) {
        std::fprintf(stderr, "--block takes a length in milliseconds, more than 0\n");
        return 2;
      }
    } else if (arg == "--confidence" && i + 1 < argc) {
      threshold = std::atof(argv[++i]);
    } else if (arg == "--punctuate") {
      punctuate = true;
    } else if (arg == "--again") {
      punctuate = again = true;
    } else if (arg == "--settled") {
      dumpSettled = true;
    } else if (arg == "--without-readings") {
      withoutReadings = true;
    } else if (arg == "--learn" && i + 1 < argc) {
      learn = std::atof(argv[++i]);
    } else {
      files.push_back(arg);
    }
  }
  px::StatusOr<std::unique_ptr<px::Regex>> endPhrase = px::compileRegex(px::kEndPhrasePattern, true);
  if (!endPhrase.ok()) return 1;
  // A fresh decoder for each file, as each is the start of listening: the
  // model is loaded once, and each file is decoded in a copy of the process
  // made right after, which starts from the decoder as loaded.
  px::Lexicon lexicon;
  std::optional<px::EventLanguageModel> punctuation;
  if (punctuate) {
    const std::optional<std::string> data = px::programDataDirectory();
    if (!data) {
      std::fprintf(stderr, "no data folder beside the tool\n");
      return 1;
    }
    px::StatusOr<px::Lexicon> loaded = px::loadLexicon(px::lexiconPath(*data, "en-us"), px::kEndPhrases);
    px::StatusOr<px::EventLanguageModel> model =
        px::loadEventLanguageModel(px::punctuationModelPath(*data, "en-us"));
    if (!loaded.ok() || !model.ok()) {
      std::fprintf(stderr, "%s\n", (loaded.ok() ? model.status() : loaded.status()).message().c_str());
      return 1;
    }
    lexicon = std::move(*loaded);
    punctuation = std::move(*model);
  }
  if (again) {
    punctuateAgain(lexicon, *punctuation);
    return 0;
  }
  std::unique_ptr<px::Decoder> decoder = load(raw, learn);
  if (!decoder) return 1;
  for (const std::string& file : files) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0) {
      std::perror("fork");
      return 1;
    }
    if (child > 0) {
      int status = 0;
      if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
      continue;
    }
    constexpr int kRate = 16000;
    std::vector<float> samples;
    px::Status read = px::readAudioFile(file, kRate, [&](std::span<const float> some) {
      samples.insert(samples.end(), some.begin(), some.end());
      return true;
    });
    if (!read.ok()) {
      std::fprintf(stderr, "%s\n", read.message().c_str());
      std::_Exit(1);
    }
    const size_t block = static_cast<size_t>(kRate * blockMs / 1000);
    px::LiveDecoding live(*decoder);
    auto request = std::make_shared<px::AudioBufferRequest>();
    std::string heard;
    bool ended = false;
    double firstWord = -1;
    double endedAt = -1;
    double sure = -1;  // how sure the recogniser was of the first settled end phrase
    std::string before;
    size_t fed = 0;
    px::RecognitionResult last;
    double changedAt = -1;  // when the text last changed
    live.begin(request, [&](std::optional<px::RecognitionResult> result, std::optional<px::RecognitionError> error) {
      if (error) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), error->status.message().c_str());
        ended = true;
        return;
      }
      if (!result) return;
      if (punctuate) {
        last = *result;
        result->bestTranscription = px::transcriptAsRead(*result, lexicon, &*punctuation);
      }
      if (!result->bestTranscription.empty() && firstWord < 0) {
        firstWord = static_cast<double>(fed) / kRate;
      }
      const bool settled = result->endConfidence && !result->endConfidence->empty();
      if (settled && dumpSettled) {
        const std::optional<std::string> cut = px::stripEndPhrase(**endPhrase, result->bestTranscription);
        const auto words = [](const std::string& t) {
          size_t n = 0;
          bool in = false;
          for (char c : t) {
            if (c != ' ' && !in) ++n;
            in = c != ' ';
          }
          return n;
        };
        const auto joined = [](const std::vector<double>& values) {
          std::string out;
          for (double v : values) {
            if (!out.empty()) out += ',';
            out += std::to_string(v);
          }
          return out;
        };
        std::string readings;  // "word:posterior" apart by spaces, each settled word's apart by "|"
        for (size_t i = 0; i < result->endReadings.size(); ++i) {
          if (i > 0) readings += '|';
          for (size_t k = 0; k < result->endReadings[i].size(); ++k) {
            char posterior[32];
            std::snprintf(posterior, sizeof posterior, ":%.3f", result->endReadings[i][k].posterior);
            readings += (k > 0 ? " " : "") + result->endReadings[i][k].word + posterior;
          }
        }
        std::printf("settled\t%s\t%.2f\t%zu\t%s\t%s\t%s\t%s\t%s\n", file.c_str(), static_cast<double>(fed) / kRate,
                    cut ? words(result->bestTranscription) - words(*cut) : 0, joined(*result->endConfidence).c_str(),
                    result->bestTranscription.c_str(), cut ? cut->c_str() : "", joined(result->endFit).c_str(),
                    readings.c_str());
      }
      if (settled && sure < 0) {
        if (std::optional<double> c =
                px::endPhraseConfidence(**endPhrase, result->bestTranscription, *result->endConfidence)) {
          sure = *c;
        }
      }
      if (endedAt < 0 && (result->bestTranscription != heard || settled)) {
        if (std::optional<std::string> cut =
                px::heardEndPhrase(**endPhrase, result->bestTranscription, result->endConfidence, result->endFit,
                                  withoutReadings ? std::vector<std::vector<px::WordReading>>{} : result->endReadings,
                                  threshold)) {
          endedAt = static_cast<double>(fed) / kRate;
          before = *cut;
        }
      }
      if (result->bestTranscription != heard) changedAt = static_cast<double>(fed) / kRate;
      heard = result->bestTranscription;
      ended = ended || result->isFinal;
    });
    while (fed < samples.size() && !ended) {
      auto buffer = std::make_shared<px::AudioBuffer>();
      buffer->sampleRate = kRate;
      const size_t n = std::min(block, samples.size() - fed);
      buffer->samples.assign(samples.begin() + static_cast<std::ptrdiff_t>(fed),
                             samples.begin() + static_cast<std::ptrdiff_t>(fed + n));
      fed += n;
      request->append(std::move(buffer));
      live.decodeAvailable();
    }
    request->endAudio();
    while (!ended && !live.decodeAvailable()) {
    }
    std::printf("%s\t%.2f\t%s\t%.2f\t%s\t%.3f\t%.2f", file.c_str(), firstWord, heard.c_str(), endedAt,
                before.c_str(), sure, changedAt);
    if (punctuate) {
      last.isFinal = true;
      printPunctuation(last, lexicon, *punctuation);
    }
    std::printf("\n");
    std::fflush(stdout);
    std::_Exit(0);
  }
  return 0;
}
