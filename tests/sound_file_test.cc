// What the sound file library's log says of a truncated file: only a data
// chunk that claims more audio than the file holds, or a file that ended
// unexpectedly.

#include "recognizer/sound_file.h"

#include <gtest/gtest.h>

#include <string>

namespace px {
namespace {

TEST(SoundFileLog, ShowsATruncationOnlyWhereAChunkClaimsMoreThanThereIs) {
  struct Case {
    const char* log;
    bool truncated;
  };
  const Case cases[] = {
      {"", false},
      {"File : x.wav\nLength : 60044\nRIFF : 60036\nWAVE\nfmt  : 16\ndata : 60000\nEnd\n", false},
      {"data : 35052 (should be 19956)\n", true},
      {"  data : 35052 (should be 19956)", true},
      {"SSND : 5000 (should be 100)\n", true},
      {"data : 100 (should be 200)\n", false},
      {"data : 0 (should be 19956)\n", false},
      {"data : 4294967295 (should be 19956)\n", false},
      {"fmt  : 18 (should be 16)\n", false},
      {"RIFF : 60036 (should be 30036)\n", false},
      {"data : 35052 should be 19956\n", false},
      {"Length : 100\n*** File ended unexpectedly.\n", true},
      {"COMM : 18\n  Sample Rate : 16000\n  Frames      : 100 > file length\n", true},
      {"fmt  : 16\ndata : 35052 (should be 19956)\nEnd\n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(logShowsTruncation(c.log), c.truncated) << c.log;
}

}  // namespace
}  // namespace px
