// The workspace folder check and the scan, over small trees each test builds:
// plain and git work trees, and the hostile ones (a FIFO, link loops, a link
// to /, an unreadable folder, a large sparse file, names that are not UTF-8,
// many empty files).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "tests/test_util.h"
#include "workspace/workspace_folder.h"
#include "workspace/workspace_names.h"
#include "workspace/workspace_scan.h"

namespace px {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

using test::writeText;

// What one scan handed over, sorted by kind. A file that was listed but not read stays in the map
// with empty text, so the tests can tell "listed" from "read".
struct Scanned {
  ScanReport report;
  std::map<std::string, std::string> files;  // path -> text read
  std::set<std::string> folders;
};

// Scans with a clock that stands still unless the case gives its own: on a
// busy machine the scan's time budget (0.4 s of the wall clock) would cut a
// case's tree short, and only the case about time should meet it.
Scanned scan(const std::string& folder, const ScanLimits& limits = {},
             std::function<Instant()> now = [] { return Instant{0}; }) {
  Scanned out;
  // The callback runs during the scan, once for each entry. It copies the text into a string of
  // its own, so the result does not depend on how long the scan keeps its buffer.
  out.report = scanWorkspace(folder, limits, now, openGitTree, [&](const ScannedEntry& entry) {
    if (entry.folder) {
      out.folders.insert(entry.path);
    } else {
      out.files[entry.path] = std::string(entry.text);
    }
  });
  return out;
}

// Dropping the texts lets one set comparison catch both a path that is missing and one that should
// not be there.
std::set<std::string> keysOf(const std::map<std::string, std::string>& files) {
  std::set<std::string> keys;
  for (const auto& [path, text] : files) keys.insert(path);
  return keys;
}

// Each case compares the whole message, so the quoted path and the reason are both pinned, and an
// empty message stands for success.
TEST(WorkspaceFolder, SaysWhyAFolderCannotBeScanned) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  writeText(dir.file("file.txt"), "x");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::create_directory(dir.file("folder"));
  fs::create_directory_symlink(dir.file("folder"), dir.file("link"));
  // The link names itself, so resolving it can never reach a target.
  fs::create_symlink(dir.file("loop"), dir.file("loop"));
  const auto message = [](const std::string& path, const std::string& reason) {
    return "The workspace folder \"" + path + "\" could not be read: " + reason + ".";
  };
  struct Case {
    std::string path;
    std::string expected;  // empty: ok
  };
  const Case cases[] = {
      {dir.file("folder"), ""},
      {dir.file("link"), ""},  // the user's own link to a folder is followed
      {dir.file("missing"), message(dir.file("missing"), "it does not exist")},
      {dir.file("file.txt/x"), message(dir.file("file.txt/x"), "it does not exist")},
      {dir.file("file.txt"), message(dir.file("file.txt"), "it is not a folder")},
      {dir.file("fifo"), message(dir.file("fifo"), "it is not a folder")},  // and does not block
      {dir.file("loop"), message(dir.file("loop"), "its path holds a loop of links")},
      {"", message("", "it does not exist")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Status status = checkWorkspaceFolder(c.path);
    EXPECT_EQ(status.message(), c.expected);
  }
  // The superuser passes permission checks, so a folder with mode 0 would still open for it and
  // the case would prove nothing. The mode is put back afterwards so the folder can be opened
  // again.
  if (::geteuid() != 0) {
    fs::create_directory(dir.file("closed"));
    ::chmod(dir.file("closed").c_str(), 0);
    EXPECT_EQ(checkWorkspaceFolder(dir.file("closed")).message(),
              message(dir.file("closed"), "permission to read it was denied"));
    ::chmod(dir.file("closed").c_str(), 0700);
  }
}

// With no git tree, what to skip is decided by folder name: node_modules, build, .cache and vendor
// all vanish, as folders and with the files below them.
TEST(WorkspaceScan, PlainTreeSkipsWhatNoOneNamesAndReadsSources) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  writeText(dir.file("src/user_profile.py"), "def load_avatar_url():\n    pass\n");
  writeText(dir.file("src/UserProfileService.ts"), "export class UserProfileService {}\n");
  writeText(dir.file("README.md"), "# readme\n");
  // The length is given because the text holds a zero byte: six characters of "int x;" and three
  // control bytes make 9. Without it the string would end at the zero byte and no longer be
  // binary.
  writeText(dir.file("logo.c"), std::string("int x;\0\1\2", 9));  // binary, though named .c
  writeText(dir.file("node_modules/left-pad/index.js"), "function leftPad() {}\n");
  writeText(dir.file("build/generated.cc"), "int generatedThing;\n");
  writeText(dir.file(".cache/x.py"), "def hidden(): pass\n");
  writeText(dir.file("vendor/lib.go"), "func Vendored() {}\n");

