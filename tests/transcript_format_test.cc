// The transcript as users read it: spoken texts and their written forms, with
// a small lexicon of its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "transcript/lexicon.h"
#include "transcript/transcript_format.h"
#include "turn/end_phrase.h"
#include "tests/test_util.h"

namespace px {
namespace {

// Parsed on the first call and shared by reference after that, so a test that needs other contents
// must change a copy.
const Lexicon& testLexicon() {
  // Each row has four fields between tabs: the key, the written form, the kinds and the spoken
  // form. Running text takes the written form, while an extension after a dot is written like the
  // key, so json gives "the JSON" but "package.json". The end phrases are passed as well, because
  // the formatter must leave them readable at the end of a text.
  static const Lexicon lexicon = parseLexicon(
                                     "json\tJSON\tformat,ext\tjay son\n"
                                     "yaml\tYAML\tformat,ext\tyam el\n"
                                     "ts\tts\text\tT S\n"
                                     "cpp\tcpp\text\tC P P\n"
                                     "md\tmd\text\tM D\n"
                                     "readme\tREADME\tfile\tread me\n"
                                     "npm\tnpm\ttool\tN P M\n"
                                     "cplusplus\tC++\tlanguage\tc plus plus\n"
                                     "typescript\tTypeScript\tlanguage\ttype script\n"
                                     "python\tPython\tlanguage\tpython\n"
                                     "github\tGitHub\ttool\tgit hub\n"
                                     "id\tID\tacronym\tI D\n"
                                     "url\tURL\tweb,acronym\tU R L\n"
                                     "api\tAPI\tweb,acronym\tA P I\n"
                                     "ai\tAI\tacronym\tA I\n"
                                     "dns\tDNS\tprotocol,acronym\tD N S\n"
                                     "http\tHTTP\tprotocol,acronym\tH T T P\n"
                                     "https\tHTTPS\tprotocol,acronym\tH T T P S\n"
                                     "css\tCSS\tformat,ext\tC S S\n"
                                     "cc\tcc\text\tC C\n"
                                     "h\th\text\th\n"
                                     "sh\tsh\text\tS H\n"
                                     "py\tpy\text\tP Y\n"
                                     "txt\ttxt\text\tT X T\n"
                                     "yml\tyml\text\tY M L\n"
                                     "toml\tTOML\tformat,ext\tT O M L\n"
                                     "log\tlog\text\tlog\n"
                                     "env\tenv\text,file\tE N V\n"
                                     "bashrc\t.bashrc\tfile,shell\tbash r c\n"
                                     "npmrc\t.npmrc\tfile\tN P M R C\n"
                                     "cmakelists\tCMakeLists.txt\tfile\tc make lists\n"
                                     "dockerfile\tDockerfile\tfile\tdocker file\n"
                                     "cargo\tCargo\ttool,file\tcargo\n"
                                     "vite\tVite\ttool\tvite\n"
                                     "ubuntu\tUbuntu\truntime\tubuntu\n"
                                     "docker_compose\tDocker Compose\ttool\tdocker compose\n"
                                     "vscode\tVS Code\ttool\tv s code\n",
                                     "test.tsv", px::kEndPhrases)
                                     .value();
  return lexicon;
}

TEST(TranscriptFormat, SpokenTextsAsUsersReadThem) {
  struct Case {
    const char* name;
    std::string spoken;
    // Begins with a capital unless the first word is a term or file name with its own spelling
    // ("npm install", "package.json"), a number, or a word whose first letter is not ASCII, as in
    // "ça marche".
    std::string written;
  };
  const Case cases[] = {
      // numbers from ten up
      {"two words", "go to line forty two", "Go to line 42"},
      {"teen", "nineteen", "19"},
      {"hundred and", "add one hundred and twenty tests", "Add 120 tests"},
      {"thousand and", "use port eight thousand and eighty", "Use port 8080"},
      {"scales", "two million three hundred thousand and five rows", "2300005 rows"},
      {"ten alone", "wait ten minutes", "Wait 10 minutes"},
      {"year", "the twenty twenty four release", "The 2024 release"},
      {"two numbers side by side", "forty two forty", "42 40"},
      // decimals and percent
      {"decimal", "three point one", "3.1"},
      {"version", "update to version two point zero", "Update to version 2.0"},
      {"three parts", "version one point two point three", "Version 1.2.3"},
      {"digits after point", "pi is three point one four", "Pi is 3.14"},
      {"percent", "fifty percent of the tests", "50% of the tests"},
      {"small percent", "five percent", "5%"},
      {"point without a number", "go to the point one more time", "Go to the point one more time"},
      // digits said one by one with "oh" for zero
      {"oh in a run", "return a four oh four", "Return a 404"},
      {"oh run before a numeric place", "a five oh three error", "A 503 error"},
      {"oh run ending in oh", "port eight oh eight oh", "Port 8080"},
      {"oh after point", "two point oh", "2.0"},
      {"oh after point in a version", "version one point oh", "Version 1.0"},
      {"oh first stays a word", "oh four oh four", "Oh 404"},
      {"oh no", "oh no", "Oh no"},
      {"oh i see", "oh i see", "Oh I see"},
      {"two words with oh", "one oh", "One oh"},
      {"a run without oh", "return a four zero four", "Return a four zero four"},
      {"point oh without a number", "that is the point oh well", "That is the point oh well"},
      // small numbers in numeric places
      {"after line", "go to line one", "Go to line 1"},
      {"after error code", "exit code zero", "Exit code 0"},
      {"before a unit", "wait five seconds", "Wait 5 seconds"},
      {"indent", "indent with four spaces", "Indent with 4 spaces"},
      {"range", "lines one to five", "Lines 1 to 5"},
      {"step and step", "do step one and two", "Do step 1 and 2"},
      {"digits one by one", "use port eight zero eight zero", "Use port 8080"},
      {"after a language", "use python three", "Use Python 3"},
      {"a setting's value after to", "set the retry limit to five", "Set the retry limit to 5"},
      {"a setting's value after of", "a batch size of eight", "A batch size of 8"},
      {"a setting's value after is", "the max is three", "The max is 3"},
      {"a setting's value after at", "cap the concurrency at four", "Cap the concurrency at 4"},
      {"a setting's range", "set the timeout to five or six", "Set the timeout to 5 or 6"},
      {"the python one", "use the python one", "Use the Python one"},
      // small numbers that stay words
      {"one of", "one of the tests fails", "One of the tests fails"},
      {"in one of", "it fails in one of the tests", "It fails in one of the tests"},
      {"counts of things", "run three replicas on two files", "Run three replicas on two files"},
      {"to without a setting", "set it to five", "Set it to five"},
      {"a setting's count of things", "the size of one of the files", "The size of one of the files"},
      {"a setting without its joiner", "raise the limit three times", "Raise the limit three times"},
      {"no one", "no one calls it", "No one calls it"},
      {"at once", "run them at once", "Run them at once"},
      {"a one line change", "make a one line change", "Make a one line change"},
      {"one by one", "fix them one by one", "Fix them one by one"},
      {"this one", "rename this one", "Rename this one"},
      {"the first one", "the first one is wrong", "The first one is wrong"},
      {"times", "I tried three times", "I tried three times"},
      {"one more after code", "write the code one more time", "Write the code one more time"},
      {"ordinal", "the twenty first test", "The twenty first test"},
      {"singular unit", "wait one second", "Wait one second"},
      {"bare hundred", "a hundred times", "A hundred times"},
      // I and the first letter
      {"i", "can i do that", "Can I do that"},
      {"i forms", "i'm sure i'll see what i've done and i'd say so", "I'm sure I'll see what I've done and I'd say so"},
      {"a term first is not capitalised", "npm install", "npm install"},
      {"a file name first", "package dot json is broken", "package.json is broken"},
      {"a number first", "forty two tests", "42 tests"},
      // terms and file names
      {"terms", "convert the json to typescript with cplusplus on github by id",
       "Convert the JSON to TypeScript with C++ on GitHub by ID"},
      {"file names", "open main dot cpp and index dot ts", "Open main.cpp and index.ts"},
      {"the word just before dot", "edit docker compose dot yaml", "Edit docker compose.yaml"},
      {"dotted chain", "open app dot test dot ts", "Open app.test.ts"},
      {"term before dot", "read the readme dot md first", "Read the README.md first"},
      {"dot elsewhere", "add a dot after the name", "Add a dot after the name"},
      {"not after an article", "the dot json file", "The dot JSON file"},
      {"dot at the end", "main dot", "Main dot"},
      // terms spelled letter by letter
      {"spelled", "move the database u r l", "Move the database URL"},
      {"spelled after the", "the a p i", "The API"},
      {"spelled first is not capitalised", "a p i keys expire", "API keys expire"},
      {"i in a spelling", "look it up by i d", "Look it up by ID"},
      {"the longest spelling", "h t t p s only", "HTTPS only"},
      {"the article before a spelling", "paste a u r l here", "Paste a URL here"},
      {"a word gives way to a spelling as long", "is it a i d or a name", "Is it a ID or a name"},
      {"a longer spelling a letter later", "i d n s", "I DNS"},
      {"letters that spell nothing", "say a b c", "Say a b c"},
      {"i after letters that spell nothing", "plan b i think", "Plan b I think"},
      {"a token not said letter by letter", "convert the j s o n", "Convert the j s o n"},
      {"one letter", "press u to undo", "Press u to undo"},
      // end phrases pass through
      {"over", "go to line forty two over", "Go to line 42 over"},
      {"that's it", "that's it", "That's it"},
      {"send it", "open package dot json send it", "Open package.json send it"},
      {"okay pellix", "fifty percent okay pellix", "50% okay pellix"},
      {"go ahead", "go ahead", "Go ahead"},
      {"you can start", "i'm ready you can start", "I'm ready you can start"},
      {"done pellix", "that is all done pellix", "That is all done pellix"},
      // odd input
      {"empty", "", ""},
      {"spaces", "   \t ", ""},
      {"spaces between", "  go   to\tline  one ", "Go to line 1"},
      {"non-ASCII", "ça marche über alles", "ça marche über alles"},
      {"bad bytes", "one\xff two", "One\xEF\xBF\xBD two"},
      {"written already", "Go to line 42 in package.json", "Go to line 42 in package.json"},
      {"huge number", "nine hundred ninety nine trillion nine hundred ninety nine trillion",
       "999000000000999 trillion"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The huge number shows where a number ends: 999 trillion plus 999 makes 999000000000999, and
    // the second "trillion" stays a word because a scale must be smaller than the one before it.
    const std::string got = formatTranscript(c.spoken, testLexicon());
    EXPECT_EQ(got, c.written) << "spoken: " << test::escaped(c.spoken);
    // The text can grow, so the bound matters: in the bad bytes case one byte becomes the three of
    // U+FFFD, and 8 bytes of input give 10.
    EXPECT_LE(got.size(), maxFormattedSize(c.spoken.size()));
    // Repairing leaves only valid UTF-8 unchanged, so this holds the output to that even when the
    // input is not valid.
    EXPECT_EQ(repairUtf8(got), got);
  }
}

struct Row {
  std::string spoken;
  std::string written;
};

// Uses the shared lexicon, so rows that need project names or an empty lexicon cannot go through
// here. A mismatch does not stop the loop, so one run shows every wrong row.
void expectWritten(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    const std::string got = formatTranscript(row.spoken, testLexicon());
    EXPECT_EQ(got, row.written) << "spoken: " << test::escaped(row.spoken);
    EXPECT_LE(got.size(), maxFormattedSize(row.spoken.size()));
  }
}

// In a numeric place, such as after port, line or exit code, neighbouring groups are written side
// by side and not added: thirty thirty is 30 and 30, so 3030; one thirty is 1 and 30, so 130;
// twenty seven zero one seven is 27, 0, 1 and 7, so 27017.
TEST(TranscriptFormat, NumbersSaidInGroups) {
  // "forty two forty" has nothing numeric before it and stays 42 and 40, while "ten twenty four"
  // after "limit to" is 1024. After Ubuntu the groups are parted by a dot, 24 and 04. "a hundred"
  // becomes digits when the number goes on, as in "a hundred and twenty".
  expectWritten({
      {"listen on port thirty thirty", "Listen on port 3030"},
      {"go to line three sixty", "Go to line 360"},
      {"exit code one thirty", "Exit code 130"},
      {"port eight eighty eight", "Port 888"},
      {"the buffer is one sixty four kilobytes", "The buffer is 164 kilobytes"},
      {"it holds one twenty eight entries", "It holds 128 entries"},
      {"port eighty four forty three", "Port 8443"},
      {"port twenty seven zero one seven", "Port 27017"},
      {"the copyright says nineteen oh seven", "The copyright says 1907"},
      {"install ubuntu twenty four oh four", "Install Ubuntu 24.04"},
      {"released in twenty thirty", "Released in 2030"},
      {"we have a hundred and twenty tests", "We have 120 tests"},
      {"set the limit to ten twenty four", "Set the limit to 1024"},
      // A numeric place's value after "to".
      {"set the port to eighty eighty", "Set the port to 8080"},
      {"bump the version to three", "Bump the version to 3"},
      {"change the error to one of these", "Change the error to one of these"},
      // Outside a numeric place two numbers from 10 up stay two.
      {"forty two forty", "42 40"},
      {"a hundred times", "A hundred times"},
      {"one of the twenty tests", "One of the 20 tests"},
  });
}

// Each part between the dots is a number by itself, said in groups or digit by digit: one twenty
// seven and one two seven both give 127. The parts are then joined, so one ninety two dot one
// sixty eight dot one dot one gives 192.168.1.1.
TEST(TranscriptFormat, DottedNumbersAndVersions) {
  // What stands before decides the spacing: v and C++ take the number without a space (v3, C++20),
  // Python and version keep one (Python 3.12). A dot with no number after it stays a word, though
  // the number before it can still become a digit, as in "Version 1 dot".
  expectWritten({
      {"ping ten dot one dot two dot three", "Ping 10.1.2.3"},
      {"connect to one twenty seven dot zero dot zero dot one", "Connect to 127.0.0.1"},
      {"ping one two seven dot zero dot zero dot one", "Ping 127.0.0.1"},
      {"the router is one ninety two dot one sixty eight dot one dot one", "The router is 192.168.1.1"},
      {"upgrade to version three dot one dot four", "Upgrade to version 3.1.4"},
      {"use python three dot twelve", "Use Python 3.12"},
      {"call the v three api", "Call the v3 API"},
      {"release v two dot one", "Release v2.1"},
      {"compile it as cplusplus twenty", "Compile it as C++20"},
      {"version one dot", "Version 1 dot"},
      {"a dot after one", "A dot after one"},
  });
}

// Slash, back slash, underscore and dash join the words on either side into one name, and an
// extension spelled in letters is joined as well: load underscore config dot p y becomes
// load_config.py. A path may also open with a sign: slash gives /etc, dot slash gives ./, dot dot
// slash gives ../ and tilde slash gives ~/.
TEST(TranscriptFormat, Paths) {
  expectWritten({
      {"edit lib slash app slash main dot ts", "Edit lib/app/main.ts"},
      {"look in slash etc slash hosts", "Look in /etc/hosts"},
      {"open slash opt slash tools", "Open /opt/tools"},
      {"run dot slash build dot s h", "Run ./build.sh"},
      {"import from dot dot slash lib", "Import from ../lib"},
      {"go to tilde slash projects", "Go to ~/projects"},
      {"open tilde slash dot bashrc", "Open ~/.bashrc"},
      {"check tilde slash dot config slash nvim", "Check ~/.config/nvim"},
      {"open docs back slash notes dot t x t", "Open docs\\notes.txt"},
      {"rename load underscore config dot p y", "Rename load_config.py"},
      {"the folder is called web dash app", "The folder is called web-app"},
      {"slash", "Slash"},
      {"add a slash", "Add a slash"},
      {"add an underscore", "Add an underscore"},
      {"put a dash between the words", "Put a dash between the words"},
      {"the tilde key", "The tilde key"},
      // A word of an end phrase is never joined to what goes before it.
      {"name underscore over", "Name underscore over"},
  });
}

// "dot" opens a dotfile when a known name follows (.npmrc, .env), or when "folder" after it or
// "source" before it shows that a name is meant (.cache, .profile). Between two parts of a file
// name it joins them, and terms take their file spelling there: docker_compose becomes
// docker-compose.yml. CMakeLists.txt already has its extension in the lexicon, and the spoken one
// must not be added again.
TEST(TranscriptFormat, DotfilesExtensionsAndNamedFiles) {
  // Suffixes join a tool's name in their own way: rc and ignore directly (.viterc, .dockerignore),
  // version with a hyphen (.ruby-version), conf with a dot (.tmux.conf). A name that is already
  // whole takes none, so "config" after .bashrc and "version" after main.cc stay words. A suffix
  // with no tool before it, as in "add a dot r c", makes no name.
  expectWritten({
      {"edit dot n p m r c", "Edit .npmrc"},
      {"open dot bashrc", "Open .bashrc"},
      {"copy dot env", "Copy .env"},
      {"copy dot env dot example", "Copy .env.example"},
      {"open the dot vscode folder", "Open the .vscode folder"},
      {"open app dot t s", "Open app.ts"},
      {"edit form dot c s s", "Edit form.css"},
      {"compile main dot c c", "Compile main.cc"},
      {"include util dot h", "Include util.h"},
      {"open server dot go", "Open server.go"},
      {"open cmakelists dot t x t", "Open CMakeLists.txt"},
      {"edit the dockerfile", "Edit the Dockerfile"},
      {"bump cargo dot toml", "Bump Cargo.toml"},
      {"open vite dot config dot ts", "Open vite.config.ts"},
      {"edit docker_compose dot y m l", "Edit docker-compose.yml"},
      {"run install dot s h", "Run install.sh"},
      {"the dot json file", "The dot JSON file"},
      {"this is a dot product", "This is a dot product"},
      // A tool's name and the suffix its dotfile takes.
      {"edit dot vite r c", "Edit .viterc"},
      {"open dot v i m r c", "Open .vimrc"},
      {"add it to dot docker ignore", "Add it to .dockerignore"},
      {"edit dot ruby version", "Edit .ruby-version"},
      {"edit dot tool versions", "Edit .tool-versions"},
      {"open dot tmux conf", "Open .tmux.conf"},
      {"open dot bashrc config", "Open .bashrc config"},
      {"the dot version", "The dot version"},
      {"main dot c c version", "main.cc version"},
      {"add a dot r c", "Add a dot r c"},
      // Any word before "folder" or "file", or after "source".
      {"delete the dot git folder", "Delete the .git folder"},
      {"move the logs to the dot cache folder", "Move the logs to the .cache folder"},
      {"source dot profile", "Source .profile"},
      {"put a dot file here", "Put a dot file here"},
      {"the dot is a file", "The dot is a file"},
      {"the dot the file", "The dot the file"},
  });
}

// Two dashes open a long flag whose words are joined by hyphens up to a word that cannot belong to
// it: in "dash dash dry run and then commit" the name ends before "and", in "dash dash target
// flag" before "flag". A number after the name is its value, so jobs four gives --jobs 4. One dash
// takes single letters, and r f gives -rf.
TEST(TranscriptFormat, Flags) {
  // "dash dash start now" stays as spoken, because the phrase ends the text; with "please" after
  // it the phrase no longer does, and the words become --start-now. In "dash dash force over" the
  // flag stops before the closing "over".
  expectWritten({
      {"run it with dash dash dry run", "Run it with --dry-run"},
      {"build with minus minus no cache", "Build with --no-cache"},
      {"pass minus v", "Pass -v"},
      {"delete it with dash r f", "Delete it with -rf"},
      {"try dash dash dry run and then commit", "Try --dry-run and then commit"},
      {"set dash dash jobs four", "Set --jobs 4"},
      {"remove the dash dash target flag", "Remove the --target flag"},
      {"x minus y", "X minus y"},
      {"the minus sign is missing", "The minus sign is missing"},
      {"a dash here", "A dash here"},
      {"dash dash", "Dash dash"},
      {"dash dash send it", "Dash dash send it"},
      // A word of an end phrase may be a flag's, unless the phrase ends the text.
      {"list them with dash dash all", "List them with --all"},
      {"push with dash dash force over", "Push with --force over"},
      {"run it with dash dash start now", "Run it with dash dash start now"},
      {"dash dash start now please", "--start-now please"},
      {"dash dash that is all", "Dash dash that is all"},
  });
}

// The style's name is dropped and the words after it are joined, up to a word such as "in" that
// goes on with the sentence: "camel case get items in the service" gives getItems. Constant case,
// all caps and screaming snake case give the same form, capitals with underscores. With no word to
// join, as in "write it in camel case", nothing changes.
TEST(TranscriptFormat, CaseStylesOnRequest) {
  // An end phrase is kept out of a name only where it ends the text: "camel case send it" stays,
  // while "send it now" goes on after the phrase and becomes sendItNow. "is" opens a name after
  // "rename it to camel case", but not after "use camel case", where it reads as the sentence's
  // verb.
  expectWritten({
      {"name it camel case user name", "Name it userName"},
      {"call it pascal case user service", "Call it UserService"},
      {"rename it to snake case load config", "Rename it to load_config"},
      {"use kebab case web app", "Use web-app"},
      {"define constant case max retries", "Define MAX_RETRIES"},
      {"export all caps api key", "Export API_KEY"},
      {"add screaming snake case max size", "Add MAX_SIZE"},
      {"call it camel case get items in the service", "Call it getItems in the service"},
      {"write it in camel case", "Write it in camel case"},
      {"use camel case for variables", "Use camel case for variables"},
      {"that's all caps", "That's all caps"},
      {"camel case send it", "Camel case send it"},
      {"call it camel case send it now", "Call it sendItNow"},
      {"call it camel case all items", "Call it allItems"},
      {"make it lower case", "Make it lower case"},
      // "is" and "has" may open a name, but not a sentence about the style.
      {"rename it to camel case is enabled", "Rename it to isEnabled"},
      {"call it snake case has items", "Call it has_items"},
      {"the camel case is wrong", "The camel case is wrong"},
      {"camel case is fine here", "Camel case is fine here"},
      {"use camel case is the rule", "Use camel case is the rule"},
  });
}

// After "at" two groups are an hour and its minutes, not one number: eleven forty is 11:40, and
// nine oh five keeps its zero, 9:05. A day is written after its month and without its ending, even
// when it was said first: the ninth of july gives July 9. In "march third twenty twenty five" the
// 3 is the day, and 20 with 25 is the year 2025.
TEST(TranscriptFormat, TimesAndDates) {
  // May and march are also common words, so they need a sign of a date, such as "in" before or a
  // day after, to get the capital. Likewise "at four" with no minutes or p m is a plain number,
  // and the "am" in "i am done" is not the a m of a clock.
  expectWritten({
      {"meet at eleven forty", "Meet at 11:40"},
      {"call me at four p m", "Call me at 4 PM"},
      {"the job runs at nine a m", "The job runs at 9 AM"},
      {"deploy at three fifteen p m", "Deploy at 3:15 PM"},
      {"the cron runs at nine oh five", "The cron runs at 9:05"},
      {"the release is on june fifth", "The release is on June 5"},
      {"we froze it on the ninth of july", "We froze it on July 9"},
      {"the office closes on december twenty fifth", "The office closes on December 25"},
      {"the launch is on march third twenty twenty five", "The launch is on March 3 2025"},
      {"merge it on monday", "Merge it on Monday"},
      {"we hired her in may", "We hired her in May"},
      {"you may need to restart", "You may need to restart"},
      {"we march on", "We march on"},
      {"cap the concurrency at four", "Cap the concurrency at 4"},
      {"run them at once", "Run them at once"},
      {"i am done", "I am done"},
  });
}

TEST(TranscriptFormat, ATermThatIsAlsoAWordBeginsWithACapital) {
  expectWritten({
      {"log in with your account", "Log in with your account"},
      {"npm install", "npm install"},
      {"readme first", "README first"},
  });
}

// The project's names that the recogniser heard as words of their own are
// written exactly as they stand, and join paths; a word of an end phrase
// stays a word even when the project has it as a name.
TEST(TranscriptFormat, ProjectNamesAsTheProjectWritesThem) {
  // A copy, because the names added here must not reach the lexicon that the other tests share.
  Lexicon lexicon = testLexicon();
  lexicon.projectNames = {"fetchAvatarUrl", "user_profile.py", "src", "HTTPClient", "MAX_RETRIES",
                          "v2",             "README.md",       "over", "createStore.ts",
                          "api",            "json"};
  // A name is matched with its case: fetchAvatarUrl is kept even as the first word, where it gets
  // no capital, while fetchavatarurl is a plain word and does get one. api shows both spellings:
  // API in a sentence, but src/api in a path.
  const struct {
    const char* heard;
    const char* written;
  } cases[] = {
      {"rename fetchAvatarUrl to load avatar url", "Rename fetchAvatarUrl to load avatar URL"},
      {"fetchAvatarUrl returns null", "fetchAvatarUrl returns null"},
      {"open src slash user_profile.py", "Open src/user_profile.py"},
      {"open lib slash user_profile.py", "Open lib/user_profile.py"},
      {"open src slash store slash createStore.ts", "Open src/store/createStore.ts"},
      {"set MAX_RETRIES to forty two", "Set MAX_RETRIES to 42"},
      {"the json in user_profile.py", "The JSON in user_profile.py"},
      {"use v2 of HTTPClient", "Use v2 of HTTPClient"},
      {"update README.md", "Update README.md"},
      {"fix user_profile.py over", "Fix user_profile.py over"},
      {"open src slash over", "Open src slash over"},
      // A name that is a term of the lexicon is written as the lexicon
      // writes it, but as the project does in a path.
      {"the api returns json", "The API returns JSON"},
      {"open src slash api slash user_profile.py", "Open src/api/user_profile.py"},
      // Only the name as it is spelt is one: the same letters otherwise are
      // words as before.
      {"fetchavatarurl and http client", "Fetchavatarurl and HTTP client"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatTranscript(c.heard, lexicon), c.written) << c.heard;
  }
}

// With no terms (a lexicon is installed data: a missing or malformed file is
// an error before anything is heard), numbers, I and the first letter are
// still written.
TEST(TranscriptFormat, WithoutTerms) {
  // Joining at "dot" needs no entry for cpp, so main.cpp is written even with an empty lexicon.
  EXPECT_EQ(formatTranscript("i open main dot cpp on line forty two", Lexicon{}),
            "I open main dot cpp on line 42");
  // Given the end phrases' words but not the phrases, every such word stays.
  Lexicon wordsOnly;
  // With the phrases known, "dash dash all" gives --all, since "all" alone does not complete a
  // phrase. With only their words the formatter cannot see that, so the word is left as spoken.
  wordsOnly.protectedWords = wordsOf(kEndPhrases);
  EXPECT_EQ(formatTranscript("fetch with dash dash all", wordsOnly), "Fetch with dash dash all");
}

}  // namespace
}  // namespace px
