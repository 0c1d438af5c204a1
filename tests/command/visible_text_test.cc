/*
 * Compares visibleText's caret and hex forms with a table of byte strings.
 */
#include "command/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvoma::command {
namespace {

TEST(VisibleTextTest, ShowsControlBytesAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // A caret form flips bit 0x40: 0x1B gives [ and 0x7F gives ?. In the last row the first C2 is
  // followed by another C2 and stays, while the second pairs with 9B and is shown as hex.
  const Case cases[] = {
      {"SCREENS\\NOON.SCR", "SCREENS\\NOON.SCR"},
      {std::string("a\0b", 3), "a^@b"},
      {"\x1b]0;t\x07\t\r\n\x1f", "^[]0;t^G^I^M^J^_"},
      {"\x7f", "^?"},
      {"\x80\x9b\x9f", "\\x80\\x9B\\x9F"},
      {"\xc2\x9b\xc2\x80", "\\xC2\\x9B\\xC2\\x80"},
      {"caf\xc3\xa9 \xc2\xa0 \xa0\xff", "caf\xc3\xa9 \xc2\xa0 \xa0\xff"},  // not control bytes
      {"end\xc2", "end\xc2"},
      {"\xc2\xc2\x9b", "\xc2\\xC2\\x9B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visibleText(c.text), c.shown);
  }
}

}  // namespace
}  // namespace kelvoma::command