  const Scanned got = scan(dir.path());
  EXPECT_FALSE(got.report.git);
  EXPECT_FALSE(got.report.cutShort);
  EXPECT_EQ(keysOf(got.files), (std::set<std::string>{"README.md", "logo.c", "src/UserProfileService.ts",
                                                      "src/user_profile.py"}));
  EXPECT_EQ(got.folders, std::set<std::string>{"src"});
  EXPECT_EQ(got.files.at("src/user_profile.py"), "def load_avatar_url():\n    pass\n");
  EXPECT_EQ(got.files.at("README.md"), "") << "only source files are read";
  EXPECT_EQ(got.files.at("logo.c"), "") << "a binary file gives no text";
  // The two sources and logo.c are opened; README.md is listed only. The binary's 9 bytes count
  // towards bytesRead although its text is dropped.
  EXPECT_EQ(got.report.filesRead, 3u);
  EXPECT_EQ(got.report.bytesRead, got.files.at("src/user_profile.py").size() +
                                      got.files.at("src/UserProfileService.ts").size() + 9u);
}

// In a git tree the ignore rules decide instead of the folder names, so .github and node_modules,
// which a plain scan would leave out, are both expected here.
TEST(WorkspaceScan, GitTreeTakesTrackedAndUntrackedButNotIgnoredFiles) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  if (!test::runShell("git --version >/dev/null")) GTEST_SKIP() << "git is not installed";
  writeText(dir.file(".gitignore"), "build/\n*.log\nsecret.py\n");
  writeText(dir.file("tracked.py"), "def tracked(): pass\n");
  writeText(dir.file("build/forced.py"), "def forced(): pass\n");  // tracked though ignored
  writeText(dir.file("build/output.py"), "def output(): pass\n");
  writeText(dir.file(".github/workflow.sh"), "run_ci() { :; }\n");
  // The order of writes matters: files present now are added and become tracked, and those written
  // below stay untracked. The -f is needed because git refuses to add an ignored path otherwise.
  ASSERT_TRUE(test::runShell("cd '" + dir.path() + "' && git init -q && git add .gitignore tracked.py "
                             ".github && git add -f build/forced.py"));
  writeText(dir.file("new_file.rs"), "fn fresh() {}\n");
  writeText(dir.file("debug.log"), "x\n");
  writeText(dir.file("secret.py"), "x = 1\n");
  writeText(dir.file("node_modules/pkg/index.js"), "x\n");  // not ignored, so it counts

  const Scanned got = scan(dir.path());
  EXPECT_TRUE(got.report.git);
  EXPECT_EQ(keysOf(got.files),
            (std::set<std::string>{".github/workflow.sh", ".gitignore", "build/forced.py", "new_file.rs",
                                   "node_modules/pkg/index.js", "tracked.py"}));

  // A workspace below the top of the work tree sees its own part of it.
  const Scanned part = scan(dir.file("build"));
  // Paths are relative to the scanned folder, hence "forced.py" and not "build/forced.py". The
  // ignore file one level up still applies, which keeps output.py out.
  EXPECT_TRUE(part.report.git);
  EXPECT_EQ(keysOf(part.files), std::set<std::string>{"forced.py"});
}

// Opening a FIFO for reading normally waits until a writer appears, and none ever does here, so a
// scan that opened this ignore file plainly would hang the test.
TEST(WorkspaceScan, GitIgnoreFileThatIsAFifoDoesNotHoldTheScan) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  if (!test::runShell("git --version >/dev/null")) GTEST_SKIP() << "git is not installed";
  writeText(dir.file("sub/tracked.py"), "def tracked(): pass\n");
  // The add comes before the FIFO is made, so this git command never meets it.
  ASSERT_TRUE(test::runShell("cd '" + dir.path() + "' && git init -q && git add sub/tracked.py"));
  writeText(dir.file("sub/untracked.py"), "def untracked(): pass\n");
  ASSERT_EQ(::mkfifo(dir.file("sub/.gitignore").c_str(), 0600), 0);
  const Scanned got = scan(dir.path());
  // untracked.py is missing because, with the rules unreadable, nobody can tell whether it is
  // ignored; a tracked file counts whatever the rules say.
  EXPECT_EQ(keysOf(got.files), std::set<std::string>{"sub/tracked.py"})
      << "below an ignore file that cannot be read safely, only tracked files count";
}

