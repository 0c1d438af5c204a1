// The check's watch over the list's bytes, on reads of every size: a line end
// or a byte-order mark split between two reads is seen as one, and nothing
// after the first 26 counts.
#include "picker/byte_watch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "support/fake_platform.h"

namespace kelvoma {
namespace {

struct Watched {
  std::uint64_t loneLineFeeds;
  std::string byteOrderMark;
};

/// What the watch saw of `data` read in blocks of `blockSize` bytes.
Watched watch(const std::string& data, std::size_t blockSize) {
  testing::FakeFiles files;
  files.contents["LIST"] = data;
  files.blockSize = blockSize;
  ByteWatch watched(files);
  platform::OpenResult opened = watched.openForReading("LIST");
  EXPECT_EQ(opened.error, 0);
  std::array<std::uint8_t, 64> buffer{};
  for (;;) {
    platform::ReadResult result = watched.read(opened.handle, buffer);
    if (result.error != 0 || result.count == 0) break;
  }
  watched.close(opened.handle);
  const char* mark = watched.byteOrderMark();
  return {watched.loneLineFeeds(), mark ? mark : ""};
}

TEST(ByteWatchTest, LoneLineFeedsAndTheByteOrderMarkOnReadsOfEverySize) {
  const struct {
    const char* name;
    std::string data;
    std::uint64_t loneLineFeeds;
    const char* byteOrderMark;
  } cases[] = {
      {"CR LF ends are not lone", "3\r\nA\r\nB\r\n", 0, ""},
      {"LF ends are", "3\nA\nB\n", 3, ""},
      {"an LF after an LF is lone too", "A\n\nB\r\n", 2, ""},
      {"an LF at the very start is lone", "\nA\r\n", 1, ""},
      {"an LF after LF CR is not", "A\n\r\n", 1, ""},
      {"nothing after a 26 counts", "A\n\x1a\n\n\n", 1, ""},
      {"a UTF-8 mark",
       "\xEF\xBB\xBF"
       "3\r\n",
       0, "UTF-8"},
      {"UTF-16, little end first: its LF is a lone one",
       std::string("\xFF\xFE"
                   "3\0\r\0\n\0",
                   8),
       1, "UTF-16"},
      {"UTF-16, big end first",
       std::string("\xFE\xFF\0"
                   "3",
                   4),
       0, "UTF-16"},
      {"a mark later in the data is none", "3\r\n\xEF\xBB\xBF", 0, ""},
      {"a mark cut short by the end is none", "\xEF\xBB", 0, ""},
      {"a mark after a 26 is none", "\x1a\xEF\xBB\xBF", 0, ""},
  };
  for (const auto& c : cases) {
    for (std::size_t blockSize : {1, 2, 3, 64}) {
      SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(blockSize));
      Watched seen = watch(c.data, blockSize);
      EXPECT_EQ(seen.loneLineFeeds, c.loneLineFeeds);
      EXPECT_EQ(seen.byteOrderMark, c.byteOrderMark);
    }
  }
}

}  // namespace
}  // namespace kelvoma
