// End to end: the built px-listen transcribing files with the real
// recogniser, as its output lines and exit status show it. What lies below
// is tested where it lives: each format and each unreadable file in
// tests/audio_file_test.cc, the recogniser hearing files and telling their
// failures, and each locale it knows, in tests/speech_pocketsphinx_test.cc.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/child_process.h"
#include "tests/test_util.h"

namespace px {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;

const std::string kTestData = "/usr/share/pocketsphinx/test/data";

struct Outcome {
  std::vector<std::string> lines;
  std::string stderrText;
  std::optional<int> status;
  bool endsWithNewline = true;
};

Outcome runListen(std::vector<std::string> args, const std::string& stdinText = "") {
  args.insert(args.begin(), PX_LISTEN_BINARY);
  ChildProcess child(args);
  if (!stdinText.empty()) child.writeStdin(stdinText);
  child.closeStdin();
  Outcome run;
  run.status = child.wait(std::chrono::seconds(120));
  run.lines = child.texts();
  run.stderrText = child.stderrText();
  run.endsWithNewline = child.outputEndsWithNewline();
  return run;
}

// `text` with ASCII capitals in lower case: transcripts come formatted ("He
// was not"), and these tests look for the words said.
std::string lowered(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// The single event of a run, parsed; fails the test unless there is exactly one.
nlohmann::json onlyEvent(const Outcome& run) {
  EXPECT_EQ(run.lines.size(), 1u);
  if (run.lines.empty()) return {};
  return nlohmann::json::parse(run.lines[0], nullptr, false);
}

// The transcript of a run that must end with one final line and nothing
// else: status 0, nothing on standard error, one line ending in a newline,
// an event of a type and a text alone. Fails the test otherwise.
std::string finalText(const Outcome& run) {
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stderrText, "");
  EXPECT_TRUE(run.endsWithNewline);
  const nlohmann::json event = onlyEvent(run);
  if (!event.is_object()) {
    ADD_FAILURE() << "not an event: " << (run.lines.empty() ? "" : run.lines[0]);
    return "";
  }
  EXPECT_EQ(event.size(), 2u) << run.lines[0];
  EXPECT_EQ(event.value("type", ""), "final") << run.lines[0];
  return event.contains("text") && event["text"].is_string() ? event["text"].get<std::string>() : "";
}

class FileEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("px-file-e2e-" + std::to_string(getpid())));
    fs::create_directories(*dir_);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  static std::string path(const std::string& name) { return (*dir_ / name).string(); }
  // Speaks `text` into a WAV file with flite.
  static std::string speak(const std::string& name, const std::string& text) {
    std::string out = path(name);
    std::string command = "flite -voice slt -t '" + text + "' -o '" + out + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
  }
  // Writes `seconds` of silence into a WAV file with sox.
  static std::string silence(const std::string& name, const std::string& seconds) {
    std::string out = path(name);
    std::string command = "sox -n -r 16000 -c 1 -b 16 '" + out + "' trim 0 " + seconds;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
  }
  static fs::path* dir_;
};
fs::path* FileEndToEnd::dir_ = nullptr;

// A recording gives one final line with its words, and is transcribed whole
// whatever comes on standard input ("stop", twice). Synthesised speech gives
// one as well: the formatting cases check their lines as this one.
TEST_F(FileEndToEnd, ClearSpeechGivesOneFinalLine) {
  Outcome run = runListen({"--file", kTestData + "/librivox/sense_and_sensibility_01_austen_64kb-0880.wav"},
                          "stop\nstop\n");
  const std::string text = finalText(run);
  for (const std::string w : {"he was not", "young man"}) {
    EXPECT_NE(lowered(text).find(w), std::string::npos) << w << " in: " << text;
  }
}