TEST(WorkspaceScan, HostileTreeEndsAndReadsNothingOutside) {
  ScratchDir dir;
  ScratchDir outside;
  ASSERT_TRUE(dir.ok() && outside.ok());
  writeText(outside.file("elsewhere.py"), "def outsideName(): pass\n");
  writeText(dir.file("ok.py"), "def insideName(): pass\n");
  ASSERT_EQ(::mkfifo(dir.file("pipe.py").c_str(), 0600), 0);
  // Following any of these links would leave the tree or walk it without end. None of them, nor
  // anything behind them, appears in the expected set below.
  fs::create_directory_symlink("/", dir.file("root"));
  fs::create_directory_symlink(dir.path(), dir.file("loop"));
  fs::create_directory_symlink(outside.path(), dir.file("out_link"));
  fs::create_symlink(outside.file("elsewhere.py"), dir.file("file_link.py"));
  fs::create_symlink(dir.file("self"), dir.file("self"));
  {
    // A sparse file far beyond any limit: its size alone keeps it unread.
    const int fd = ::open(dir.file("huge.py").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The file is given a length of 2 GiB without any data being written. The shift is done in
    // off_t because 2 << 30 would overflow a 32-bit int.
    ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
    ::close(fd);
  }
  writeText(dir.file(std::string("bad\xff\xfename.py")), "def notUtf8(): pass\n");
  // The literal is in two pieces because a hex escape takes every hex digit that follows: written
  // as one, the "f" of "folder" would become part of the escape.
  fs::create_directory(dir.file(std::string("bad\xc0" "folder")));
  writeText(dir.file(std::string("bad\xc0" "folder/inner.py")), "def underBadFolder(): pass\n");
  fs::create_directory(dir.file("closed"));
  writeText(dir.file("closed/hidden.py"), "def closedName(): pass\n");
  ::chmod(dir.file("closed").c_str(), 0);

  // The scan's own clock stands still in this helper, so its time budget cannot end the walk. The
  // real elapsed time is measured here to show that the tree itself lets it finish soon.
  const auto start = std::chrono::steady_clock::now();
  const Scanned got = scan(dir.path());
  EXPECT_LT(test::secondsSince(start), 5.0);
  ::chmod(dir.file("closed").c_str(), 0700);

  // The FIFO, the links and both names that are not UTF-8 are left out entirely, and inner.py goes
  // with its folder. huge.py is still listed, since its name is usable even though its text is not
  // read.
  std::set<std::string> expected = {"huge.py", "ok.py"};
  if (::geteuid() == 0) expected.insert("closed/hidden.py");  // the superuser reads every folder
  EXPECT_EQ(keysOf(got.files), expected);
  EXPECT_EQ(got.files.at("huge.py"), "");
  EXPECT_EQ(got.report.bytesRead, std::string("def insideName(): pass\n").size() +
                                      (::geteuid() == 0 ? std::string("def closedName(): pass\n").size() : 0));
}

// The tree holds 3000 empty files in one folder and 20 files of 1001 bytes at the top, 3020 in
// all. Each block below tightens a single limit and leaves the others at their defaults.
TEST(WorkspaceScan, LimitsCutAHugeTreeShort) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  fs::create_directory(dir.file("many"));
  for (int i = 0; i < 3000; ++i) {
    std::ofstream(dir.file("many/empty" + std::to_string(i) + ".py"));
  }
  for (int i = 0; i < 20; ++i) {
    writeText(dir.file("src" + std::to_string(i) + ".py"), std::string(1000, '#') + "\n");
  }
  {
    ScanLimits limits;
    limits.entries = 1000;
    const Scanned got = scan(dir.path(), limits);
    EXPECT_TRUE(got.report.cutShort);
    // One entry beyond the limit is tolerated. The folder alone could use up the whole allowance,
    // so finding src0.py shows that its contents wait until the top level has been listed.
    EXPECT_LE(got.report.entries, 1001u);
    EXPECT_EQ(got.files.count("src0.py"), 1u) << "the top of the tree comes first";
  }
  {
    ScanLimits limits;
    // Five files of 1001 bytes make 5005; a sixth would make 6006 and pass the limit. The count of
    // exactly 5 also shows that empty files are not counted as read.
    limits.bytes = 5500;
    const Scanned got = scan(dir.path(), limits);
    EXPECT_LE(got.report.bytesRead, 5500u);
    EXPECT_EQ(got.report.filesRead, 5u);
  }
  {
    ScanLimits limits;
    // Every file with content is 1001 bytes, over this limit, so nothing is read.
    limits.fileBytes = 500;
    EXPECT_EQ(scan(dir.path(), limits).report.filesRead, 0u);
  }
  {
    // Time as data: a clock that moves a second each time it is read.
    Instant t = 0;
    // With ten seconds allowed and one spent on each reading, the budget lasts about ten readings.
    // Fewer than 12 files means the clock has to be consulted about once per file, not once per
    // large batch.
    ScanLimits limits;
    limits.seconds = 10;
    const Scanned got = scan(dir.path(), limits, [&t] { return t += 1; });
    EXPECT_TRUE(got.report.cutShort);
    EXPECT_LT(got.files.size(), 12u);
  }
  {
    // The control case: under the default limits and a still clock the same tree is scanned whole,
    // so the cuts above came from the limits set there.
    const Scanned got = scan(dir.path());
    EXPECT_FALSE(got.report.cutShort);
    EXPECT_EQ(got.files.size(), 3020u);
  }
}

