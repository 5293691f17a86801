// A workspace's vocabulary through bytes and back, and bytes that are not
// one (a copy cut short, a stray line) refused whole.

#include "workspace/vocabulary_wire.h"

#include <gtest/gtest.h>

namespace px {
namespace {

WorkspaceVocabulary sample() {
  WorkspaceVocabulary v;
  v.scan.git = true;
  v.scan.entries = 52055;
  v.scan.files = 51001;
  v.scan.folders = 1051;
  v.scan.filesRead = 50000;
  v.scan.bytesRead = 6173251;
  v.scan.cutShort = true;
  v.scan.seconds = 1.5000121593475342;
  v.names = {{"UserProfileService.ts", {"user profile service dot t s"}},
             {"pass_kwargs", {"pass kwargs"}},
             {"services", {"services"}}};
  v.pronunciations = {{"kwargs", "K W AA R G Z"}};
  return v;
}

TEST(VocabularyWire, RoundTrip) {
  const WorkspaceVocabulary v = sample();
  const std::optional<WorkspaceVocabulary> back = decodeVocabulary(encodeVocabulary(v));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->scan.git, true);
  EXPECT_EQ(back->scan.entries, 52055u);
  EXPECT_EQ(back->scan.bytesRead, 6173251u);
  EXPECT_EQ(back->scan.cutShort, true);
  EXPECT_EQ(back->scan.seconds, v.scan.seconds);
  EXPECT_EQ(back->names, v.names);
  ASSERT_EQ(back->pronunciations.size(), 1u);
  EXPECT_EQ(back->pronunciations[0].phones, "K W AA R G Z");

  const std::optional<WorkspaceVocabulary> empty = decodeVocabulary(encodeVocabulary({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->names.empty());
}

TEST(VocabularyWire, RefusesWhatIsNotAVocabulary) {
  const std::string whole = encodeVocabulary(sample());
  const std::string cases[] = {
      "",
      whole.substr(0, whole.size() / 2),              // cut short: no end line
      whole.substr(whole.find('\n') + 1),             // no scan line
      whole + "name\tx\tx\n",                         // a line after the end
      "scan\t1\t2\t3\t4\t5\t6\t0\tnan-ish\nend\n",  // a number that is none
      "scan\t1\t2\t3\t4\t5\t6\t0\t1\nname\tx\nend\n",  // a name said no way
      "scan\t1\t2\t3\t4\t5\t6\t0\t1\nwhat\tx\ty\nend\n",
      "scan\t1\t2\t3\t4\t5\t6\t0\t1\nscan\t1\t2\t3\t4\t5\t6\t0\t1\nend\n",
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(decodeVocabulary(bytes)) << bytes.substr(0, 80);
  }
}

}  // namespace
}  // namespace px