// Run in a locale written the POSIX way, en_US: it names en-US's model.
TEST_F(FileEndToEnd, SilenceGivesAnEmptyFinal) {
  Outcome run = runListen({"--locale", "en_US", "--file", silence("silence.wav", "2")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, std::vector<std::string>{R"({"type":"final","text":""})"});
}

// Whatever bytes the arguments hold, the run ends with one line of valid JSON
// and its status, and nothing on standard error. A path is only ever a path,
// a relative one in the working folder: "-" is a file named "-", never
// standard input (which stays open here, so reading it would hang), and an
// empty one names no file.
TEST_F(FileEndToEnd, ArgumentBytesAlwaysGiveOneLine) {
  const std::string wav = speak("bytes.wav", "hello there");
  struct Case {
    std::string name;
    std::vector<std::string> args;  // run in the test folder
    std::string copyAs;             // the recording is first copied to this name
    std::string type;
    std::string inMessage;  // expected part of an error's message
    // Expected in a final's text, as they stand ("hello" in any case).
    std::vector<std::string> inText = {};
  };
  const std::string latin1 = "\xe9t\xe9.wav";
  const Case cases[] = {
      {"missing path in another encoding", {"--file", latin1}, "", "error",
       "\"\uFFFDt\uFFFD.wav\" could not be read: it does not exist."},
      {"existing path in another encoding", {"--file", latin1}, latin1, "final", ""},
      {"a file named -", {"--file", "-"}, "-", "final", ""},
      {"no file named -", {"--file", "-"}, "", "error", "\"-\" could not be read: it does not exist."},
      {"empty path", {"--file", ""}, "", "error", ""},
      {"newline and quotes in the name", {"--file", "say \"hi\"\nnow.wav"}, "say \"hi\"\nnow.wav",
       "final", ""},
      {"missing name with newline and quotes", {"--file", "a\n\"b\".wav"}, "", "error",
       "\"a\n\"b\".wav\" could not be read"},
      {"locale in another encoding", {"--locale", "e\xffn-US", "--file", "bytes.wav"}, "", "error",
       "Speech recognition is not available for e\uFFFDn-US."},
      {"cut UTF-8 sequence in the locale", {"--locale", "\xc3"}, "", "error",
       "Speech recognition is not available for \uFFFD."},
      {"workspace that does not exist", {"--workspace", "nowhere", "--file", "bytes.wav"}, "", "error",
       "The workspace folder \"nowhere\" could not be read: it does not exist."},
      {"workspace that is a file", {"--workspace", "bytes.wav", "--file", "bytes.wav"}, "", "error",
       "The workspace folder \"bytes.wav\" could not be read: it is not a folder."},
      // A FIFO, a link loop and a link to /: the scan blocks on none of
      // them, and the names of the file it can read are heard and written
      // as that file writes them.
      {"hostile workspace", {"--workspace", "hostile", "--file", "names.wav"}, "", "final", "",
       {"user_profile.py", "fetch_avatar_url"}},
  };
  speak("names.wav", "in user profile dot p y the function fetch avatar url returns nothing");
  fs::create_directories(path("hostile/src"));
  std::ofstream(path("hostile/src/user_profile.py")) << "def fetch_avatar_url():\n    pass\n";
  ASSERT_EQ(::mkfifo(path("hostile/src/pipe.py").c_str(), 0600), 0);
  fs::create_directory_symlink("/", path("hostile/root"));
  fs::create_directory_symlink(path("hostile"), path("hostile/loop"));
  // Back in the folder it came from however the test ends: after a failed
  // assertion the process must not stay in the test folder, which goes at
  // the suite's end.
  struct InFolder {
    const fs::path previous = fs::current_path();
    explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
    ~InFolder() {
      std::error_code ignored;
      fs::current_path(previous, ignored);
    }
  } inFolder(*dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.copyAs.empty()) fs::copy_file(wav, path(c.copyAs), fs::copy_options::overwrite_existing);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), PX_LISTEN_BINARY);
    ChildProcess child(args);  // standard input stays open
    const std::optional<int> status = child.wait(std::chrono::seconds(120));
    EXPECT_EQ(status, c.type == "final" ? 0 : 1);
    EXPECT_EQ(child.stderrText(), "");
    const std::vector<std::string> lines = child.texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(child.outputEndsWithNewline());
    nlohmann::json event = nlohmann::json::parse(lines[0], nullptr, false);
    ASSERT_TRUE(event.is_object()) << test::escaped(lines[0]);
    EXPECT_EQ(event.value("type", ""), c.type) << lines[0];
    if (c.type == "final" && c.inText.empty()) {
      EXPECT_NE(lowered(event.value("text", "")).find("hello"), std::string::npos) << lines[0];
    }
    for (const std::string& words : c.inText) {
      EXPECT_NE(event.value("text", "").find(words), std::string::npos) << words << " in: " << lines[0];
    }
    if (!c.inMessage.empty()) {
      EXPECT_NE(event.value("message", "").find(c.inMessage), std::string::npos) << lines[0];
    }
    if (!c.copyAs.empty()) fs::remove(path(c.copyAs));
  }
}