// deep.py lies 31 folders down and shallow.py two. The test requires a bound somewhere between
// them without fixing its exact value.
TEST(WorkspaceScan, DepthIsBounded) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string deep = "a";
  for (int i = 0; i < 30; ++i) deep += "/a";
  writeText(dir.file(deep + "/deep.py"), "x = 1\n");
  writeText(dir.file("a/a/shallow.py"), "x = 1\n");
  const Scanned got = scan(dir.path());
  EXPECT_EQ(keysOf(got.files), std::set<std::string>{"a/a/shallow.py"});
}

TEST(WorkspaceScan, NamesOfATreeRankedByUseAndRecency) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  writeText(dir.file("api/retry_policy.py"),
            "MAX_RETRIES = 3\n\nclass RetryPolicy:\n    def parse_retry_header(self, value):\n        pass\n");
  writeText(dir.file("api/old_module.py"), "def ancient_helper():\n    pass\n");
  const Instant now = wallClockNow();
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  // The time is set after the file is written, since writing would make it recent again. A year of
  // age is what sets the two modules apart in the ranking.
  fs::last_write_time(dir.file("api/old_module.py"), when);
  NameTally tally;
  // Entries go straight into the tally as the scan finds them, and ranking happens only once the
  // scan is over.
  scanWorkspace(dir.path(), {}, wallClockNow, openGitTree,
                [&](const ScannedEntry& entry) { tallyEntry(tally, entry); });
  std::vector<std::string> names;
  for (const WorkspaceName& name : rankedNames(tally, now, 100)) names.push_back(name.text);
  for (const char* expected : {"api", "retry_policy.py", "retry_policy", "MAX_RETRIES", "RetryPolicy",
                               "parse_retry_header", "old_module.py", "ancient_helper"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  }
  // A name that is absent would get the position past the end and so look like the lowest rank;
  // the loop above has already ruled that out for both names compared.
  const auto rank = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(rank("parse_retry_header"), rank("ancient_helper")) << "the recently changed file first";
  EXPECT_EQ(rankedNames(tally, now, 3).size(), 3u);
}

// A whole folder name or a marked-off part of the file name decides, never a mere run of letters:
// "latest", "contest" and "protest" do not count. "src/test" is false because its last part is the
// file, not a folder, and "Test.java" because nothing precedes "Test".
TEST(WorkspaceNames, WhichFilesHoldTests) {
  const struct {
    const char* path;
    bool test;
  } cases[] = {
      {"tests/audio_file_test.cc", true}, {"test/helpers.py", true},       {"src/__tests__/grid.tsx", true},
      {"pkg/queue_test.go", true},     {"test_stations.py", true},
      {"src/app.test.ts", true},          {"src/ParserTest.java", true},
      {"Core/ParserTests.cs", true},      {"src/testing/util.py", false},  {"latest/main.go", false},
      {"src/contest.py", false},          {"tests.md", false},             {"src/test", false},
      {"attest_test", true},              {"src/Test.java", false},        {"protest/x.go", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isTestSource(c.path), c.test) << c.path;
}

// read_all is defined in both a test file and stations.py, and survives through the latter.
// stop_after exists only in a test helper, so it is dropped, while test_find_station is kept as
// the name of a test.
TEST(WorkspaceNames, TestsHelpersAreLeftOutButTheirTestsAndFilesKept) {
  NameTally tally;
  const std::string test = "def test_find_station():\n    pass\n\ndef read_all(path):\n    pass\n";
  const std::string source = "def read_all(path):\n    pass\n\ndef load_station(text):\n    pass\n";
  const std::string helper = "def stop_after(n):\n    pass\n";
  tallyEntry(tally, {"tests/test_stations.py", false, 0, SourceLanguage::kPython, test});
  tallyEntry(tally, {"tests/helpers.py", false, 0, SourceLanguage::kPython, helper});
  tallyEntry(tally, {"stations.py", false, 0, SourceLanguage::kPython, source});
  std::set<std::string> names;
  for (const WorkspaceName& name : rankedNames(tally, 0, 100)) names.insert(name.text);
  // Each file gives its name with and without the extension. "tests" is not expected, because only
  // file entries were tallied and the folders in their paths add no names.
  EXPECT_EQ(names, (std::set<std::string>{"test_stations.py", "test_stations", "test_find_station", "helpers.py",
                                          "helpers", "stations.py", "stations", "read_all", "load_station"}));
}

}  // namespace
}  // namespace px
