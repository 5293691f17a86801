// The Debian package, built with cpack from this build: its control data
// names the package, its version and its dependencies (the libraries the
// binary links, found by dpkg-shlibdeps, and the English model), its files
// lie under /usr, and the program it carries runs once unpacked.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/installed_program.h"
#include "tests/test_util.h"

namespace px {
namespace {

namespace fs = std::filesystem;
using test::runTool;
using test::ToolRun;

// The package names of a Depends field, versions and alternatives dropped.
std::set<std::string> dependencyNames(const std::string& depends) {
  std::set<std::string> names;
  size_t start = 0;
  while (start < depends.size()) {
    size_t end = depends.find_first_of(",|", start);
    std::string item = depends.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t first = item.find_first_not_of(' ');
    if (first != std::string::npos) {
      item = item.substr(first);
      names.insert(item.substr(0, item.find_first_of(" (")));
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return names;
}

TEST(PackageTest, DebianPackageHasItsControlDataFilesAndARunningProgram) {
  test::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  ToolRun cpack = runTool({PX_CPACK_COMMAND, "--config", PX_BINARY_DIR "/CPackConfig.cmake", "-G",
                           "DEB", "-B", dir.path()},
                          {}, std::chrono::seconds(280));
  ASSERT_EQ(cpack.status, std::optional<int>(0)) << cpack.transcript();
  ToolRun arch = runTool({"/usr/bin/dpkg", "--print-architecture"});
  ASSERT_EQ(arch.lines.size(), 1u);
  const std::string deb = dir.file("px-listen_" PX_VERSION "_" + arch.lines[0] + ".deb");
  ASSERT_TRUE(fs::is_regular_file(deb)) << deb << " not made:\n" << cpack.transcript();

  auto field = [&](const char* name) {
    ToolRun run = runTool({"/usr/bin/dpkg-deb", "--field", deb, name});
    EXPECT_EQ(run.status, std::optional<int>(0)) << run.transcript();
    return run.lines.empty() ? std::string() : run.lines[0];
  };
  EXPECT_EQ(field("Package"), "px-listen");
  EXPECT_EQ(field("Version"), PX_VERSION);
  EXPECT_EQ(field("Architecture"), arch.lines[0]);
  const std::string depends = field("Depends");
  std::set<std::string> names = dependencyNames(depends);
  // The model, named by hand, and the libraries the binary links.
  for (const char* package : {"pocketsphinx-en-us", "libpocketsphinx3", "libsphinxbase3", "libpulse0",
                              "libsndfile1", "libsoxr0", "libspeexdsp1", "libc6", "libstdc++6"}) {
    EXPECT_EQ(names.count(package), 1u) << package << " missing from Depends: " << depends;
  }
  bool icu = false;
  for (const auto& name : names) icu = icu || name.rfind("libicu", 0) == 0;
  EXPECT_TRUE(icu) << "no ICU library in Depends: " << depends;

  // The file list: the program, its manual, its data, and nothing outside /usr.
  ToolRun contents = runTool({"/usr/bin/dpkg-deb", "--contents", deb});
  ASSERT_EQ(contents.status, std::optional<int>(0)) << contents.transcript();
  std::set<std::string> paths;
  for (const std::string& line : contents.lines) {
    size_t at = line.find(" ./");
    ASSERT_NE(at, std::string::npos) << line;
    std::string path = line.substr(at + 1);
    if (!path.empty() && path.back() == '/') continue;  // folders
    EXPECT_EQ(path.rfind("./usr/", 0), 0u) << path << " is outside /usr";
    paths.insert(path);
  }
  std::vector<std::string> expected = {"./usr/bin/px-listen", "./usr/lib/px-listen/px-workspace.so",
                                       "./usr/share/man/man1/px-listen.1.gz"};
  for (const std::string& data : test::builtDataFiles()) expected.push_back("./usr/share/px-listen/" + data);
  for (const std::string& path : expected) {
    EXPECT_EQ(paths.count(path), 1u) << path << " missing from:\n" << contents.output();
  }
  EXPECT_EQ(paths.size(), expected.size()) << contents.output();

  // Unpacked where no build tree is, the program runs (the same as an
  // installed one, without touching the system).
  ToolRun unpack = runTool({"/usr/bin/dpkg-deb", "--extract", deb, dir.file("root")});
  ASSERT_EQ(unpack.status, std::optional<int>(0)) << unpack.transcript();
  test::expectTranscribesRecording(dir.file("root/usr/bin/px-listen"));
}

}  // namespace
}  // namespace px
