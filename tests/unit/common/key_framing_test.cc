// Where a key typed ends, for both programs' readers: the whole key and
// nothing of the next one, and no key taken as whole while it may go on.
#include "common/key_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kelvoma {
namespace {

TEST(KeyFramingTest, TakesOneWholeKeyAndNothingOfTheNext) {
  const struct {
    std::string_view bytes;
    std::size_t length;  // 0: the key may go on
  } cases[] = {
      {"", 0},
      {"y", 1},
      {"yn", 1},
      {"\r\n", 1},
      {"\x03", 1},
      // Escape alone, and sequences not yet whole.
      {"\x1b", 0},
      {"\x1b[", 0},
      {"\x1b[1;5", 0},
      {"\x1bO", 0},
      {"\x1b\x1b", 0},
      {"\x1b\x1b[", 0},
      // Control sequences: cursor keys, with modifiers, a function key, paste.
      {"\x1b[Ay", 3},
      {"\x1b[1;5Dn", 6},
      {"\x1b[24~", 5},
      {"\x1b[200~x", 6},
      // A byte that cannot belong to the sequence ends it before that byte.
      {"\x1b[1\ry", 3},
      {"\x1b[\x01", 2},
      {"\x1b[1\x80", 3},
      {"\x1bOA", 3},
      {"\x1bOPy", 3},
      {"\x1bO\x01", 2},
      // Alt with a key, a character, a control byte or a sequence; Alt+Escape.
      {"\x1b"
       "ay",
       2},
      {"\x1b\xc3\xa9y", 3},
      {"\x1b\x01", 2},
      {"\x1b\x1b[A", 4},
      {"\x1b\x1bOP", 4},
      {"\x1b\x1by", 2},
      {"\x1b\x1b\x1b", 2},
      // UTF-8 characters, whole, cut short and broken.
      {"\xc3\xa1y", 2},
      {"\xc3", 0},
      {"\xc3y", 1},
      {"\xe2\x80\x9c", 3},
      {"\xe2\x80", 0},
      {"\xf0\x9f\x98\x80", 4},
      {"\x1b\xc3", 0},
      // Bytes that start no character.
      {"\x80y", 1},
      {"\xc0y", 1},
      {"\xffy", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keyLength(c.bytes), c.length) << ::testing::PrintToString(std::string(c.bytes));
}

TEST(KeyFramingTest, AnEndlessSequenceEndsAtTheBound) {
  const std::string endless = "\x1b[" + std::string(100, '1');
  EXPECT_EQ(keyLength(endless), kMaxKeyBytes);
  EXPECT_EQ(keyLength("\x1b" + endless), kMaxKeyBytes);
  EXPECT_EQ(keyLength(endless.substr(0, kMaxKeyBytes - 1)), 0u);
}

}  // namespace
}  // namespace kelvoma
