// Text strings: joining two against the 32,767-byte limit, and storing a
// line as a value, bytes as they are.
#include "picker/text.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/errors.h"

namespace kelvoma {
namespace {

TEST(Text, JoiningStopsAtTheLimit) {
  const struct {
    std::size_t left, right;
    ErrorNumber error;
  } cases[] = {
      {0, 0, 0},     {32767, 0, 0}, {0, 32767, 0},     {32766, 1, 0},
      {32767, 1, 5}, {1, 32767, 5}, {16384, 16384, 5}, {32767, 32767, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " + " + std::to_string(c.right));
    std::string left(c.left, 'l'), right(c.right, 'r');
    try {
      Text joined = joinTexts(left, right);
      EXPECT_EQ(c.error, 0);
      EXPECT_EQ(joined, left + right);
    } catch (const EndOfRun& end) {
      EXPECT_EQ(end.kind, EndOfRun::Kind::error);
      EXPECT_EQ(end.error, c.error);
    }
  }
}

TEST(Text, BytesAreKeptAsTheyAre) {
  const std::string odd("A\0\n\r\x1a\xff ", 7);
  EXPECT_EQ(joinTexts(odd, odd), odd + odd);
  Text value = "an earlier, longer value";
  storeText(value, odd);
  EXPECT_EQ(value, odd);
  storeText(value, "");
  EXPECT_EQ(value, "");
}

}  // namespace
}  // namespace kelvoma