// --help and --version answer on standard output and exit 0, with the
// microphone never opened and no model loaded.
TEST_F(FileEndToEnd, HelpAndVersionAnswerAtOnce) {
  const Outcome help = runListen({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.stderrText, "");
  ASSERT_FALSE(help.lines.empty());
  EXPECT_EQ(help.lines[0].rfind("usage: px-listen", 0), 0u) << help.lines[0];
  const Outcome version = runListen({"--locale", "xx-YY", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.lines, std::vector<std::string>{std::string("px-listen ") + PX_VERSION});
}

// What is written is formatted: numbers as digits, the lexicon's terms in
// their written forms, the first letter in capitals.
TEST_F(FileEndToEnd, TranscriptsComeFormatted) {
  struct Case {
    std::string said;
    std::vector<std::string> written;  // each must appear in the transcript
  };
  const Case cases[] = {
      {"open the read me and go to line twenty five", {"README", "line 25"}},
      {"in the read me set the timeout to thirty seconds", {"README", "30 seconds"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Outcome run = runListen({"--file", speak("formatted-" + std::to_string(n++) + ".wav", c.said)});
    const std::string text = finalText(run);
    for (const std::string& w : c.written) EXPECT_NE(text.find(w), std::string::npos) << w << " in: " << text;
  }
}

// File names joined: "dot" and an extension of the lexicon, as people say them.
TEST_F(FileEndToEnd, FileNamesComeJoined) {
  struct Case {
    std::string said;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"open package dot jay son on line twelve", {"package.json", "line 12"}},
      {"rename index dot t s to main dot t s in the read me", {"index.ts", "main.ts", "README"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Outcome run = runListen({"--file", speak("file-name-" + std::to_string(n++) + ".wav", c.said)});
    const std::string text = finalText(run);
    for (const std::string& w : c.written) EXPECT_NE(text.find(w), std::string::npos) << w << " in: " << text;
  }
}

// A locale without a model is an error, whatever the file. A locale with one
// (written en_US) is the silence case's; which identifiers name a model is
// for the recogniser's tests.
TEST_F(FileEndToEnd, Locales) {
  Outcome run = runListen({"--locale", "fr-FR", "--file", silence("locale.wav", "0.2")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.lines, std::vector<std::string>{
                           R"({"type":"error","message":"Speech recognition is not available for fr-FR."})"});
  EXPECT_EQ(run.stderrText, "");
}

// A reader that has gone away must not change the outcome. The final line
// that cannot be written is an empty one: the file is a moment of silence.
TEST_F(FileEndToEnd, ClosedStandardOutputKeepsTheExitStatus) {
  std::string wav = silence("closed.wav", "0.2");
  struct Case {
    std::string file;
    int status;
  };
  const Case cases[] = {{wav, 0}, {path("does-not-exist.wav"), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    close(out[0]);  // nobody reads
    pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      execl(PX_LISTEN_BINARY, PX_LISTEN_BINARY, "--file", c.file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
  }
}

TEST(PropertyList, IsEmbeddedInTheExecutable) {
  std::string out = (fs::temp_directory_path() / ("px-plist-" + std::to_string(getpid()))).string();
  std::string command = std::string("objcopy --dump-section .info_plist='") + out + "' '" +
                        PX_LISTEN_BINARY + "' /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream file(out);
  std::string plist((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  fs::remove(out);
  for (const char* expected :
       {"<plist version=\"1.0\">", "<key>CFBundleIdentifier</key>", "<key>CFBundleName</key>",
        "<string>Pellix Voice</string>", "<key>NSMicrophoneUsageDescription</key>",
        "<string>Pellix listens when you turn on voice so you can talk to your coding agent.</string>",
        "<key>NSSpeechRecognitionUsageDescription</key>",
        "<string>Pellix turns your speech into text on this Mac so the agent can act on it.</string>"}) {
    EXPECT_NE(plist.find(expected), std::string::npos) << expected;
  }
}

}  // namespace
}  // namespace px
